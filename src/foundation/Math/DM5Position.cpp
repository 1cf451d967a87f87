#include "foundation/Math/DM5Position.h"

#include <cmath>

#include "foundation/Math/GlobalGrid.h"

namespace Kx {
namespace math {

DM5Position::DM5Position(const LatLonHeight& llh)
    : m_p(latLonToGlobalNoWrap(llh.Latitude(), llh.Longitude(), llh.HeightMeters())) {}

LatLonHeight DM5Position::toLatLonHeight(const DM5Position& p) {
  // Truncated in double rather than through a 32-bit integer: the same whole
  // values for every position on the grid, and a defined result (NaN, or
  // beyond the grid) for values no integer holds. Adding 0 turns -0 into 0.
  const double x = std::trunc(p.X()) + 0.0;
  const double y = std::trunc(p.Y()) + 0.0;
  const double elevation = std::trunc(p.ElevationMeters()) + 0.0;
  const Point<3, double> g(x, y, elevation);
  return LatLonHeight(globalToLat(g), globalToLon(g), elevation);
}

}  // namespace math
}  // namespace Kx
