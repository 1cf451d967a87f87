#pragma once
#include "foundation/Math/KxMapRoutePoint.h"
#include "foundation/Math/Point.h"

namespace Kx {
namespace math {

// A route point between a and b: the position in double, the index as
// a.index + (b.index - a.index)·t with the difference taken in float.
template <>
inline KxMapRoutePoint lerp<KxMapRoutePoint>(const KxMapRoutePoint& a, const KxMapRoutePoint& b, double t) {
  const Point<3, double>& pa = a;
  const Point<3, double>& pb = b;
  const float indexStep = b.index - a.index;
  return KxMapRoutePoint(pa + (pb - pa) * t, static_cast<float>(a.index + indexStep * t));
}

}  // namespace math
}  // namespace Kx
