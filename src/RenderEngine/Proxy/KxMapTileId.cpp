/*
 * Converts between quad coordinates, zoom numbers and positions on a grid of 2^25 units a side.
 * The conversions rest on bit shifts: a tile of level n covers 2^(25 - n) units, and zoom plus
 * log2 of the base size is that same exponent. Both constructors cache the south-west corner,
 * which comparison and bounds read, so index, level and corner must stay in step.
 */
#include "RenderEngine/Proxy/KxMapTileId.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <ostream>

#include "foundation/Math/GlobalGrid.h"

namespace {

constexpr uint32_t GridBits = 25;
constexpr uint32_t AllOnes = 0xffffffffu;

// Shifts of 32 or more give 0 rather than undefined behaviour.
uint32_t ShiftLeft(uint32_t v, uint64_t s) { return s >= 32 ? 0u : v << s; }
uint32_t ShiftRight(uint32_t v, uint64_t s) { return s >= 32 ? 0u : v >> s; }

// Truncation toward zero, saturated to the u32 range; NaN gives 0.
uint32_t SaturateToU32(double v) {
  // Negated so that NaN, which fails every ordered comparison, returns here too: casting it, or a
  // value out of range, would be undefined.
  if (!(v > 0.0)) return 0;
  if (v >= 4294967295.0) return AllOnes;
  return static_cast<uint32_t>(v);
}

// Widened to 64 bits so that a smaller target gives a negative number: from 5 to 3 is -2.
int32_t Difference(uint32_t from, uint32_t to) {
  return static_cast<int32_t>(static_cast<int64_t>(to) - static_cast<int64_t>(from));
}

}  // namespace

KxMapTileId::KxMapTileId(const Kx::math::QuadCoord& qc, uint32_t baseTileSize)
    : m_baseTileSize(baseTileSize),
      m_ignored(ignoredBits(baseTileSize)),
      m_qc(qc),
      m_globalX(AllOnes),
      m_globalY(AllOnes) {
  if (qc.level <= GridBits) {
    m_globalX = GlobalX();
    m_globalY = GlobalY();
  }
}

KxMapTileId::KxMapTileId(uint32_t globalX, uint32_t globalY, uint32_t zoom, uint32_t baseTileSize)
    : m_baseTileSize(baseTileSize),
      m_ignored(ignoredBits(baseTileSize)),
      m_qc(globalToQuadCoord(globalX, globalY, zoom, baseTileSize)) {
  assert(static_cast<int64_t>(zoom) <= GetMaxZoom(baseTileSize) && "zoom <= GetMaxZoom(baseTileSize)");
  // Equals 25 minus the level, so the corner matches the other constructor's. With base 256, zoom
  // 2 and globalX 1000000 the shift is 10: column 976, level 15, corner 999424.
  const uint64_t shift = static_cast<uint64_t>(zoom) + m_ignored;
  m_globalX = ShiftLeft(m_qc.x, shift);
  m_globalY = ShiftLeft(m_qc.y, shift);
}

uint32_t KxMapTileId::ignoredBits(uint32_t a) {
  uint32_t bits = 0;
  // Counts halvings: 256 gives 8, and so does 300, remainders being dropped.
  while (a > 1) {
    a >>= 1;
    ++bits;
  }
  return bits;
}

int KxMapTileId::GetMaxZoom(uint32_t baseTileSize) {
  return static_cast<int>(GridBits) - static_cast<int>(ignoredBits(baseTileSize));
}

std::optional<uint32_t> KxMapTileId::LevelToZoom(uint32_t level, uint32_t baseTileSize) {
  const uint32_t maxZoom = static_cast<uint32_t>(GetMaxZoom(baseTileSize));
  // Checked before the unsigned subtraction, which would wrap. For base 256 the maximum is 17:
  // level 15 is zoom 2, level 18 has none.
  if (level > maxZoom) return std::nullopt;
  return maxZoom - level;
}

uint32_t KxMapTileId::TileSize(uint32_t zoom, uint32_t baseTileSize) { return ShiftLeft(baseTileSize, zoom); }

Kx::math::QuadCoord KxMapTileId::globalToQuadCoord(uint32_t globalX, uint32_t globalY, uint32_t zoom,
                                                   uint32_t baseTileSize) {
  const int64_t maxZoom = GetMaxZoom(baseTileSize);
  // Summed in 64 bits, so a huge zoom can't wrap round to a small shift.
  const uint64_t shift = static_cast<uint64_t>(zoom) + ignoredBits(baseTileSize);
  const uint32_t level = static_cast<int64_t>(zoom) > maxZoom ? 0u : static_cast<uint32_t>(maxZoom - zoom);
  return Kx::math::QuadCoord(ShiftRight(globalX, shift), ShiftRight(globalY, shift), level);
}

