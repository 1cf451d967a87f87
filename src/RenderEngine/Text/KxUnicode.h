#pragma once
// Text as code points: UTF-8 decoding, and the UTF-8 of code-point texts and
// glyph strings that identities and logs show.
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

// A code-point text as UTF-8, in order: a high surrogate followed by a low
// one (a supplementary character as the host's modified UTF-8 brings it) as
// the character they make; a surrogate alone, or a value beyond U+10FFFF, as
// U+FFFD.
std::string KxMapGetString(const std::basic_string<unsigned int>& text);

// The codes of the glyphs present, as the code-point text above; empty for no
// string.
std::string KxMapGetString(const KxMapGlyphString& glyphs);

// Printable ASCII as itself, other codes up to 127 as "<char N>", larger ones
// as "<unicode N>", a missing glyph as "<null glyph pointer>"; nothing for no
// string.
std::ostream& operator<<(std::ostream& out, const KxMapGlyphString& glyphs);
