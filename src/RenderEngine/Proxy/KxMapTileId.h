#pragma once
// The value identity of one map tile: its square of the global grid and the
// base tile size (pixels a side) that ties quad levels to zoom numbers.
// zoom = maximum zoom - level, the maximum zoom being 25 - log2(base size),
// so zoom 0 is the most detailed level. Its text form ("TILE256:x:y:zoom")
// names the tile in every log line.
#include <cstdint>
#include <iosfwd>
#include <optional>

#include "foundation/Math/BoundingBox.h"
#include "foundation/Math/Point.h"
#include "foundation/Math/QuadCoord.h"

class KxMapTileId {
 public:
  // Any level; the cached corner is all ones above level 25.
  KxMapTileId(const Kx::math::QuadCoord& qc, uint32_t baseTileSize);
  // The tile of that zoom holding the global point; zoom must not exceed
  // GetMaxZoom(baseTileSize).
  KxMapTileId(uint32_t globalX, uint32_t globalY, uint32_t zoom, uint32_t baseTileSize);

  // floor(log2 a), 0 for 0 and 1.
  static uint32_t ignoredBits(uint32_t a);
  static int GetMaxZoom(uint32_t baseTileSize);
  // Empty for a level deeper than the maximum zoom.
  static std::optional<uint32_t> LevelToZoom(uint32_t level, uint32_t baseTileSize);
  // The side in global units of a tile at that zoom.
  static uint32_t TileSize(uint32_t zoom, uint32_t baseTileSize);
  // Level 0 for a zoom above the maximum zoom.
  static Kx::math::QuadCoord globalToQuadCoord(uint32_t globalX, uint32_t globalY, uint32_t zoom,
                                               uint32_t baseTileSize);
  // Longitude wraps; coordinates outside the grid saturate to its edges.
  static Kx::math::QuadCoord latLonToQuadCoord(double latitude, double longitude, uint32_t zoom,
                                               uint32_t baseTileSize);
  static KxMapTileId pointToTileID(const Kx::math::Point3<double>& global, uint32_t zoom, uint32_t baseTileSize);
  // The south-west corner, height 0.
  static Kx::math::Point3<double> tileIdToPoint(const KxMapTileId& id);
  // b's column (row) minus a's; both of one level and base size.
  static int32_t DifferenceX(const KxMapTileId& a, const KxMapTileId& b);
  static int32_t DifferenceY(const KxMapTileId& a, const KxMapTileId& b);

  const Kx::math::QuadCoord& GetQuadCoord() const { return m_qc; }
  uint32_t GetLevel() const { return m_qc.level; }
  std::optional<uint32_t> GetZoom() const { return LevelToZoom(m_qc.level, m_baseTileSize); }
  // The south-west corner in global units; 0 above level 25.
  uint32_t GlobalX() const;
  uint32_t GlobalY() const;
  uint32_t IndexX() const { return m_qc.x; }
  // The row counted from the north edge, as tile URLs address it.
  uint32_t IndexY() const { return m_qc.span - m_qc.y - 1; }
  // The side in global units; 0 above level 25.
  uint32_t TileSize() const;
  uint32_t TileSize(uint32_t zoom) const { return TileSize(zoom, m_baseTileSize); }
  uint32_t BaseTileSize() const { return m_baseTileSize; }
  Kx::math::BoundingBox<double> GetBounds() const;
  Kx::math::BoundingBox<double> GetVolumetricBounds(float bottom, float top) const;
  // Clamped at the grid's edges: no wrap at the date line or the poles.
  KxMapTileId Neighbor(int dx, int dy) const;

  // Level and corner; the base size takes no part.
  bool operator==(const KxMapTileId& o) const {
    return m_qc.level == o.m_qc.level && m_globalX == o.m_globalX && m_globalY == o.m_globalY;
  }
  bool operator!=(const KxMapTileId& o) const { return !(*this == o); }
  // Level, then corner x, then corner y (not QuadCoord's order). Inline: maps
  // keyed by tile id compare often.
  bool operator<(const KxMapTileId& o) const {
    if (m_qc.level != o.m_qc.level) return m_qc.level < o.m_qc.level;
    if (m_globalX != o.m_globalX) return m_globalX < o.m_globalX;
    return m_globalY < o.m_globalY;
  }

 private:
  uint32_t m_baseTileSize;
  uint32_t m_ignored;
  Kx::math::QuadCoord m_qc;
  uint32_t m_globalX;
  uint32_t m_globalY;
};

std::ostream& operator<<(std::ostream& os, const KxMapTileId& id);
