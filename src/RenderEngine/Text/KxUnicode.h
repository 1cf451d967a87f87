#pragma once
// Glyph strings as text: the UTF-8 of glyph strings that identities and logs
// show (code-point texts themselves in foundation/Utf8.h).
#include <iosfwd>
#include <string>

#include "RenderEngine/Text/KxMapGlyphString.h"
#include "foundation/Utf8.h"

// The codes of the glyphs present, as the code-point text above; empty for no
// string.
std::string KxMapGetString(const KxMapGlyphString& glyphs);

// Printable ASCII as itself, other codes up to 127 as "<char N>", larger ones
// as "<unicode N>", a missing glyph as "<null glyph pointer>"; nothing for no
// string.
std::ostream& operator<<(std::ostream& out, const KxMapGlyphString& glyphs);
