#include "support/TilePoint.h"

#include "foundation/Math/GlobalGrid.h"

namespace Kx {
namespace Test {

Tools::MapMessageWriter::GeoPoint TilePoint(unsigned level, unsigned row, unsigned column, double fx, double fy) {
  // The tile's square in the global grid, y growing northwards.
  const double side = math::grid::Size / double(1u << level);
  const double west = column * side;
  const double south = (double((1u << level) - row) - 1.0) * side;
  const math::Point3<double> p(west + fx * side, south + fy * side, 0);
  return {math::globalToLat(p), math::globalToLon(p)};
}

}  // namespace Test
}  // namespace Kx
