#pragma once
#include <cstddef>
#include <string>

// Decodes standard UTF-8 (well-formed sequences only: no overlong forms, no
// surrogates, nothing above U+10FFFF) into UTF-16. Each byte that does not
// start a well-formed sequence becomes one U+FFFD and decoding goes on with
// the next byte. Never yields more units than there are bytes.
std::u16string JniUtf8ToUtf16(const char* bytes, size_t size);
