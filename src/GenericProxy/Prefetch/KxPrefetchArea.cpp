#include "GenericProxy/Prefetch/KxPrefetchArea.h"

#include <algorithm>
#include <cmath>

using Kx::math::LatLonHeight;
using Kx::math::QuadCoord;

namespace {

constexpr double kEarthRadius = 6371010.0;  // metres

// The whole tiles beyond the point's own tile on one side: trunc(reach -
// fraction), never negative and never more than the grid holds.
int64_t TilesBeyond(double reach, double fraction, uint32_t span) {
  const double n = std::trunc(reach - fraction);
  if (!(n > 0)) return 0;  // also NaN, from a tile of no width
  return static_cast<int64_t>(std::min(n, static_cast<double>(span)));
}

// Shrinks the two sides so that the tiles of one axis cover the grid at most once.
void FitSpan(int64_t& before, int64_t& after, uint32_t span) {
  if (before + after + 1 <= span) return;
  before = (span - 1) / 2;
  after = span - 1 - before;
}

// The point brought into the grid, so that it lies in the tile found for it.
LatLonHeight InsideTheGrid(const LatLonHeight& given) {
  LatLonHeight point = given;
  point.Wrap();
  const double south = QuadCoord::latitude(0.0, 1.0);
  const double north = QuadCoord::latitude(1.0, 1.0);
  point.SetLatitude(std::max(south, std::min(point.Latitude(), std::nextafter(north, south))));
  return point;
}

}  // namespace

KxPrefetchArea::KxPrefetchArea(const LatLonHeight& given, double radius, uint32_t level) {
  const LatLonHeight point = InsideTheGrid(given);
  const double lat = point.Latitude();
  const double lon = point.Longitude();
  m_centre = QuadCoord(lon, lat, level);
  const QuadCoord& q = m_centre;
  const double bottom = q.latitudeBottom();
  const double top = q.latitudeTop();
  const double left = q.longitudeLeft();
  const double right = q.longitudeRight();
  const double height =
      Kx::math::sphericalDistance(LatLonHeight(bottom, lon, 0), LatLonHeight(top, lon, 0)) * kEarthRadius;
  const double width =
      Kx::math::sphericalDistance(LatLonHeight(lat, left, 0), LatLonHeight(lat, right, 0)) * kEarthRadius;
  m_tileMetres = std::min(width, height);
  const double rx = radius / width;
  const double ry = radius / height;
  int64_t west = TilesBeyond(rx, (lon - left) / (right - left), q.span);
  int64_t east = TilesBeyond(rx, (right - lon) / (right - left), q.span);
  const int64_t south = std::min<int64_t>(TilesBeyond(ry, (lat - bottom) / (top - bottom), q.span), q.y);
  const int64_t north =
      std::min<int64_t>(TilesBeyond(ry, (top - lat) / (top - bottom), q.span), static_cast<int64_t>(q.span) - 1 - q.y);
  FitSpan(west, east, q.span);
  m_west = west;
  m_south = south;
  m_columns = static_cast<uint64_t>(west + east + 1);
  m_rows = static_cast<uint64_t>(south + north + 1);
}

QuadCoord KxPrefetchArea::Tile(uint64_t index) const {
  const int64_t dy = static_cast<int64_t>(index / m_columns) - m_south;
  const int64_t dx = static_cast<int64_t>(index % m_columns) - m_west;
  return m_centre.getClampedNeighbor(static_cast<int>(dy), static_cast<int>(dx));
}
