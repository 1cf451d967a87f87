/*
 * Turns UTF-8 bytes into UTF-16 units in one forward pass. The decoder is given all the bytes left
 * and either accepts a whole sequence or reports 0. An accepted sequence is written as one unit or
 * as a surrogate pair; a refused one moves the loop on by a single byte.
 */
#include "RenderEngine/Text/KxUTF8ToUTF16.h"

namespace {

const char16_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Length and code point of the well-formed sequence at `in`, or 0 when there
// is none. The second byte's range excludes overlong forms, surrogates and
// values above U+10FFFF (the table of well-formed byte sequences).
size_t DecodeOne(const unsigned char* in, size_t left, char32_t& codePoint) {
  const unsigned char lead = in[0];
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  }
  size_t length;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // The length is tested first, so that in[1] is not read past the end.
  if (left < length || in[1] < low || in[1] > high) return 0;
  // The mask is 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. E2 82 AC starts as 2, becomes 0x82,
  // then 0x20AC.
  char32_t value = lead & (0xFF >> (length + 1));
  for (size_t i = 1; i < length; ++i) {
    if (!IsContinuation(in[i])) return 0;
    value = (value << 6) | (in[i] & 0x3F);
  }
  codePoint = value;
  return length;
}

}  // namespace

std::u16string KxUTF8ToUTF16(const char* bytes, size_t size) {
  const auto* in = reinterpret_cast<const unsigned char*>(bytes);
  std::u16string out;
  out.reserve(size);
  for (size_t i = 0; i < size;) {
    char32_t codePoint = 0;
    const size_t length = DecodeOne(in + i, size - i, codePoint);
    if (length == 0) {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    i += length;
    if (codePoint < 0x10000) {
      out.push_back(static_cast<char16_t>(codePoint));
    } else {
      // U+1F600 leaves 0xF600 here, whose upper and lower ten bits give D83D and DE00.
      codePoint -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
    }
  }
  return out;
}
