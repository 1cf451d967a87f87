#pragma once
#include <deque>
#include <memory>
#include <vector>

#include "foundation/Math/Point.h"
#include "foundation/Topic.h"
#include "foundation/Math/Vec.h"

namespace Kx {
namespace triangulator {

// "KxMapTriangulater": tessellation errors and the strip builders' warnings.
extern Kx::Foundation::Topic mtTopic;

using Ring = std::deque<Kx::math::Point<3, double>>;
using Rings = std::deque<Ring>;
using Triangles = std::shared_ptr<std::deque<Kx::math::Point<3, double>>>;

// Fills a polygon with holes: each ring is one closed contour, and a ring
// wound against the ring around it cuts a hole (non-zero winding, projected
// on x-y; z travels with the vertices). Every three points of the result form
// a triangle. Null when nothing could be filled: no rings, rings of fewer than
// three points, no area, or points that are not finite.
Triangles polygonToTriangles(const Rings& rings);
// The same into storage the caller keeps from one polygon to the next:
// `triangles` is emptied, then filled; false when nothing was cut (it may
// be true with no triangles for a polygon without area).
bool polygonToTriangles(const Rings& rings, std::vector<Kx::math::Point<3, double>>& triangles);
// The same, always through the tessellator: polygonToTriangles cuts most
// convex quadrilaterals without it, into the same triangles.
bool tessellate(const Rings& rings, std::vector<Kx::math::Point<3, double>>& triangles);

// The crossing of the lines p1 + t·d1 and p2 + s·d2. False for parallel lines,
// which leave out and t unchanged.
bool intersect(const Kx::math::Point2<double>& p1, const Kx::math::Point2<double>& p2,
               const Kx::math::Vec2<double>& d1, const Kx::math::Vec2<double>& d2, Kx::math::Point2<double>& out,
               double& t);

}  // namespace triangulator
}  // namespace Kx
