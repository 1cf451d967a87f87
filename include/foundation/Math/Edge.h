#pragma once
#include <cstddef>
#include <deque>
#include <iterator>
#include <utility>

#include "foundation/Math/Point.h"

namespace Kx {
namespace math {

// A polyline: points in order along the line.
template <typename T>
class Edge {
 public:
  using Points = std::deque<Point<3, T>>;
  using const_iterator = typename Points::const_iterator;
  // The start and end positions of one segment.
  using SegmentPositions = std::pair<const_iterator, const_iterator>;

  Edge() = default;

  // The first segment; both positions are the first point of an empty edge.
  SegmentPositions begin() const {
    const_iterator first = m_points.begin();
    return {first, m_points.empty() ? first : std::next(first)};
  }
  const_iterator pointsEnd() const { return m_points.end(); }

  void push_back(const Point<3, T>& p) { m_points.push_back(p); }

  const Points& points() const { return m_points; }
  std::size_t size() const { return m_points.size(); }

 private:
  Points m_points;
};

}  // namespace math
}  // namespace Kx
