/*
 * Turns text into RGBA colours and does byte arithmetic on them. Text goes first through the
 * strict reader, which takes "#" forms or looks a name up in a table built on first use; the text
 * constructor falls back to a lenient hexadecimal reading when the strict one gives nothing. The
 * table is shared by all threads and does not change once published, so lookups need no lock.
 * Sums, differences and products work on the four components separately, alpha included, and keep
 * the low eight bits of a result that does not fit.
 */
#include "RenderEngine/Config/KxMapColor.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <locale>
#include <mutex>
#include <ostream>
#include <sstream>

// Compares byte by byte in lower case, so "RED" and "red" are the same key: neither is less than
// the other. The casts to unsigned char are needed because tolower is undefined for negative char
// values.
bool less_nocase::operator()(const std::string& a, const std::string& b) const {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const int x = std::tolower(static_cast<unsigned char>(a[i]));
    const int y = std::tolower(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y;
  }
  // With an equal common part the shorter text comes first: "Dark" before "DarkRed".
  return a.size() < b.size();
}

// Null until Init has run, so a reader must call Init before following it.
const KxMapColor::NamedColors* KxMapColor::m_pnamedColors = nullptr;

namespace {

// A table row: the name and its colour packed as 0xRRGGBB, with no alpha.
struct NamedColor {
  const char* name;
  unsigned int rgb;
};

// The named colours of the web's colour table, "grey" and "gray" spellings
// alike; "transparent" is added apart, with its alpha of 0.
const NamedColor kNamedColors[] = {
    {"AliceBlue", 0xF0F8FF}, {"AntiqueWhite", 0xFAEBD7}, {"Aqua", 0x00FFFF}, {"AquaMarine", 0x7FFFD4},
    {"Azure", 0xF0FFFF}, {"Beige", 0xF5F5DC}, {"Bisque", 0xFFE4C4}, {"Black", 0x000000},
    {"BlanchedAlmond", 0xFFEBCD}, {"Blue", 0x0000FF}, {"BlueViolet", 0x8A2BE2}, {"Brown", 0xA52A2A},
    {"BurlyWood", 0xDEB887}, {"CadetBlue", 0x5F9EA0}, {"Chartreuse", 0x7FFF00}, {"Chocolate", 0xD2691E},
    {"Coral", 0xFF7F50}, {"CornflowerBlue", 0x6495ED}, {"Cornsilk", 0xFFF8DC}, {"Crimson", 0xDC143C},
    {"Cyan", 0x00FFFF}, {"DarkBlue", 0x00008B}, {"DarkCyan", 0x008B8B}, {"DarkGoldenRod", 0xB8860B},
    {"DarkGray", 0xA9A9A9}, {"DarkGrey", 0xA9A9A9}, {"DarkGreen", 0x006400}, {"DarkKhaki", 0xBDB76B}, {"DarkMagenta", 0x8B008B},
    {"DarkOliveGreen", 0x556B2F}, {"DarkOrange", 0xFF8C00}, {"DarkOrchid", 0x9932CC}, {"DarkRed", 0x8B0000},
    {"DarkSalmon", 0xE9967A}, {"DarkSeaGreen", 0x8FBC8F}, {"DarkSlateBlue", 0x483D8B}, {"DarkSlateGray", 0x2F4F4F}, {"DarkSlateGrey", 0x2F4F4F},
    {"DarkTurquoise", 0x00CED1}, {"DarkViolet", 0x9400D3}, {"DeepPink", 0xFF1493}, {"DeepSkyBlue", 0x00BFFF},
    {"DimGray", 0x696969}, {"DimGrey", 0x696969}, {"DodgerBlue", 0x1E90FF}, {"FireBrick", 0xB22222}, {"FloralWhite", 0xFFFAF0},
    {"ForestGreen", 0x228B22}, {"Fuchsia", 0xFF00FF}, {"Gainsboro", 0xDCDCDC}, {"GhostWhite", 0xF8F8FF},
    {"Gold", 0xFFD700}, {"GoldenRod", 0xDAA520}, {"Gray", 0x808080}, {"Grey", 0x808080}, {"Green", 0x008000},
    {"GreenYellow", 0xADFF2F}, {"HoneyDew", 0xF0FFF0}, {"HotPink", 0xFF69B4}, {"IndianRed", 0xCD5C5C},
    {"Indigo", 0x4B0082}, {"Ivory", 0xFFFFF0}, {"Khaki", 0xF0E68C}, {"Lavender", 0xE6E6FA},
    {"LavenderBlush", 0xFFF0F5}, {"LawnGreen", 0x7CFC00}, {"LemonChiffon", 0xFFFACD}, {"LightBlue", 0xADD8E6},
    {"LightCoral", 0xF08080}, {"LightCyan", 0xE0FFFF}, {"LightGoldenRodYellow", 0xFAFAD2}, {"LightGray", 0xD3D3D3}, {"LightGrey", 0xD3D3D3},
    {"LightGreen", 0x90EE90}, {"LightPink", 0xFFB6C1}, {"LightSalmon", 0xFFA07A}, {"LightSeaGreen", 0x20B2AA},
    {"LightSkyBlue", 0x87CEFA}, {"LightSlateGray", 0x778899}, {"LightSlateGrey", 0x778899}, {"LightSteelBlue", 0xB0C4DE}, {"LightYellow", 0xFFFFE0},
    {"Lime", 0x00FF00}, {"LimeGreen", 0x32CD32}, {"Linen", 0xFAF0E6}, {"Magenta", 0xFF00FF},
    {"Maroon", 0x800000}, {"MediumAquaMarine", 0x66CDAA}, {"MediumBlue", 0x0000CD}, {"MediumOrchid", 0xBA55D3},
    {"MediumPurple", 0x9370DB}, {"MediumSeaGreen", 0x3CB371}, {"MediumSlateBlue", 0x7B68EE},
    {"MediumSpringGreen", 0x00FA9A}, {"MediumTurquoise", 0x48D1CC}, {"MediumVioletRed", 0xC71585},
    {"MidnightBlue", 0x191970}, {"MintCream", 0xF5FFFA}, {"MistyRose", 0xFFE4E1}, {"Moccasin", 0xFFE4B5},
    {"NavajoWhite", 0xFFDEAD}, {"Navy", 0x000080}, {"OldLace", 0xFDF5E6}, {"Olive", 0x808000},
    {"OliveDrab", 0x6B8E23}, {"Orange", 0xFFA500}, {"OrangeRed", 0xFF4500}, {"Orchid", 0xDA70D6},
    {"PaleGoldenRod", 0xEEE8AA}, {"PaleGreen", 0x98FB98}, {"PaleTurquoise", 0xAFEEEE}, {"PaleVioletRed", 0xDB7093},
    {"PapayaWhip", 0xFFEFD5}, {"PeachPuff", 0xFFDAB9}, {"Peru", 0xCD853F}, {"Pink", 0xFFC0CB},
    {"Plum", 0xDDA0DD}, {"PowderBlue", 0xB0E0E6}, {"Purple", 0x800080}, {"RebeccaPurple", 0x663399}, {"Red", 0xFF0000},
    {"RosyBrown", 0xBC8F8F}, {"RoyalBlue", 0x4169E1}, {"SaddleBrown", 0x8B4513}, {"Salmon", 0xFA8072},
    {"SandyBrown", 0xF4A460}, {"SeaGreen", 0x2E8B57}, {"SeaShell", 0xFFF5EE}, {"Sienna", 0xA0522D},
    {"Silver", 0xC0C0C0}, {"SkyBlue", 0x87CEEB}, {"SlateBlue", 0x6A5ACD}, {"SlateGray", 0x708090}, {"SlateGrey", 0x708090},
    {"Snow", 0xFFFAFA}, {"SpringGreen", 0x00FF7F}, {"SteelBlue", 0x4682B4}, {"Tan", 0xD2B48C},
    {"Teal", 0x008080}, {"Thistle", 0xD8BFD8}, {"Tomato", 0xFF6347}, {"Turquoise", 0x40E0D0},
    {"Violet", 0xEE82EE}, {"Wheat", 0xF5DEB3}, {"White", 0xFFFFFF}, {"WhiteSmoke", 0xF5F5F5},
    {"Yellow", 0xFFFF00}, {"YellowGreen", 0x9ACD32},
};

std::once_flag s_namedColorsOnce;

// Truncates toward zero into 32 unsigned bits (negative or NaN gives 0, too
// large gives all bits set) and keeps the low eight bits.
unsigned char ScaleComponent(unsigned char c, double factor) {
  // 200 x 0.5 gives 100, while 200 x 1.5 = 300 keeps 300 - 256 = 44.
  const double product = static_cast<double>(c) * factor;
  uint32_t v;
  // Written as a negated test so that NaN, which fails every comparison, lands here too.
  // Converting NaN or an out-of-range double to an integer would be undefined.
  if (!(product > 0)) v = 0;
  else if (product >= 4294967296.0) v = 0xFFFFFFFFu;
  else v = static_cast<uint32_t>(product);
  return static_cast<unsigned char>(v & 0xFF);
}

}  // namespace

