#pragma once
#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <utility>

#include "foundation/Math/GlobalGrid.h"
#include "foundation/Math/Point.h"
#include "foundation/Math/Vec.h"

// Cutting polylines into runs that turn gently enough to be joined with
// mitred corners. Templates over the point type: Point<3, double> and route
// points, whose whole value (index included) is copied into the results;
// points compare by x, y and z only.
namespace Kx {
namespace triangulator {

template <typename P>
struct TriangulatorType {
  // Each entry holds a point and the unit direction to the next entry's
  // point; the zero vector where the next point lies at the same place and
  // on the last entry.
  using Edge = std::deque<std::pair<P, Kx::math::Vec<3, double>>>;
  using Edges = std::deque<Edge>;
};

namespace detail {
constexpr double kRadToDeg = 57.29577951308232;

template <typename P>
Kx::math::Vec<3, double> Direction(const P& from, const P& to) {
  return Kx::math::normalize(Kx::math::Point<3, double>(to) - Kx::math::Point<3, double>(from));
}

template <typename P>
bool SamePlace(const P& a, const P& b) {
  return !(Kx::math::Point<3, double>(a) != Kx::math::Point<3, double>(b));
}
}  // namespace detail

// Annotates the polyline with the direction of each step and never cuts it.
template <typename P>
std::shared_ptr<typename TriangulatorType<P>::Edge> toSegments(const std::deque<P>& points) {
  auto edge = std::make_shared<typename TriangulatorType<P>::Edge>();
  for (const P& p : points) {
    if (!edge->empty() && !detail::SamePlace(edge->back().first, p))
      edge->back().second = detail::Direction(edge->back().first, p);
    edge->emplace_back(p, Kx::math::Vec<3, double>());
  }
  return edge;
}

namespace detail {

// The cut of toSegmentsWithBreak into runs the caller keeps: `newRun()`
// hands out the next empty run (an Edge that stays in place while later
// runs are made).
template <typename P, typename NewRun>
void CutWithBreak(const std::deque<P>& points, double breakAngle, NewRun newRun) {
  using Edge = typename TriangulatorType<P>::Edge;
  const double c = std::cos(breakAngle * Kx::math::grid::DegToRad);
  if (points.empty()) return;
  Edge* current = &newRun();
  for (const P& p : points) {
    const std::size_t n = current->size();
    if (n > 0) {
      const P b = current->back().first;
      if (!SamePlace(b, p)) {
        const Kx::math::Vec<3, double> d = Direction(b, p);
        if (n > 1) {
          const double s = std::clamp(Kx::math::dot(d, (*current)[n - 2].second), -1.0, 1.0);
          if (s < c) {
            current = &newRun();
            current->emplace_back(b, Kx::math::Vec<3, double>());
          }
        }
        current->back().second = d;
      }
    }
    current->emplace_back(p, Kx::math::Vec<3, double>());
  }
}

}  // namespace detail

// Annotates the polyline and starts a new run wherever it turns by more than
// breakAngle degrees; consecutive runs share their joint point. The test reads
// the direction stored before the last entry, so after a repeated point (zero
// direction) the run breaks whenever the angle's cosine is positive.
template <typename P>
std::shared_ptr<typename TriangulatorType<P>::Edges> toSegmentsWithBreak(const std::deque<P>& points,
                                                                         double breakAngle) {
  auto edges = std::make_shared<typename TriangulatorType<P>::Edges>();
  detail::CutWithBreak(points, breakAngle,
                       [&]() -> typename TriangulatorType<P>::Edge& { return edges->emplace_back(); });
  return edges;
}

// Cuts the polyline into plain point lists where it turns by more than
// maxAngle degrees. Repeated points are kept and never cause a cut.
template <typename P>
std::shared_ptr<std::deque<std::deque<P>>> breakEdge(const std::deque<P>& points, double maxAngle) {
  auto pieces = std::make_shared<std::deque<std::deque<P>>>();
  if (points.size() < 2) return pieces;
  pieces->push_back(std::deque<P>{points[0], points[1]});
  Kx::math::Vec<3, double> e = detail::Direction(points[0], points[1]);
  for (std::size_t i = 2; i < points.size(); ++i) {
    const P& a = points[i - 1];
    const P& b = points[i];
    const Kx::math::Vec<3, double> d = detail::Direction(a, b);
    const double s = std::clamp(Kx::math::dot(d, e), -1.0, 1.0);
    const double angle = std::fabs(std::acos(s) * detail::kRadToDeg);
    if (angle > maxAngle) pieces->push_back(std::deque<P>{a});
    pieces->back().push_back(b);
    e = d;
  }
  return pieces;
}

}  // namespace triangulator
}  // namespace Kx
