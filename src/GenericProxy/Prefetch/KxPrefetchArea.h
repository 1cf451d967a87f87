#pragma once
// The tiles of one quad level that a prefetch around a point names: the
// point's own tile and the whole tiles further out on each side that the
// radius reaches. Their number is known before any is asked for, so that a
// prefetch can refuse an area as a whole.
#include <cstdint>

#include "foundation/Math/LatLonHeight.h"
#include "foundation/Math/QuadCoord.h"

class KxPrefetchArea {
 public:
  // The point must be finite, the radius finite and not negative, and the
  // level one that has tile ids. A point outside the grid is brought into it
  // (longitude wrapped, latitude clamped). Rows end at the grid's top and
  // bottom, as there is nothing beyond a pole; columns wrap at the date line
  // and cover the grid at most once.
  KxPrefetchArea(const Kx::math::LatLonHeight& point, double radius, uint32_t level);

  uint64_t Count() const { return m_rows * m_columns; }
  // Tile `index` (below Count()): rows from south to north, and columns from
  // west to east within a row.
  Kx::math::QuadCoord Tile(uint64_t index) const;
  // The shorter side of the point's tile, in metres.
  double TileMetres() const { return m_tileMetres; }

 private:
  Kx::math::QuadCoord m_centre;
  int64_t m_west = 0;   // columns west of the centre
  int64_t m_south = 0;  // rows south of the centre
  uint64_t m_rows = 1;
  uint64_t m_columns = 1;
  double m_tileMetres = 0;
};
