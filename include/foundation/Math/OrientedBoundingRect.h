#pragma once
#include "foundation/Math/Matrix.h"
#include "foundation/Math/Point.h"
#include "foundation/Math/Vec.h"

namespace Kx {
namespace math {

// A flat rectangle in 3D spanning centre ± u ± v. The half-axes need not be
// orthogonal; nothing normalises them.
template <typename T>
struct OrientedBoundingRect {
  OrientedBoundingRect() = default;
  // The rectangle of two corners in x and y; their z difference only moves
  // the centre.
  OrientedBoundingRect(const Point<3, T>& p, const Point<3, T>& q)
      : center(midpoint(p, q)),
        u((q[0] - p[0]) * T(0.5), T(0), T(0)),
        v(T(0), (q[1] - p[1]) * T(0.5), T(0)) {}
  OrientedBoundingRect(const Point<3, T>& centre, const Vec<3, T>& u_, const Vec<3, T>& v_)
      : center(centre), u(u_), v(v_) {}

  Point<3, T> center;
  Vec<3, T> u;
  Vec<3, T> v;
};

// The centre and the ends of both half-axes carried as points (with the
// divide by w); the new half-axes are the differences.
template <typename T>
OrientedBoundingRect<T> transform(const Matrix<T>& m, const OrientedBoundingRect<T>& r) {
  const Point<3, T> c = transform(m, r.center);
  return OrientedBoundingRect<T>(c, transform(m, r.center + r.u) - c, transform(m, r.center + r.v) - c);
}

// p in the rectangle's own frame (x and y only): the rectangle covers -1..1
// on both axes. A zero half-axis divides by zero.
template <typename T>
Point<2, T> transform(const OrientedBoundingRect<T>& r, const Point<2, T>& p) {
  const Vec<2, T> u = noZ(r.u);
  const Vec<2, T> v = noZ(r.v);
  const Vec<2, T> d = p - noZ(r.center);
  const T invL = T(1) / magnitude(u);
  const T invM = T(1) / magnitude(v);
  return Point<2, T>(dot(u * invL, d) * invL, dot(v * invM, d) * invM);
}

template <typename T>
OrientedBoundingRect<T> operator*(const OrientedBoundingRect<T>& r, typename detail::Same<T>::type s) {
  return OrientedBoundingRect<T>(r.center, r.u * s, r.v * s);
}

}  // namespace math
}  // namespace Kx
