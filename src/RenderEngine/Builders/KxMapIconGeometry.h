#pragma once
// What the billboard-icon and group-icon builders lay out alike: icon quads
// and the glyph cells of a text in the textured three-component layout, the
// pen walk along a text, and the cull rectangle of a vertex range. Quads lie
// in z = 0, in the units of the icon style.
#include <cstdint>
#include <optional>
#include <vector>

#include "RenderEngine/Text/KxMapGlyph.h"
#include "RenderEngine/Text/KxMapGlyphString.h"
#include "foundation/Math/Point.h"
#include "foundation/Math/OrientedBoundingRect.h"
#include "foundation/Math/Vertex.h"

class KxMapCullObject;

using KxMapIconVertices = std::vector<Kx::math::Vertex<0, Kx::math::TexCoord<2, short>, 0, 3, false, false> >;

// An icon of w x h anchored at (x, y) of it: corners (-x, -y) to
// (w - x, h - y), its texture rectangle from (left, bottom) to (right, top).
// Two triangles, six vertices.
void KxMapAddIconQuad(KxMapIconVertices& vertices, float x, float y, float w, float h, float left, float bottom,
                      float right, float top);

// A glyph's atlas cell drawn w x h with its lower left corner at `corner`.
// Six vertices.
void KxMapAddGlyphQuad(KxMapIconVertices& vertices, const Kx::math::Point3<float>& corner, float w, float h,
                       const KxMapGlyph& glyph);

// Where the pen starts on a text `width` long: 0 left (0), -width / 2 centred
// (1), -width right (2); 0 for any other alignment.
float KxMapTextPenStart(int alignment, double width);

// Walks the present glyphs of a text set at render size `size`, with `space`
// (at the rasterised size) between glyphs: place(glyph, pen, scale) sees each
// glyph with the pen where it starts. The kernings are taken one per glyph
// while they last, then 0.
template <typename Place>
void KxMapLayOutGlyphs(const KxMapGlyphString& glyphs, unsigned size, double space, float pen, Place&& place) {
  if (!glyphs) return;
  const std::vector<float> kernings = KxMapGlyphStringGetKernings(glyphs, size);
  size_t k = 0;
  for (const auto& glyph : *glyphs) {
    if (!glyph) continue;
    const float kern = k < kernings.size() ? kernings[k++] : 0.0f;
    const float scale = glyph->GetScaleAdjust(size);
    place(*glyph, pen, scale);
    pen = static_cast<float>(double(pen) + glyph->GetHorizontalAdvance(size) + space * scale + kern);
  }
}

// The rectangle around vertices first to first + count - 1; none for an
// empty range.
std::optional<Kx::math::OrientedBoundingRect<float> > KxMapRangeRect(const KxMapIconVertices& vertices, uint32_t first,
                                                                    uint32_t count);
// Adds that rectangle to the object.
void KxMapAddRangeRect(KxMapCullObject& object, const KxMapIconVertices& vertices, uint32_t first, uint32_t count);
