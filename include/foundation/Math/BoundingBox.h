#pragma once
#include <cassert>
#include <cmath>

#include "foundation/Math/Point.h"
#include "foundation/Math/Vec.h"

namespace Kx {
namespace math {

// An axis-aligned box: its centre and its full edge lengths. A size of 0 on
// z makes a flat box. Nothing keeps the size non-negative.
template <typename T>
struct BoundingBox {
  BoundingBox() = default;
  BoundingBox(const Point<3, T>& centre, const Vec<3, T>& size_) : center(centre), size(size_) {}

  // Bit 0 of i picks the x side, bit 1 y, bit 2 z (set: the maximum side),
  // so corner 0 is the minimum corner and corner 7 the maximum one.
  Point<3, T> corner(int i) const {
    assert((i>=0) && (i<8));
    Point<3, T> c(NoInit{});
    for (int axis = 0; axis < 3; ++axis)
      c[axis] = center[axis] + size[axis] * ((i >> axis) & 1 ? T(0.5) : T(-0.5));
    return c;
  }

  Point<3, T> center;
  Vec<3, T> size;
};

// True when the boxes overlap on every axis, strictly: boxes that only touch
// do not collide, and neither does a flat box with one at its own height.
template <typename T>
bool collide(const BoundingBox<T>& a, const BoundingBox<T>& b) {
  for (int axis = 0; axis < 3; ++axis) {
    if (!(std::abs(a.center[axis] - b.center[axis]) < (a.size[axis] + b.size[axis]) * T(0.5)))
      return false;
  }
  return true;
}

}  // namespace math
}  // namespace Kx
