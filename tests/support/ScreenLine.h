#pragma once
// Points and polylines on a picture, in pixels from its top-left corner, and
// how far a pixel lies from them: where a scene's line is drawn against
// where the view puts its points.
#include <vector>

namespace Kx {
namespace Test {

struct ScreenPoint {
  double x;
  double y;  // from the top
};

// The distance from p to the segment a-b (to a where they coincide).
double DistanceToSegment(const ScreenPoint& p, const ScreenPoint& a, const ScreenPoint& b);
// The distance from p to the nearest segment of the line; infinite for a
// line of fewer than two points.
double DistanceToLine(const ScreenPoint& p, const std::vector<ScreenPoint>& line);

}  // namespace Test
}  // namespace Kx