void KxMapColor::Init() {
  // Built completely before it is published, and only once, since the first
  // lookups can come from several threads at the same time.
  std::call_once(s_namedColorsOnce, [] {
    auto* table = new NamedColors;
    for (const NamedColor& c : kNamedColors)
      table->emplace(c.name, KxMapColor((c.rgb >> 16) & 0xFF, (c.rgb >> 8) & 0xFF, c.rgb & 0xFF, 255));
    table->emplace("Transparent", KxMapColor(0, 0, 0, 0));
    // Published last. Each caller returns from call_once after this store and is synchronized with
    // it, so the plain pointer can then be read without a lock.
    m_pnamedColors = table;
  });
}

KxMapColor::KxMapColor(const std::string& text) : r(0), g(0), b(0), a(255) {
  // The forms a document may write read as Read reads them; other text
  // still reads as some colour.
  if (const std::optional<KxMapColor> read = Read(text)) {
    *this = *read;
    return;
  }
  // Text with no "#" that is not a known name stays opaque black, as initialized above.
  if (text.find('#') == std::string::npos) return;
  // Read from the second character on, whatever the first one is.
  std::istringstream in(text.size() > 1 ? text.substr(1) : std::string());
  // The classic locale keeps a global locale's digit grouping from changing how the digits are
  // read.
  in.imbue(std::locale::classic());
  // If no digit can be read the value is 0, which makes all four components 0, alpha included,
  // unlike the opaque black above.
  unsigned long value = 0;
  in >> std::hex >> value;
  uint32_t bits;
  if (value > 0xFFFFFFFFul && value < 0xFFFFFFFF00000000ul) bits = 0xFFFFFFFFu;  // too large for 32 bits
  else bits = static_cast<uint32_t>(value);  // a minus sign negates modulo 2^32
  // Digits are right-aligned: "#12345" has a length Read refuses, and as 0x00012345 it gives red
  // 0, green 1, blue 0x23 and alpha 0x45.
  r = (bits >> 24) & 0xFF;
  g = (bits >> 16) & 0xFF;
  b = (bits >> 8) & 0xFF;
  a = bits & 0xFF;
}

