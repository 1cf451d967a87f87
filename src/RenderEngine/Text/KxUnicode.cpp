#include "RenderEngine/Text/KxUnicode.h"

std::string KxMapGetString(const std::basic_string<unsigned int>& text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned int c : text)
    if (c >= 1 && c <= 127) out.push_back(static_cast<char>(c));
  return out;
}
