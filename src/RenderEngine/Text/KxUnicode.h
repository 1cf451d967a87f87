#pragma once
// Text as code points: UTF-8 decoding, and the readable byte forms of
// code-point texts and glyph strings used in identities and logs.
#include <iosfwd>
#include <string>
#include <utility>

#include "RenderEngine/Text/KxMapGlyphString.h"

// Decodes the character at `position` of the bytes [position, end) and
// returns its code point with the position after it. Texts from the host
// come as the modified UTF-8 of the JNI string calls (NUL as C0 80,
// supplementary characters as surrogate pairs), so overlong forms,
// surrogates and values up to U+1FFFFF pass through unchecked. Broken input
// gives U+FFFD: a sequence cut short by the end or by a byte that does not
// continue it stops before that byte; a stray continuation byte or one of F8
// to FF is skipped together with the continuation bytes right after it. At
// the end: (U+FFFD, end). Never reads at or past `end`; always advances
// unless already at the end.
std::pair<unsigned int, const char*> KxUTF8CharToUnicode(const char* position, const char* end);
std::pair<unsigned int, std::string::const_iterator> KxUTF8CharToUnicode(const std::string& text,
                                                                       std::string::const_iterator position);

// Every character of the text in order, U+FFFD for each broken one.
std::basic_string<unsigned int> KxUTF8StringToUnicodeString(const std::string& text);

// The readable form of a code-point text: the code points 1 to 127, one byte
// each, in order; every other code point (0 included) is dropped.
std::string KxMapGetString(const std::basic_string<unsigned int>& text);

// The codes 0 to 127 of the glyphs present, one byte each; empty for no string.
std::string KxMapGetString(const KxMapGlyphString& glyphs);

// Printable ASCII as itself, other codes up to 127 as "<char N>", larger ones
// as "<unicode N>", a missing glyph as "<null glyph pointer>"; nothing for no
// string.
std::ostream& operator<<(std::ostream& out, const KxMapGlyphString& glyphs);