std::optional<KxMapColor> KxMapColor::Read(const std::string& text) {
  if (!text.empty() && text[0] == '#') {
    std::string digits = text.substr(1);
    // Checked before the conversion below because stoul would itself accept spaces, a sign or a
    // "0x" prefix. After this check and the length check it cannot throw.
    for (const char c : digits) {
      if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    }
    // The short forms repeat each digit: "#0f0" is "#00ff00".
    if (digits.size() == 3 || digits.size() == 4) {
      std::string doubled;
      for (const char c : digits) doubled += {c, c};
      digits = doubled;
    }
    // Without alpha the colour is opaque.
    if (digits.size() == 6) digits += "ff";
    if (digits.size() != 8) return std::nullopt;
    // "#f80" has become "ff8800ff" by now, giving red 255, green 136, blue 0 and alpha 255. Eight
    // digits fit 32 bits exactly.
    const uint32_t bits = static_cast<uint32_t>(std::stoul(digits, nullptr, 16));
    return KxMapColor(bits >> 24, (bits >> 16) & 0xFF, (bits >> 8) & 0xFF, bits & 0xFF);
  }
  // A "#" further on is neither form, and no name in the table contains one.
  if (text.find('#') != std::string::npos) return std::nullopt;
  Init();
  const auto it = m_pnamedColors->find(text);
  if (it == m_pnamedColors->end()) return std::nullopt;
  return it->second;
}

KxMapColor KxMapColor::BlendColors(const KxMapColor& c1, double pct1, const KxMapColor& c2) {
  // Must be tested by itself: NaN > 1.0 is false, so NaN would reach both products and turn every
  // component into 0 instead of yielding c2.
  if (std::isnan(pct1)) pct1 = 0.0;
  if (pct1 > 1.0) pct1 = 1.0;
  // Both products are truncated before they are added, so 255 blended with 255 at 0.5 is 127 + 127
  // = 254. For weights from 0 to 1 the sum stays within a byte.
  return c1 * pct1 + c2 * (1.0 - pct1);
}

// Orders by red, then green, blue and alpha. Two colours are equivalent here exactly when
// operator== holds, so colours can serve as keys of sorted containers.
bool operator<(const KxMapColor& x, const KxMapColor& y) {
  if (x.r != y.r) return x.r < y.r;
  if (x.g != y.g) return x.g < y.g;
  if (x.b != y.b) return x.b < y.b;
  return x.a < y.a;
}

KxMapColor operator+(const KxMapColor& x, const KxMapColor& y) {
  // The sums are ints narrowed to bytes, so they wrap rather than saturate: 200 + 100 gives 44.
  return KxMapColor(x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a);
}

KxMapColor operator-(const KxMapColor& x, const KxMapColor& y) {
  // A negative difference wraps as well: 10 - 20 gives 246.
  return KxMapColor(x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a);
}

KxMapColor KxMapColor::Faded(float transparency) const {
  // A NaN fails the first comparison and counts as 0, so the result is fully transparent.
  const float factor = transparency > 0.0f ? (transparency < 1.0f ? transparency : 1.0f) : 0.0f;
  return KxMapColor(r, g, b, static_cast<unsigned char>(static_cast<float>(a) * factor));
}

KxMapColor operator*(const KxMapColor& c, double factor) {
  return KxMapColor(ScaleComponent(c.r, factor), ScaleComponent(c.g, factor), ScaleComponent(c.b, factor),
                    ScaleComponent(c.a, factor));
}

std::ostream& operator<<(std::ostream& os, const KxMapColor& c) {
  // The casts make the bytes print as numbers; an unsigned char would be written as a character.
  return os << "R:" << static_cast<unsigned>(c.r) << " G:" << static_cast<unsigned>(c.g)
            << " B:" << static_cast<unsigned>(c.b) << " A:" << static_cast<unsigned>(c.a);
}
