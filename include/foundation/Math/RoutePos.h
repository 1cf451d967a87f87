#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <utility>

#include "foundation/Math/LatLonHeight.h"

namespace Kx {
namespace math {

// The points of a route in driving order, shared by the positions on it.
using RoutePtr = std::shared_ptr<std::deque<LatLonHeight>>;

// The length of segment i (point i to point i + 1) in metres on a sphere of
// 6371010 m; 0 past the last segment or without a route.
double segmentLength(const RoutePtr& route, std::uint32_t i);

// The (index, t) that lies the signed distance in metres along the route from
// (index, t). A forward move stops at (last point, 0), a backward move at
// (0, 0). A distance or t that is not a number is refused with a log line and
// gives (index, t) unchanged.
std::pair<std::uint32_t, double> move(const RoutePtr& route, std::uint32_t index, double t, double meters);

// A position on a route: a segment index and a fraction t along it.
class RoutePos {
 public:
  RoutePos() = default;
  explicit RoutePos(const RoutePtr& route) : m_route(route) {}
  RoutePos(const RoutePtr& route, std::uint32_t index, double t) : m_route(route), m_index(index), m_t(t) {}

  const RoutePtr& getRoute() const { return m_route; }
  std::uint32_t getIndex() const { return m_index; }
  double getT() const { return m_t; }

  // A route of at least two points and a segment index within it.
  bool valid() const { return hasSegments() && std::size_t(m_index) + 1 < m_route->size(); }
  // The position has reached the last point (where a forward move that runs
  // past the end stops); false without a route.
  bool pastEnd() const { return hasSegments() && std::size_t(m_index) + 1 >= m_route->size(); }

  // The first and last points, for a valid position or one past the end;
  // otherwise (0, 0, 0).
  LatLonHeight getBegin() const { return hasSegments() ? m_route->front() : LatLonHeight(); }
  LatLonHeight getEnd() const { return hasSegments() ? m_route->back() : LatLonHeight(); }

  // The end point once past the end; (0, 0, 0) without a usable route.
  LatLonHeight getLatLon() const;
  // The heading of the last segment once past the end; 0 without a usable route.
  double getHeading() const;

 private:
  bool hasSegments() const { return m_route && m_route->size() >= 2; }

  RoutePtr m_route;
  std::uint32_t m_index = 0;
  double m_t = 0.0;
};

// The position the distance further on; a position that is not valid or is
// past the end comes back unchanged.
RoutePos operator+(const RoutePos& pos, double meters);
RoutePos operator-(const RoutePos& pos, double meters);

}  // namespace math
}  // namespace Kx
