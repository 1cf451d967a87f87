/*
 * Decodes UTF-8 leniently into code points, and writes code points back as UTF-8 or as log text.
 * The pointer decoder does the work: the iterator overload wraps it and the string conversion
 * calls it until the end. Surrogates come out of decoding as two separate codes and are joined
 * only when the text is encoded again. Glyph strings go through the same encoder once their codes
 * are collected.
 */
#include "RenderEngine/Text/KxUnicode.h"

#include <cctype>
#include <ostream>

#include "RenderEngine/Text/KxMapGlyph.h"

namespace {

constexpr unsigned int kReplacement = 0xFFFD;

bool IsContinuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }
bool IsHighSurrogate(unsigned int code) { return code >= 0xD800 && code <= 0xDBFF; }
bool IsLowSurrogate(unsigned int code) { return code >= 0xDC00 && code <= 0xDFFF; }

}  // namespace

std::pair<unsigned int, const char*> KxUTF8CharToUnicode(const char* position, const char* end) {
  if (position == end) return {kReplacement, end};
  const unsigned char lead = static_cast<unsigned char>(*position++);
  if (lead < 0x80) return {lead, position};

  int following;
  unsigned int code;
  // Each mask tests the length bits of the lead, and the bits below them start the code. Nothing
  // is checked against a minimum, so C0 80 decodes to 0.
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
  // Six bits are added for each continuation byte still owed: ED A0 BD goes from 0xD to 0x360 to
  // 0xD83D, a surrogate that is kept as it is.
  for (; following > 0; --following) {
    // Decoding resumes at the byte that broke the sequence.
    if (position == end || !IsContinuation(*position)) return {kReplacement, position};
    code = (code << 6) | (static_cast<unsigned char>(*position++) & 0x3F);
  }
  return {code, position};
}

std::pair<unsigned int, std::string::const_iterator> KxUTF8CharToUnicode(const std::string& text,
                                                                       std::string::const_iterator position) {
  // The result is carried back as an offset, so the returned iterator belongs to `text`;
  // `position` must be an iterator of that same string.
  const char* begin = text.data();
  const auto decoded = KxUTF8CharToUnicode(begin + (position - text.begin()), begin + text.size());
  return {decoded.first, text.begin() + (decoded.second - begin)};
}

std::basic_string<unsigned int> KxUTF8StringToUnicodeString(const std::string& text) {
  std::basic_string<unsigned int> out;
  // Each decoded character uses up at least one byte, so the byte count is enough room.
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
  for (size_t i = 0; i < text.size(); ++i) {
    // D83D followed by DE00 becomes 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The ++i uses up the
    // low half, so the loop does not meet it again.
    unsigned int code = text[i];
    // A pair of surrogates is the one character the host's modified UTF-8
    // brought as two.
    if (IsHighSurrogate(code) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]))
      code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00);
    // Must come after the joining: a surrogate still here has no partner. The replacement then
    // takes the three-byte branch below.
    if (IsHighSurrogate(code) || IsLowSurrogate(code) || code > 0x10FFFF) code = kReplacement;
    if (code < 0x80) {
      out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (code >> 6)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (code >> 12)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (code >> 18)));
      out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }
  return out;
}

std::string KxMapGetString(const KxMapGlyphString& glyphs) {
  std::basic_string<unsigned int> codes;
  if (!glyphs) return "";
  // Missing glyphs leave no trace, so surrogates with only a missing glyph between them become
  // neighbours and are joined.
  for (const auto& glyph : *glyphs)
    if (glyph) codes.push_back(glyph->GetCode());
  return KxMapGetString(codes);
}

std::ostream& operator<<(std::ostream& out, const KxMapGlyphString& glyphs) {
  if (!glyphs) return out;
  for (const auto& glyph : *glyphs) {
    if (!glyph) {
      out << "<null glyph pointer>";
      continue;
    }
    const unsigned int code = glyph->GetCode();
    // Tested before std::isprint, which is defined only for EOF and values that fit an unsigned
    // char.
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
