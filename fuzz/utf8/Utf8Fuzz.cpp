// Engine text (downloaded names and incident texts) decoded from UTF-8 into
// the UTF-16 of Java strings.
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "RenderEngine/Text/KxUTF8ToUTF16.h"

namespace {

// Standard UTF-8 of well-formed UTF-16; false at an unpaired surrogate.
bool EncodeUTF8(const std::u16string& units, std::string& out) {
  for (size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    if (c >= 0xDC00 && c <= 0xDFFF) return false;
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 == units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) return false;
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    }
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::u16string units = KxUTF8ToUTF16(input.data(), input.size());
  VELMARA_FUZZ_CHECK(units.size() <= size);
  // Never an unpaired surrogate, which Java would hold as a broken string.
  std::string encoded;
  VELMARA_FUZZ_CHECK(EncodeUTF8(units, encoded));
  // Well-formed input comes back byte for byte; only bad bytes are replaced.
  if (units.find(u'\xFFFD') == std::u16string::npos) VELMARA_FUZZ_CHECK(encoded == input);
  // Decoding is stable: what it produced decodes to itself.
  VELMARA_FUZZ_CHECK(KxUTF8ToUTF16(encoded.data(), encoded.size()) == units);
  return 0;
}
