#pragma once
#include "foundation/Math/Vec.h"

namespace Kx {
namespace math {

// Plain records that the matrix constructors and build members read.

template <typename T>
struct Scale {
  Scale(T x, T y, T z) : sx(x), sy(y), sz(z) {}
  explicit Scale(const Vec<3, T>& v) : sx(v[0]), sy(v[1]), sz(v[2]) {}
  T sx, sy, sz;
};

template <typename T>
struct Ortho2 {
  T left, right, bottom, top;
};

template <typename T>
struct Frustum {
  T left, right, bottom, top, near, far;
};

// A direction and an up vector; the local z axis maps to the direction.
template <typename T>
struct Rotate {
  Vec<3, T> d;
  Vec<3, T> u;
};

template <typename T>
struct RotateXDeg {
  T angle;
};
template <typename T>
struct RotateYDeg {
  T angle;
};
template <typename T>
struct RotateZDeg {
  T angle;
};
template <typename T>
struct RotateXRad {
  T angle;
};
template <typename T>
struct RotateYRad {
  T angle;
};
template <typename T>
struct RotateZRad {
  T angle;
};

// Quarter turns: (x, y, z) to (x, z, -y), to (x, -z, y), and about y by -90°.
template <typename T>
struct RotateXNeg90 {};
template <typename T>
struct RotateXPos90 {};
template <typename T>
struct RotateYNeg90 {};

}  // namespace math
}  // namespace Kx
