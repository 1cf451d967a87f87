#pragma once
#include <cassert>

#include "foundation/Math/Matrix.h"
#include "foundation/Math/OrientedBoundingRect.h"
#include "foundation/Math/Point.h"
#include "foundation/Math/Vec.h"

namespace Kx {
namespace math {

// A box spanning centre ± axis 0 ± axis 1 ± axis 2. The half-axes need not
// be orthogonal or right-handed; nothing normalises them.
template <typename T>
struct OrientedBoundingBox {
  OrientedBoundingBox() = default;
  // The axis-aligned box of two corners; the half-axes keep the sign of
  // q - p.
  OrientedBoundingBox(const Point<3, T>& p, const Point<3, T>& q) : center(midpoint(p, q)) {
    const Vec<3, T> half = (q - p) * T(0.5);
    axis[0] = Vec<3, T>(half[0], T(0), T(0));
    axis[1] = Vec<3, T>(T(0), half[1], T(0));
    axis[2] = Vec<3, T>(T(0), T(0), half[2]);
  }
  OrientedBoundingBox(const Point<3, T>& centre, const Vec<3, T>& a0, const Vec<3, T>& a1,
                      const Vec<3, T>& a2)
      : center(centre), axis{a0, a1, a2} {}

  // Bit k of i set takes + axis k, clear takes - axis k.
  Point<3, T> corner(int i) const {
    assert((i>=0) && (i<8));
    Point<3, T> c = center;
    for (int k = 0; k < 3; ++k) {
      if ((i >> k) & 1)
        c += axis[k];
      else
        c -= axis[k];
    }
    return c;
  }

  // The face across axis i on its upper side (outward z >= 0); cross(u, v)
  // points out of the box when the axes are right-handed.
  OrientedBoundingRect<T> face(int i) const {
    assert((i>=0) && (i<3));
    const int j = (i + 1) % 3;
    const int k = (i + 2) % 3;
    if (axis[i][2] > T(0)) return OrientedBoundingRect<T>(center + axis[i], axis[j], axis[k]);
    return OrientedBoundingRect<T>(center - axis[i], -axis[k], -axis[j]);
  }

  Point<3, T> center;
  Vec<3, T> axis[3];
};

// The centre carried as a point (with the divide by w); each half-axis is the
// difference of its carried end and the new centre.
template <typename T>
OrientedBoundingBox<T> transform(const Matrix<T>& m, const OrientedBoundingBox<T>& b) {
  const Point<3, T> c = transform(m, b.center);
  return OrientedBoundingBox<T>(c, transform(m, b.center + b.axis[0]) - c,
                                transform(m, b.center + b.axis[1]) - c,
                                transform(m, b.center + b.axis[2]) - c);
}

// True when a corner of b lies strictly behind the plane through p with
// normal n. A zero normal never finds one.
template <typename T>
bool collide(const OrientedBoundingBox<T>& b, const Point<3, T>& p, const Vec<3, T>& n) {
  for (int i = 0; i < 8; ++i)
    if (dot(b.corner(i) - p, n) < T(0)) return true;
  return false;
}

// Overlap of two boxes: a bounding-sphere reject, then the faces of each box
// that look towards the other as candidate separating planes. Boxes apart
// only along a cross product of edge directions are reported as colliding.
template <typename T>
bool collide(const OrientedBoundingBox<T>& a, const OrientedBoundingBox<T>& b) {
  const T ra = magnitude(a.axis[0] + a.axis[1] + a.axis[2]);
  const T rb = magnitude(b.axis[0] + b.axis[1] + b.axis[2]);
  const Vec<3, T> d = b.center - a.center;
  if (magnitude(d) > ra + rb) return false;

  // Whether `other` reaches behind every face of `box` that looks along `towards`.
  auto reachesFaces = [](const OrientedBoundingBox<T>& box, const OrientedBoundingBox<T>& other,
                         const Vec<3, T>& towards) {
    for (const Vec<3, T>& axis : box.axis) {
      const Vec<3, T> n = dot(axis, towards) > T(0) ? axis : -axis;
      if (!collide(other, box.center + n, n)) return false;
    }
    return true;
  };
  return reachesFaces(a, b, d) && reachesFaces(b, a, -d);
}

}  // namespace math
}  // namespace Kx
