#pragma once
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>

// Orders colour names without regard to ASCII letter case.
struct less_nocase {
  bool operator()(const std::string& a, const std::string& b) const;
};

// An RGBA colour of four bytes, parsed from a colour name or from "#" and
// hexadecimal digits (red, green, blue and alpha; read as Read reads them
// where it can, else right-aligned).
class KxMapColor {
 public:
  using NamedColors = std::map<std::string, KxMapColor, less_nocase>;

  KxMapColor() : r(255), g(255), b(255), a(255) {}
  KxMapColor(unsigned char red, unsigned char green, unsigned char blue, unsigned char alpha)
      : r(red), g(green), b(blue), a(alpha) {}
  explicit KxMapColor(const std::string& text);

  // The colour a document may write: "#" and hexadecimal digits, RRGGBBAA,
  // RRGGBB (opaque), RGBA or RGB (each digit twice: "#0f0" is "#00ff00"),
  // or a name of the web's colour table in any letter case ("grey" and
  // "gray" alike, "transparent"). None for any other text, which the text
  // constructor reads as some colour all the same ("rgb(1, 2, 3)" as black).
  static std::optional<KxMapColor> Read(const std::string& text);

  // c1 x pct1 + c2 x (1 - pct1). The weight comes from configuration: a weight
  // above 1 counts as 1 and a NaN as 0.
  static KxMapColor BlendColors(const KxMapColor& c1, double pct1, const KxMapColor& c2);

  // The colour as a fading object draws it: alpha x transparency, computed
  // in float and truncated (200 x 0.5 = 100, 255 x 0.999 = 254); red,
  // green and blue unchanged. A factor outside 0..1 is held to it.
  KxMapColor Faded(float transparency) const;

  // Builds the named-colour table, once, before any lookup reads it.
  static void Init();

  bool operator==(const KxMapColor& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
  bool operator!=(const KxMapColor& o) const { return !(*this == o); }

  unsigned char r;
  unsigned char g;
  unsigned char b;
  unsigned char a;

 private:
  // Never destroyed: styles are read on worker threads up to the process's end.
  static const NamedColors* m_pnamedColors;
};

bool operator<(const KxMapColor& x, const KxMapColor& y);
KxMapColor operator+(const KxMapColor& x, const KxMapColor& y);
KxMapColor operator-(const KxMapColor& x, const KxMapColor& y);
KxMapColor operator*(const KxMapColor& c, double factor);
std::ostream& operator<<(std::ostream& os, const KxMapColor& c);
