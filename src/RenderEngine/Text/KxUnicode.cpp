#include "RenderEngine/Text/KxUnicode.h"

#include <cctype>
#include <ostream>

#include "RenderEngine/Text/KxMapGlyph.h"

namespace {

constexpr unsigned int kReplacement = 0xFFFD;

bool IsContinuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

std::pair<unsigned int, const char*> KxUTF8CharToUnicode(const char* position, const char* end) {
  if (position == end) return {kReplacement, end};
  const unsigned char lead = static_cast<unsigned char>(*position++);
  if (lead < 0x80) return {lead, position};

  int following;
  unsigned int code;
  if ((lead & 0xE0) == 0xC0) {
    following = 1;
    code = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    following = 2;
    code = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    following = 3;
    code = lead & 0x07;
  } else {
    // A continuation byte without a lead, or F8..FF: skip the whole run.
    while (position != end && IsContinuation(*position)) ++position;
    return {kReplacement, position};
  }
  for (; following > 0; --following) {
    // Decoding resumes at the byte that broke the sequence.
    if (position == end || !IsContinuation(*position)) return {kReplacement, position};
    code = (code << 6) | (static_cast<unsigned char>(*position++) & 0x3F);
  }
  return {code, position};
}

std::pair<unsigned int, std::string::const_iterator> KxUTF8CharToUnicode(const std::string& text,
                                                                       std::string::const_iterator position) {
  const char* begin = text.data();
  const auto decoded = KxUTF8CharToUnicode(begin + (position - text.begin()), begin + text.size());
  return {decoded.first, text.begin() + (decoded.second - begin)};
}

std::basic_string<unsigned int> KxUTF8StringToUnicodeString(const std::string& text) {
  std::basic_string<unsigned int> out;
  out.reserve(text.size());
  const char* position = text.data();
  const char* end = position + text.size();
  while (position != end) {
    const auto decoded = KxUTF8CharToUnicode(position, end);
    out.push_back(decoded.first);
    position = decoded.second;
  }
  return out;
}

std::string KxMapGetString(const std::basic_string<unsigned int>& text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned int c : text)
    if (c >= 1 && c <= 127) out.push_back(static_cast<char>(c));
  return out;
}

std::string KxMapGetString(const KxMapGlyphString& glyphs) {
  std::string out;
  if (!glyphs) return out;
  for (const auto& glyph : *glyphs)
    if (glyph && glyph->GetCode() <= 127) out.push_back(static_cast<char>(glyph->GetCode()));
  return out;
}

std::ostream& operator<<(std::ostream& out, const KxMapGlyphString& glyphs) {
  if (!glyphs) return out;
  for (const auto& glyph : *glyphs) {
    if (!glyph) {
      out << "<null glyph pointer>";
      continue;
    }
    const unsigned int code = glyph->GetCode();
    if (code > 127) {
      out << "<unicode " << code << ">";
    } else if (std::isprint(static_cast<int>(code))) {
      out << static_cast<char>(code);
    } else {
      out << "<char " << code << ">";
    }
  }
  return out;
}
