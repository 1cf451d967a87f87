#pragma once
// The metrics of one rendered glyph as the glyph source delivers them, in
// pixels at the size the glyph was rasterised at. Positions are in bitmap
// texels with y up from the bitmap's first row, which is its bottom row.
#include <map>
#include <string>

#include "foundation/Math/Vec.h"

struct KxMapGlyphInfo {
  unsigned int code = 0;
  // The font's index of the glyph: the key other glyphs' kerning maps use.
  unsigned int glyphIndex = 0;
  // The rasterised size.
  unsigned int fontSize = 0;
  std::string fontFace;
  // The pen position on the baseline.
  float originX = 0;
  float originY = 0;
  float advanceX = 0;
  float advanceY = 0;
  float centerX = 0;
  float centerY = 0;
  // Kerning after this glyph, by the glyph index of the following one.
  std::map<unsigned int, Kx::math::Vec2<int>> kerning;
};
