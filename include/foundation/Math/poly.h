#pragma once
#include <cassert>
#include <cstddef>
#include <deque>
#include <utility>

#include "foundation/Math/Point.h"
#include "foundation/Math/Vec.h"

namespace Kx {
namespace math {

// The length of a polyline (all components); 0 for fewer than two points.
template <int I, typename T>
T linearSplineLength(const std::deque<Point<I, T>>& pts) {
  T length = T(0);
  for (std::size_t i = 1; i < pts.size(); ++i) length += magnitude(pts[i] - pts[i - 1]);
  return length;
}

namespace detail {
// The segment (index of its end point, its start and end distance) on which
// the distance d falls; needs at least two points. A boundary belongs to the
// earlier segment; d before the start or past the end stays on the first or
// last segment.
struct SplineSegment {
  std::size_t end;
  double startDistance;
  double endDistance;
};

template <typename P>
SplineSegment findSegmentAlongLinearSpline(double d, const std::deque<P>& pts) {
  SplineSegment s{1, 0.0, static_cast<double>(magnitude(pts[1] - pts[0]))};
  while (d > s.endDistance && s.end + 1 < pts.size()) {
    s.startDistance = s.endDistance;
    ++s.end;
    s.endDistance += magnitude(pts[s.end] - pts[s.end - 1]);
  }
  return s;
}
}  // namespace detail

// The point at distance d along the polyline, extending the first segment
// backwards for d < 0 and the last one forwards past the end. No points give
// the origin, one point gives that point. A zero-length segment reached by
// the walk gives non-finite coordinates.
template <typename P>
P findPointAlongLinearSpline(double d, const std::deque<P>& pts) {
  if (pts.empty()) return P();
  if (pts.size() == 1) return pts[0];
  const detail::SplineSegment s = detail::findSegmentAlongLinearSpline(d, pts);
  const P& a = pts[s.end - 1];
  const P& b = pts[s.end];
  const double t = (d - s.startDistance) / (s.endDistance - s.startDistance);
  return a + (b - a) * t;
}

// The vector (not normalised) of the segment at distance d, found as above;
// the zero vector for fewer than two points.
template <int I, typename T>
Vec<I, T> findTanAtPointAlongLinearSpline(double d, const std::deque<Point<I, T>>& pts) {
  if (pts.size() < 2) return Vec<I, T>();
  const detail::SplineSegment s = detail::findSegmentAlongLinearSpline(d, pts);
  return pts[s.end] - pts[s.end - 1];
}

// The component-wise minimum and maximum corners of every point. An empty
// deque is a violated precondition (both corners are then the origin).
template <typename T>
std::pair<Point<3, T>, Point<3, T>> FindBounds(const std::deque<Point<3, T>>& pts) {
  if (pts.empty()) {
    assert(false);
    return {Point<3, T>(), Point<3, T>()};
  }
  std::pair<Point<3, T>, Point<3, T>> bounds(pts.front(), pts.front());
  for (const Point<3, T>& p : pts) {
    for (int i = 0; i < 3; ++i) {
      if (p[i] < bounds.first[i]) bounds.first[i] = p[i];
      if (p[i] > bounds.second[i]) bounds.second[i] = p[i];
    }
  }
  return bounds;
}

}  // namespace math
}  // namespace Kx
