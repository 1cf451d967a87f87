#pragma once
#include <cassert>
#include <cmath>

namespace Kx {
namespace math {

// x wrapped into [min, max). Just below min, u - floor(u) rounds up to a
// whole span: that is min. Not a number stays one.
template <typename T>
T wrap(T x, T min, T max) {
  assert(max>min);
  T span = max - min;
  T u = (x - min) / span;
  const T w = min + (u - std::floor(u)) * span;
  return w >= max ? min : w;
}

// An angle in degrees wrapped into [-180, 180): 180 gives -180.
inline double wrapDeg(double x) { return wrap(x, -180.0, 180.0); }

// The angle at t between a and b along the shorter arc, in degrees. At a
// difference of exactly 180 the path runs downwards from a when a < b.
template <typename T>
T lerpDeg(T a, T b, T t) {
  T d = wrapDeg(a);
  T e = wrapDeg(b);
  if (d < e) {
    if (e - d < T(180)) return d + (e - d) * t;
    e -= T(360);
  } else {
    if (d - e < T(180)) return d + (e - d) * t;
    e += T(360);
  }
  return wrapDeg(d + (e - d) * t);
}

}  // namespace math
}  // namespace Kx
