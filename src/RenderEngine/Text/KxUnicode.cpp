#include "RenderEngine/Text/KxUnicode.h"

#include <cctype>
#include <ostream>

#include "RenderEngine/Text/KxMapGlyph.h"

std::string KxMapGetString(const KxMapGlyphString& glyphs) {
  std::basic_string<unsigned int> codes;
  if (!glyphs) return "";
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
