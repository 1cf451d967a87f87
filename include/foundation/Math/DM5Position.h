#pragma once
#include "foundation/Math/LatLonHeight.h"
#include "foundation/Math/Point.h"

namespace Kx {
namespace math {

// The common position of scene objects: a global grid point (x, y in grid
// units) with an elevation in metres. Made only from a value.
class DM5Position {
 public:
  DM5Position(const Point<3, double>& p) : m_p(p) {}
  DM5Position(double x, double y, double elevationMeters) : m_p(x, y, elevationMeters) {}
  DM5Position(const Point<2, double>& p) : m_p(p[0], p[1], 0.0) {}
  // Through latLonToGlobalNoWrap: the longitude is not wrapped.
  DM5Position(const LatLonHeight& llh);

  double X() const { return m_p[0]; }
  double Y() const { return m_p[1]; }
  double ElevationMeters() const { return m_p[2]; }
  void SetX(double v) { m_p[0] = v; }
  void SetY(double v) { m_p[1] = v; }
  void SetElevationMeters(double v) { m_p[2] = v; }

  const Point<3, double>& Raw() const { return m_p; }

  // Quantised to whole grid units and whole metres, truncating towards zero.
  static LatLonHeight toLatLonHeight(const DM5Position& p);

 private:
  Point<3, double> m_p;
};

}  // namespace math
}  // namespace Kx
