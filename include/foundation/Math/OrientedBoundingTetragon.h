#pragma once
#include "foundation/Math/Matrix.h"
#include "foundation/Math/OrientedBoundingRect.h"
#include "foundation/Math/Point.h"
#include "foundation/Math/Vec.h"

namespace Kx {
namespace math {

// The corners of the rectangle centre ± u ± v in tetragon order.
template <int I, typename T>
void rectangleCorners(const Point<I, T>& c, const Vec<I, T>& u, const Vec<I, T>& v, Point<I, T>* corners) {
  corners[0] = c - u - v;
  corners[1] = c - u + v;
  corners[2] = c + u + v;
  corners[3] = c + u - v;
}

// A quadrilateral in 3D. Made from a rectangle, its corners are centre - u - v,
// centre - u + v, centre + u + v, centre + u - v; after a projection the
// corners stay exact while u and v are only approximate.
template <typename T>
struct OrientedBoundingTetragon {
  OrientedBoundingTetragon() = default;
  explicit OrientedBoundingTetragon(const OrientedBoundingRect<T>& r) : center(r.center), u(r.u), v(r.v) {
    rectangleCorners(center, u, v, corners);
  }
  OrientedBoundingTetragon(const Point<3, T>& centre, const Vec<3, T>& u_, const Vec<3, T>& v_,
                           const Point<3, T>* corners_)
      : center(centre), u(u_), v(v_), corners{corners_[0], corners_[1], corners_[2], corners_[3]} {}

  Point<3, T> center;
  Vec<3, T> u;
  Vec<3, T> v;
  Point<3, T> corners[4];
};

// The centre and the corners carried as points (with the divide by w), u and
// v as directions (upper 3x3 only).
template <typename T>
OrientedBoundingTetragon<T> transform(const Matrix<T>& m, const OrientedBoundingTetragon<T>& t) {
  const Point<3, T> corners[4] = {transform(m, t.corners[0]), transform(m, t.corners[1]),
                                  transform(m, t.corners[2]), transform(m, t.corners[3])};
  return OrientedBoundingTetragon<T>(transform(m, t.center), transform(m, t.u), transform(m, t.v), corners);
}

}  // namespace math
}  // namespace Kx
