#pragma once
#include <cstddef>
#include <string>

// Text the engine hands to Java (downloaded names and incident texts, its
// own messages) is standard UTF-8, unlike the host's modified forms that
// KxUTF8CharToUnicode keeps. Decodes standard UTF-8 (well-formed sequences only: no overlong forms, no
// surrogates, nothing above U+10FFFF) into UTF-16. Each byte that does not
// start a well-formed sequence becomes one U+FFFD and decoding goes on with
// the next byte. Never yields more units than there are bytes.
std::u16string KxUTF8ToUTF16(const char* bytes, size_t size);