Kx::math::QuadCoord KxMapTileId::latLonToQuadCoord(double latitude, double longitude, uint32_t zoom,
                                                   uint32_t baseTileSize) {
  const Kx::math::Point3<double> g = Kx::math::latLonToGlobal(latitude, longitude, 0.0);
  return globalToQuadCoord(SaturateToU32(g[0]), SaturateToU32(g[1]), zoom, baseTileSize);
}

KxMapTileId KxMapTileId::pointToTileID(const Kx::math::Point3<double>& global, uint32_t zoom,
                                       uint32_t baseTileSize) {
  return KxMapTileId(SaturateToU32(global[0]), SaturateToU32(global[1]), zoom, baseTileSize);
}

Kx::math::Point3<double> KxMapTileId::tileIdToPoint(const KxMapTileId& id) {
  // Calls the methods rather than reading the cached corner: above level 25 they give 0, the cache
  // all ones.
  return Kx::math::Point3<double>(id.GlobalX(), id.GlobalY(), 0.0);
}

int32_t KxMapTileId::DifferenceX(const KxMapTileId& a, const KxMapTileId& b) {
  assert(a.m_ignored == b.m_ignored && "a.m_ignored == b.m_ignored");
  assert(a.m_qc.level == b.m_qc.level && "a.m_qc.level == b.m_qc.level");
  return Difference(a.m_qc.x, b.m_qc.x);
}

int32_t KxMapTileId::DifferenceY(const KxMapTileId& a, const KxMapTileId& b) {
  assert(a.m_ignored == b.m_ignored && "a.m_ignored == b.m_ignored");
  assert(a.m_qc.level == b.m_qc.level && "a.m_qc.level == b.m_qc.level");
  return Difference(a.m_qc.y, b.m_qc.y);
}

uint32_t KxMapTileId::GlobalX() const {
  return m_qc.level > GridBits ? 0u : ShiftLeft(m_qc.x, GridBits - m_qc.level);
}

uint32_t KxMapTileId::GlobalY() const {
  return m_qc.level > GridBits ? 0u : ShiftLeft(m_qc.y, GridBits - m_qc.level);
}

uint32_t KxMapTileId::TileSize() const { return ShiftRight(1u << GridBits, m_qc.level); }

Kx::math::BoundingBox<double> KxMapTileId::GetBounds() const {
  const double side = TileSize();
  // The box takes a centre and full size, not two corners. Halving as a double keeps the fraction:
  // a level 25 tile, 1 unit wide, is centred 0.5 from its corner.
  return Kx::math::BoundingBox<double>(
      Kx::math::Point<3, double>(m_globalX + side / 2.0, m_globalY + side / 2.0, 0.0),
      Kx::math::Vec<3, double>(side, side, 0.0));
}

Kx::math::BoundingBox<double> KxMapTileId::GetVolumetricBounds(float bottom, float top) const {
  Kx::math::BoundingBox<double> box = GetBounds();
  box.center[2] = (static_cast<double>(bottom) + top) / 2.0;
  box.size[2] = static_cast<double>(top - bottom);
  return box;
}

KxMapTileId KxMapTileId::Neighbor(int dx, int dy) const {
  const int64_t last = static_cast<int64_t>(m_qc.span) - 1;
  // Signed 64-bit arithmetic lets column 0 minus 1 go negative and clamp to 0 instead of wrapping.
  // Each axis clamps alone, so at an edge the result can be this very tile, and a caller gathering
  // neighbours can meet it twice.
  const auto clamp = [last](uint32_t v, int d) {
    return static_cast<uint32_t>(std::max<int64_t>(0, std::min<int64_t>(last, static_cast<int64_t>(v) + d)));
  };
  return KxMapTileId(Kx::math::QuadCoord(clamp(m_qc.x, dx), clamp(m_qc.y, dy), m_qc.level), m_baseTileSize);
}

std::ostream& operator<<(std::ostream& os, const KxMapTileId& id) {
  // A level deeper than the maximum zoom has no zoom number and prints 4294967295.
  return os << "TILE" << id.BaseTileSize() << ":" << id.GlobalX() << ":" << id.GlobalY() << ":"
            << id.GetZoom().value_or(AllOnes);
}
