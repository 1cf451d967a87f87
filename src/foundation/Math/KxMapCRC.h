#pragma once
#include <cstdint>
#include <iosfwd>
#include <string>

// The identity of a name (style key, draw group, route, label text): the text
// with a 32-bit checksum. Identities compare by the checksum only, so maps
// keyed by them order by value; value 0 means no name.
class KxMapCRC {
 public:
  KxMapCRC() : m_value(0) {}
  KxMapCRC(const std::string& text);
  KxMapCRC(const char* text) : KxMapCRC(std::string(text)) {}
  // The checksum covers every code point (4 bytes each, least significant
  // first); the text is their UTF-8 (KxMapGetString), as a failure or a log
  // line names it.
  KxMapCRC(const std::basic_string<unsigned int>& text);

  // The identity of a label text, UTF-8 or decoded: the checksum of its code
  // points. Labels, icons, group icons and the host's rejected texts are all
  // compared by it, so one text has one identity whatever its encoding.
  static KxMapCRC OfText(const std::string& utf8);
  static KxMapCRC OfText(const std::basic_string<unsigned int>& codePoints) { return KxMapCRC(codePoints); }

  uint32_t Value() const { return m_value; }
  const std::string& Text() const { return m_text; }

  static bool null(const KxMapCRC& c) { return c.m_value == 0; }

  bool operator<(const KxMapCRC& o) const { return m_value < o.m_value; }
  bool operator==(const KxMapCRC& o) const { return m_value == o.m_value; }
  bool operator!=(const KxMapCRC& o) const { return m_value != o.m_value; }

  // Reflected CRC-32 (polynomial 0xEDB88320, zlib's table) started at 0 and
  // without the final exclusive-or.
  static uint32_t Checksum(const unsigned char* bytes, std::size_t count, uint32_t value = 0);

 private:
  std::string m_text;
  uint32_t m_value;
};

// Writes the value in decimal, not the text.
std::ostream& operator<<(std::ostream& os, const KxMapCRC& c);
