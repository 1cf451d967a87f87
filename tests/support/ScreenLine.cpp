/*
 * Measures pixel distances by projecting a point onto each segment of a polyline and keeping the
 * smallest result.
 */
#include "support/ScreenLine.h"

#include <algorithm>
#include <cmath>

namespace Kx {
namespace Test {

double DistanceToSegment(const ScreenPoint& p, const ScreenPoint& a, const ScreenPoint& b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double length2 = dx * dx + dy * dy;
  // The projection's place along a-b, held to [0, 1] so that past an end the distance is to that
  // end.
  const double t = length2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length2, 0.0, 1.0) : 0.0;
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

double DistanceToLine(const ScreenPoint& p, const std::vector<ScreenPoint>& line) {
  double best = HUGE_VAL;
  for (size_t i = 0; i + 1 < line.size(); ++i) best = std::min(best, DistanceToSegment(p, line[i], line[i + 1]));
  return best;
}

}  // namespace Test
}  // namespace Kx
