#pragma once
// A glyph string: the atlas glyphs of one text, one per code point, in text
// order. The glyph server makes them; an empty pointer means no glyph string
// is available, and every function here accepts it. Sizes are render sizes in
// pixels; the metrics scale from each glyph's rasterised size.
#include <deque>
#include <memory>
#include <vector>

class KxMapGlyph;

using KxMapGlyphString = std::shared_ptr<std::deque<std::shared_ptr<KxMapGlyph>>>;

// True when every glyph present is in the atlas; true for no string.
// Builders lay text out only once this holds.
bool KxMapGlyphStringIsLoaded(const KxMapGlyphString& glyphs);

// The horizontal extent: each glyph's advance plus `spacing` (an extra
// advance at the rasterised size, so it scales with the glyph), plus the
// total kerning. 0 for no string.
double KxMapGlyphStringGetWidth(const KxMapGlyphString& glyphs, unsigned int size, double spacing);

// The extent set vertically: vertical advances plus spacing, no kerning.
double KxMapGlyphStringGetHeight(const KxMapGlyphString& glyphs, unsigned int size, double spacing);

// The x kerning after each glyph that has a following element, scaled: n - 1
// values for n glyphs; 0 where the pair has no entry or the next element is
// missing.
std::vector<float> KxMapGlyphStringGetKernings(const KxMapGlyphString& glyphs, unsigned int size);

// The sum of the kernings.
float KxMapGlyphStringGetTotalKerning(const KxMapGlyphString& glyphs, unsigned int size);
