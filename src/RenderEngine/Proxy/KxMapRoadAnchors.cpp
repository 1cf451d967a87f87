/*
 * Reduces a road's polyline to three candidate label points, kept relative to the tile origin, and
 * picks one per vehicle position.
 */
#include "RenderEngine/Proxy/KxMapRoadAnchors.h"

#include "foundation/Math/GlobalGrid.h"
#include "foundation/Math/poly.h"

using Kx::math::Point3d;

KxMapRoadAnchors::KxMapRoadAnchors(const std::deque<Kx::math::Point<3, double> >& points, const Point3d& origin)
    : m_origin(origin) {
  if (points.empty()) return;
  m_first = points.front();
  m_last = points.back();
  // Half the length, not the middle entry: for points at 0, 1 and 10 on a line it is 5, not 1.
  m_middle = Kx::math::findPointAlongLinearSpline(Kx::math::linearSplineLength(points) * 0.5, points);
}

Point3d KxMapRoadAnchors::At(const std::optional<Point3d>& vehicle) const {
  Point3d relative = m_middle;
  if (vehicle) {
    const Point3d toVehicle = Kx::math::toPoint(Kx::math::globalShortDelta(m_origin, *vehicle));
    relative = Kx::math::magnitude(m_first - toVehicle) < Kx::math::magnitude(m_last - toVehicle) ? m_first : m_last;
  }
  return relative + Kx::math::toVec(m_origin);
}
