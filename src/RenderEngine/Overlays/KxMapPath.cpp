/*
 * Collects a polyline point by point, measuring each segment as its end point arrives, and derives
 * curve control points for a path of two points once they have been added.
 */
#include "RenderEngine/Overlays/KxMapPath.h"

#include <cmath>

#include "foundation/Math/GlobalGrid.h"

void KxMapPath::Add(const Kx::math::Point3<double>& given) {
  Kx::math::Point3<double> p = given;
  if (m_edge.size() > 0) {
    const Kx::math::Point3<double>& last = m_edge.points().back();
    // Beside the last point: across the 180th meridian the path goes the
    // short way, into the next copy of the world.
    p[0] = Kx::math::globalNearestX(p[0], last[0]);
    // Compared after the shift, and before anything is stored, so there is one length fewer than
    // there are points.
    if (last[0] == p[0] && last[1] == p[1] && last[2] == p[2]) return;
    const double dx = p[0] - last[0], dy = p[1] - last[1], dz = p[2] - last[2];
    const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
    m_totalLength += d;
    m_lengths.push_back(d);
  }
  m_edge.push_back(p);
}

void KxMapPath::CalculateControlPoints() {
  if (m_edge.size() != 2) return;
  const Kx::math::Point3<double>& p0 = m_edge.points()[0];
  const Kx::math::Point3<double>& p1 = m_edge.points()[1];
  const auto mix = [&](double a, double b) {
    return Kx::math::Point3<double>(a * p0[0] + b * p1[0], a * p0[1] + b * p1[1], a * p0[2] + b * p1[2]);
  };
  // Between x = 0 and x = 3 the control points lie at about 1 and 2.
  m_controlPoints.push_back({mix(0.666666, 0.333333), mix(0.333333, 0.666666)});
}
