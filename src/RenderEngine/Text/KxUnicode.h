#pragma once
#include <string>

// The readable form of a code-point text: the code points 1 to 127, one byte
// each, in order; every other code point (0 included) is dropped.
std::string KxMapGetString(const std::basic_string<unsigned int>& text);
