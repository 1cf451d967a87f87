#pragma once
#include <cmath>

#include "foundation/Math/Vec.h"

namespace Kx {
namespace math {

// A quaternion, scalar part first.
template <typename T>
struct Quat {
  Quat() = default;
  Quat(T w_, T x_, T y_, T z_) : w(w_), x(x_), y(y_), z(z_) {}

  // The rotation by angle (radians) about axis, which need not be of unit
  // length; an axis of length at most the epsilon gives the identity.
  Quat(T angle, const Vec<3, T>& axis) {
    const T len = magnitude(axis);
    if (len <= T(2.220446049250313e-16)) return;
    const T s = std::sin(angle / 2) / len;
    w = std::cos(angle / 2);
    x = axis[0] * s;
    y = axis[1] * s;
    z = axis[2] * s;
  }

  T w = T(1);
  T x = T(0);
  T y = T(0);
  T z = T(0);
};

// The Hamilton product.
template <typename T>
Quat<T> operator*(const Quat<T>& a, const Quat<T>& b) {
  return Quat<T>(a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z,
                 a.y * b.z - b.y * a.z + a.w * b.x + b.w * a.x,
                 a.z * b.x - b.z * a.x + a.w * b.y + b.w * a.y,
                 a.x * b.y - b.x * a.y + a.w * b.z + b.w * a.z);
}

// The vector part of q·(0, v)·conj(q); q is used as it is, not normalised.
template <typename T>
Vec<3, T> transform(const Quat<T>& q, const Vec<3, T>& v) {
  Quat<T> r = q * Quat<T>(T(0), v[0], v[1], v[2]) * Quat<T>(q.w, -q.x, -q.y, -q.z);
  return Vec<3, T>(r.x, r.y, r.z);
}

}  // namespace math
}  // namespace Kx
