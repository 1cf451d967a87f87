#include "RenderEngine/Camera/KxMapWorldCopies.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/Math/GlobalGrid.h"

namespace {

// More copies than a view of the accepted zooms sees side by side: a
// degenerate frustum does not run the search away.
constexpr int kMostCopiesEachSide = 64;

Kx::math::BoundingBox<double> MovedEast(Kx::math::BoundingBox<double> box, int worlds) {
  box.center[0] += worlds * Kx::math::grid::Size;
  return box;
}

}  // namespace

KxMapWorldCopies::KxMapWorldCopies(const Kx::math::FrustumVisibilityTest<double>& frustum, double originX)
    : m_frustum(frustum), m_originX(originX) {}

std::pair<int, int> KxMapWorldCopies::Of(const Kx::math::BoundingBox<double>& box) const {
  if (const std::optional<std::pair<int, int>> meeting = Meeting(box)) return *meeting;
  const int nearest = static_cast<int>(std::lround((m_originX - box.center[0]) / Kx::math::grid::Size));
  return {nearest, nearest};
}

bool KxMapWorldCopies::Sees(const Kx::math::BoundingBox<double>& box) const { return Meeting(box).has_value(); }

std::optional<std::pair<int, int>> KxMapWorldCopies::Meeting(const Kx::math::BoundingBox<double>& box) const {
  const double size = Kx::math::grid::Size;
  const int nearest = static_cast<int>(std::lround((m_originX - box.center[0]) / size));
  // Each clip plane passes the box moved east by t when a corner lies on
  // its inner side: n.x t + (the largest corner value) > 0, a half-line of
  // t. The six meet in one interval, which bounds the copies to test.
  double low = -std::numeric_limits<double>::infinity();
  double high = std::numeric_limits<double>::infinity();
  for (int i = 0; i < 6; ++i) {
    const Kx::math::Plane<double>& plane = m_frustum.plane(i);
    double largest = -std::numeric_limits<double>::infinity();
    for (int c = 0; c < 8; ++c) largest = std::max(largest, Kx::math::intersect(plane, box.corner(c)));
    if (plane.a > 0) {
      low = std::max(low, -largest / plane.a);
    } else if (plane.a < 0) {
      high = std::min(high, -largest / plane.a);
    } else if (!(largest > 0)) {
      high = low;  // no shift along x brings the box inside this plane
    }
  }
  if (low < high) {
    // A world width of slack on each side; the frustum test settles them.
    int first = static_cast<int>(std::max(std::floor(low / size), double(nearest - kMostCopiesEachSide)));
    int last = static_cast<int>(std::min(std::ceil(high / size), double(nearest + kMostCopiesEachSide)));
    while (first <= last && !m_frustum(MovedEast(box, first))) ++first;
    while (last > first && !m_frustum(MovedEast(box, last))) --last;
    if (first <= last) return std::make_pair(first, last);
  }
  return std::nullopt;
}
