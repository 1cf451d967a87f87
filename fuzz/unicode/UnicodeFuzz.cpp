// UTF-8 text from tiles, annotations and the host's modified UTF-8, decoded
// character by character within exactly its bytes and as a whole string;
// the UTF-8 it reads as (KxMapGetString) at most three bytes an input byte
// (U+FFFD for one broken byte), and read back as itself.
#include <cstdint>
#include <memory>
#include <string>

#include "FuzzCheck.h"
#include "RenderEngine/Text/KxUnicode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A block of exactly the input's length, so that a read past it is caught.
  std::unique_ptr<char[]> block(new char[size]);
  for (size_t i = 0; i < size; ++i) block[i] = static_cast<char>(data[i]);
  std::basic_string<unsigned int> stepped;
  const char* position = block.get();
  const char* end = block.get() + size;
  while (position != end) {
    const auto decoded = KxUTF8CharToUnicode(position, end);
    VELMARA_FUZZ_CHECK(decoded.second > position && decoded.second <= end);
    VELMARA_FUZZ_CHECK(decoded.first <= 0x1FFFFF);
    stepped.push_back(decoded.first);
    position = decoded.second;
  }
  const std::basic_string<unsigned int> whole = KxUTF8StringToUnicodeString(std::string(block.get(), size));
  VELMARA_FUZZ_CHECK(whole == stepped);
  const std::string text = KxMapGetString(whole);
  VELMARA_FUZZ_CHECK(text.size() <= 3 * size);
  VELMARA_FUZZ_CHECK(KxMapGetString(KxUTF8StringToUnicodeString(text)) == text);
  return 0;
}
