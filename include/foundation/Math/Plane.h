#pragma once
#include <cmath>
#include <utility>

#include "foundation/Math/Point.h"
#include "foundation/Math/Ray.h"

namespace Kx {
namespace math {

// The plane a·x + b·y + c·z + d = 0; (a, b, c) is its normal.
template <typename T>
struct Plane {
  Plane() = default;
  Plane(T a_, T b_, T c_, T d_) : a(a_), b(b_), c(c_), d(d_) {}

  T a = T(0);
  T b = T(0);
  T c = T(0);
  T d = T(0);
};

// A zero normal gives non-finite values.
template <typename T>
Plane<T> normalize(const Plane<T>& p) {
  T s = T(1) / static_cast<T>(std::sqrt(p.a * p.a + p.b * p.b + p.c * p.c));
  return Plane<T>(p.a * s, p.b * s, p.c * s, p.d * s);
}

// The plane's value at q: the signed distance when the plane is normalised.
template <typename T>
T intersect(const Plane<T>& p, const Point<3, T>& q) {
  return p.a * q[0] + p.b * q[1] + p.c * q[2] + p.d;
}

// Where the ray meets the plane; no hit when the ray runs parallel to it or
// the plane lies behind the origin.
template <typename T>
std::pair<bool, Point<3, T>> intersect(const Plane<T>& p, const Ray<3, T>& r) {
  const Point<3, T>& o = r.origin;
  const Vec<3, T>& d = r.direction;
  T den = p.a * d[0] + p.b * d[1] + p.c * d[2];
  if (den == T(0)) return {false, Point<3, T>()};
  T t = -(p.a * o[0] + p.b * o[1] + p.c * o[2] + p.d) / den;
  if (t < T(0)) return {false, Point<3, T>()};
  return {true, o + d * t};
}

}  // namespace math
}  // namespace Kx
