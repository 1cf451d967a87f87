/*
 * Writes icon and glyph quads as two separate triangles each, and measures ranges of the vertices
 * written. Both writers append six vertices to the caller's list, so a draw range follows from the
 * list's size before and after. The range functions turn such a range into a rectangle or add it
 * to a cull object.
 */
#include "RenderEngine/Builders/KxMapIconGeometry.h"

#include "RenderEngine/Builders/KxMapBillboardIconBuilder.h"
#include "RenderEngine/Builders/KxMapVertexWriters.h"
#include "RenderEngine/Culling/KxMapCullObject.h"

using Kx::math::Point2f;
using Kx::math::Point3f;

// Subtracting the anchor puts it on the origin: a 20 x 10 icon anchored at (10, 0) spans x from
// -10 to 10 and y from 0 to 10.
void KxMapAddIconQuad(KxMapIconVertices& vertices, float x, float y, float w, float h, float left, float bottom,
                      float right, float top) {
  const Point3f bl(-x, -y, 0);
  const Point3f br(w - x, -y, 0);
  const Point3f tl(-x, h - y, 0);
  const Point3f tr(w - x, h - y, 0);
  addVertex(vertices, bl, Point2f(left, bottom));
  addVertex(vertices, br, Point2f(right, bottom));
  addVertex(vertices, tl, Point2f(left, top));
  addVertex(vertices, br, Point2f(right, bottom));
  addVertex(vertices, tr, Point2f(right, top));
  addVertex(vertices, tl, Point2f(left, top));
}

void KxMapAddGlyphQuad(KxMapIconVertices& vertices, const Point3f& corner, float w, float h, const KxMapGlyph& glyph) {
  const Point2f& ll = glyph.GetLowerLeftTexCoord();
  const Point2f& ur = glyph.GetUpperRightTexCoord();
  const Point3f bl = corner;
  const Point3f br(corner[0] + w, corner[1], corner[2]);
  const Point3f tl(corner[0], corner[1] + h, corner[2]);
  const Point3f tr(corner[0] + w, corner[1] + h, corner[2]);
  // The shared diagonal runs from bl to tr here, and from br to tl in the icon quad; the triangles
  // of both turn anticlockwise.
  addVertex(vertices, br, Point2f(ur[0], ll[1]));
  addVertex(vertices, tr, Point2f(ur[0], ur[1]));
  addVertex(vertices, bl, Point2f(ll[0], ll[1]));
  addVertex(vertices, bl, Point2f(ll[0], ll[1]));
  addVertex(vertices, tr, Point2f(ur[0], ur[1]));
  addVertex(vertices, tl, Point2f(ll[0], ur[1]));
}

// A text 80 wide starts at 0, -40 or -80 for alignments 0, 1 and 2, so x = 0 is its left end, its
// middle or its right end.
float KxMapTextPenStart(int alignment, double width) {
  switch (alignment) {
    case 1:
      return static_cast<float>(-0.5 * width);
    case 2:
      return static_cast<float>(-width);
    default:
      return 0.0f;
  }
}

std::optional<Kx::math::OrientedBoundingRect<float> > KxMapRangeRect(const KxMapIconVertices& vertices, uint32_t first,
                                                                    uint32_t count) {
  // Tested first, since an empty range has no vertex to take bounds from.
  if (count == 0) return std::nullopt;
  const auto bounds = KxMapFindBounds(vertices, first, count);
  return Kx::math::OrientedBoundingRect<float>(bounds.first, bounds.second);
}

void KxMapAddRangeRect(KxMapCullObject& object, const KxMapIconVertices& vertices, uint32_t first, uint32_t count) {
  if (const auto rect = KxMapRangeRect(vertices, first, count)) object.AddRect(*rect);
}
