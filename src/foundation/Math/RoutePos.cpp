/*
 * Moves a position, a segment index plus a fraction t of that segment, along a route by a distance
 * in metres, and reads its coordinates and heading. Both operators go through move, which walks
 * segment by segment using segmentLength. The route itself is only read.
 */
#include "foundation/Math/RoutePos.h"

#include <algorithm>
#include <cmath>

#include "foundation/Log.h"

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("KxMapRoutePos");

namespace Kx {
namespace math {

namespace {
constexpr double kEarthRadius = 6371010.0;
constexpr double kEpsilon = 2.220446049250313e-16;
}  // namespace

double segmentLength(const RoutePtr& route, std::uint32_t i) {
  if (!route || std::size_t(i) + 1 >= route->size()) return 0.0;
  return sphericalDistance((*route)[i], (*route)[i + 1]) * kEarthRadius;
}

std::pair<std::uint32_t, double> move(const RoutePtr& route, std::uint32_t index, double t, double meters) {
  // A NaN would fail the loop tests below and reset t to 0, so the position is handed back as it
  // came.
  if (std::isnan(meters) || std::isnan(t)) {
    KX_LOG(s_topic, Kx::Foundation::LogLevel_Warning)
        << "Route position not moved: distance " << meters << ", t " << t;
    return {index, t};
  }
  const std::size_t n = route ? route->size() : 0;
  auto beforeLast = [n](std::uint32_t i) { return std::size_t(i) + 1 < n; };
  double c = segmentLength(route, index);
  double newT;
  if (meters >= 0.0) {
    // r is what remains of the segment. From index 0, t 0.5, with segments of 100 and 50, moving
    // 70 uses up 50, and the other 20 give index 1, t 0.4.
    double r = (1.0 - t) * c;
    while (beforeLast(index) && r < meters) {
      meters -= r;
      ++index;
      c = segmentLength(route, index);
      r = c;
    }
    // At the last point, or in a segment of no length, t is 0, which also avoids dividing by zero.
    newT = (beforeLast(index) && c > kEpsilon) ? 1.0 - (r - meters) / c : 0.0;
  } else {
    // Here r is the way back to the segment's start; running out at index 0 leaves t at 0.
    double r = t * c;
    while (index > 0 && r < -meters) {
      meters += r;
      --index;
      c = segmentLength(route, index);
      r = c;
    }
    newT = (c > kEpsilon && r > -meters) ? (r + meters) / c : 0.0;
  }
  // Rounding and segments of non-finite length must not carry t out of the
  // segment.
  if (!(newT >= 0.0)) newT = 0.0;
  if (newT > 1.0) newT = 1.0;
  return {index, newT};
}

LatLonHeight RoutePos::getLatLon() const {
  if (pastEnd()) return getEnd();
  if (!valid()) return LatLonHeight();
  return slerp((*m_route)[m_index], (*m_route)[m_index + 1], m_t);
}

double RoutePos::getHeading() const {
  if (pastEnd()) {
    const std::size_t n = m_route->size();
    return getMercatorHeading((*m_route)[n - 2], (*m_route)[n - 1]);
  }
  if (!valid()) return 0.0;
  return getMercatorHeading((*m_route)[m_index], (*m_route)[m_index + 1]);
}

RoutePos operator+(const RoutePos& pos, double meters) {
  // A position past the end stays there, even when meters is negative.
  if (!pos.valid() || pos.pastEnd()) return pos;
  const auto moved = move(pos.getRoute(), pos.getIndex(), pos.getT(), meters);
  return RoutePos(pos.getRoute(), moved.first, moved.second);
}

RoutePos operator-(const RoutePos& pos, double meters) { return pos + -meters; }

}  // namespace math
}  // namespace Kx
