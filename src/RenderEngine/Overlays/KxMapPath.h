#pragma once
// A polyline for camera flights: its points in order, the straight length of
// each segment and their sum, and control points for the segments that curve.
// Consecutive points differ: an exact repeat of the last point is not stored.
// Each point is stored beside the one before it, so a path across the 180th
// meridian runs on into the next copy of the world (x beyond the grid).
#include <deque>
#include <vector>

#include "foundation/Math/Edge.h"
#include "foundation/Math/Point.h"

class KxMapPath {
 public:
  KxMapPath() = default;

  void Add(const Kx::math::Point3<double>& p);
  // A path of exactly two points gets one list of two control points, a
  // third and two thirds of the way along; any other path is left as it is.
  void CalculateControlPoints();

  const Kx::math::Edge<double>& Edge() const { return m_edge; }
  const std::deque<double>& Lengths() const { return m_lengths; }
  double TotalLength() const { return m_totalLength; }
  // One list per segment that has them, from the first segment on.
  const std::deque<std::vector<Kx::math::Point3<double>>>& ControlPoints() const { return m_controlPoints; }

 private:
  Kx::math::Edge<double> m_edge;
  std::deque<double> m_lengths;
  double m_totalLength = 0.0;
  std::deque<std::vector<Kx::math::Point3<double>>> m_controlPoints;
};
