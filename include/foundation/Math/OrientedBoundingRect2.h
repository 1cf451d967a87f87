#pragma once
#include "foundation/Math/OrientedBoundingRect.h"
#include "foundation/Math/Point.h"
#include "foundation/Math/Vec.h"

namespace Kx {
namespace math {

// A rectangle in screen space spanning centre ± u ± v.
template <typename T>
struct OrientedBoundingRect2 {
  OrientedBoundingRect2() = default;
  OrientedBoundingRect2(const Point<2, T>& centre, const Vec<2, T>& u_, const Vec<2, T>& v_)
      : center(centre), u(u_), v(v_) {}
  // x and y of a 3D rectangle.
  explicit OrientedBoundingRect2(const OrientedBoundingRect<T>& r)
      : center(noZ(r.center)), u(noZ(r.u)), v(noZ(r.v)) {}

  Point<2, T> center;
  Vec<2, T> u;
  Vec<2, T> v;
};

}  // namespace math
}  // namespace Kx
