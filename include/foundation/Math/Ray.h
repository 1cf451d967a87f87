#pragma once
#include "foundation/Math/Point.h"
#include "foundation/Math/Vec.h"

namespace Kx {
namespace math {

// An origin and a direction; the direction is kept as given, not normalised.
template <int I, typename T>
struct Ray {
  Ray() = default;
  Ray(const Point<I, T>& o, const Vec<I, T>& d) : origin(o), direction(d) {}

  Point<I, T> origin;
  Vec<I, T> direction;
};

// The crossing point of the two rays taken as whole lines (the parameter may
// be negative). Parallel rays divide by zero and give a non-finite point.
template <typename T>
Point<2, T> intersect(const Ray<2, T>& r1, const Ray<2, T>& r2) {
  const Point<2, T>& o1 = r1.origin;
  const Point<2, T>& o2 = r2.origin;
  const Vec<2, T>& d1 = r1.direction;
  const Vec<2, T>& d2 = r2.direction;
  T num = (o1[1] - o2[1]) * d2[0] - (o1[0] - o2[0]) * d2[1];
  T den = d2[1] * d1[0] - d2[0] * d1[1];
  return o1 + d1 * (num / den);
}

}  // namespace math
}  // namespace Kx
