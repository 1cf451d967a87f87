#pragma once
#include <algorithm>

#include "foundation/Math/OrientedBoundingRect2.h"
#include "foundation/Math/OrientedBoundingTetragon.h"
#include "foundation/Math/Point.h"
#include "foundation/Math/Vec.h"

namespace Kx {
namespace math {

// A quadrilateral in screen space, with the corner order of the 3D tetragon.
template <typename T>
struct OrientedBoundingTetragon2 {
  OrientedBoundingTetragon2() = default;
  // x and y of a 3D tetragon.
  explicit OrientedBoundingTetragon2(const OrientedBoundingTetragon<T>& t)
      : center(noZ(t.center)),
        u(noZ(t.u)),
        v(noZ(t.v)),
        corners{noZ(t.corners[0]), noZ(t.corners[1]), noZ(t.corners[2]), noZ(t.corners[3])} {}
  explicit OrientedBoundingTetragon2(const OrientedBoundingRect2<T>& r) : center(r.center), u(r.u), v(r.v) {
    rectangleCorners(center, u, v, corners);
  }

  Point<2, T> center;
  Vec<2, T> u;
  Vec<2, T> v;
  Point<2, T> corners[4];
};

// False when every corner of t lies strictly on the side of the line s→r
// that n points to; a corner on the line counts as reaching across. An n
// parallel to the line never separates.
template <typename T>
bool collide(const OrientedBoundingTetragon2<T>& t, const Vec<2, T>& n, const Point<2, T>& s,
             const Point<2, T>& r) {
  const Vec<2, T> edge = r - s;
  const T outside = cross(n, edge);
  for (const Point<2, T>& q : t.corners)
    if (cross(q - s, edge) * outside <= T(0)) return true;
  return false;
}

// Overlap of two screen tetragons: a circle reject, then two edges of each
// (those facing the other tetragon) as candidate separating lines. Corners
// on each other's edge lines count as overlapping.
template <typename T>
bool collide(const OrientedBoundingTetragon2<T>& a, const OrientedBoundingTetragon2<T>& b) {
  auto radius = [](const OrientedBoundingTetragon2<T>& t) {
    T r = magnitude(t.corners[0] - t.center);
    for (int i = 1; i < 4; ++i) r = std::max(r, magnitude(t.corners[i] - t.center));
    return r;
  };
  const Vec<2, T> d = b.center - a.center;
  if (magnitude(d) > radius(a) + radius(b)) return false;

  // Whether `other` reaches across both edges of `t` that face along `towards`:
  // the edge at ±v (c1→c2 or c3→c0), then the one at ±u (c2→c3 or c0→c1).
  // Each axis goes with its own edges whatever the winding, which a
  // projection can turn (a rectangle flat on the ground under a tilted
  // camera): paired with the other axis, an edge would never separate.
  auto reachesEdges = [](const OrientedBoundingTetragon2<T>& t, const OrientedBoundingTetragon2<T>& other,
                         const Vec<2, T>& towards) {
    const Point<2, T>* c = t.corners;
    for (int pass = 0; pass < 2; ++pass) {
      const Vec<2, T>& axis = pass == 0 ? t.v : t.u;
      const bool ahead = dot(axis, towards) > T(0);
      const Vec<2, T> n = ahead ? axis : -axis;
      const Point<2, T>& s = pass == 0 ? (ahead ? c[1] : c[3]) : (ahead ? c[2] : c[0]);
      const Point<2, T>& r = pass == 0 ? (ahead ? c[2] : c[0]) : (ahead ? c[3] : c[1]);
      if (!collide(other, n, s, r)) return false;
    }
    return true;
  };
  return reachesEdges(a, b, d) && reachesEdges(b, a, -d);
}

// True when p lies inside the quadrilateral a, b, c, d of either winding: the
// side of p is the same for all four edges. A point on an edge line is
// outside (unless it is on all four).
template <typename T>
bool surrounds(const Point<2, T>& p, const Point<2, T>& a, const Point<2, T>& b, const Point<2, T>& c,
               const Point<2, T>& d) {
  auto side = [&p](const Point<2, T>& start, const Point<2, T>& end) {
    const T x = cross(end - start, p - start);
    return (x > T(0)) - (x < T(0));
  };
  const int first = side(a, b);
  return side(b, c) == first && side(c, d) == first && side(d, a) == first;
}

}  // namespace math
}  // namespace Kx
