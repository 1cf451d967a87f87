/*
 * Checks the arithmetic that ties a tile's level, x and y to a global grid, where a level 0 tile
 * is 2^25 units wide and the width halves with each level. Zoom counts the other way: it is the
 * largest zoom for the base size minus the level, so level 0 has zoom 17 at base 256 and 16 at
 * 512. The tests run tables and fixed tiles through the conversions and compare exact numbers,
 * edges and overflow included.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "RenderEngine/Proxy/KxMapTileId.h"

namespace {

using Kx::math::QuadCoord;

KxMapTileId Id(uint32_t x, uint32_t y, uint32_t level, uint32_t base = 256) {
  return KxMapTileId(QuadCoord(x, y, level), base);
}

std::string Text(const KxMapTileId& id) {
  std::ostringstream os;
  os << id;
  return os.str();
}

TEST(KxMapTileId, ZoomArithmetic) {
  struct {
    uint32_t a, bits;
  } bitCases[] = {{0, 0}, {1, 0}, {2, 1}, {255, 7}, {256, 8}, {512, 9}, {0xffffffffu, 31}};
  // The result is the position of the highest set bit, so 255 gives 7 and 256 gives 8; 0 has no
  // such bit and gives 0.
  for (const auto& c : bitCases) EXPECT_EQ(c.bits, KxMapTileId::ignoredBits(c.a)) << c.a;

  EXPECT_EQ(17, KxMapTileId::GetMaxZoom(256));
  EXPECT_EQ(16, KxMapTileId::GetMaxZoom(512));

  struct {
    uint32_t level, base;
    std::optional<uint32_t> zoom;
  } zoomCases[] = {{17, 256, 0u}, {0, 256, 17u}, {18, 256, std::nullopt}, {16, 512, 0u}, {17, 512, std::nullopt}};
  for (const auto& c : zoomCases) EXPECT_EQ(c.zoom, KxMapTileId::LevelToZoom(c.level, c.base)) << c.level;

  // The static form takes a zoom, 256 << 3 = 2048, and gives 0 once the size outgrows 32 bits. The
  // member form goes by level: 2^25 shrinks to 1 unit at level 25, so level 26 gives 0.
  EXPECT_EQ(256u, KxMapTileId::TileSize(0, 256));
  EXPECT_EQ(2048u, KxMapTileId::TileSize(3, 256));
  EXPECT_EQ(0u, KxMapTileId::TileSize(32, 256));
  EXPECT_EQ(33554432u, Id(0, 0, 0).TileSize());
  EXPECT_EQ(0u, Id(0, 0, 26).TileSize());
  EXPECT_EQ(0u, Id(0, 0, 40).TileSize());
}

TEST(KxMapTileId, TextNamesBaseCornerAndZoom) {
  // The fields are base size, corner x, corner y and zoom. At level 18 a tile is 128 units wide,
  // so (3, 1) has its corner at 384:128; that level has no zoom, which prints as the largest
  // 32-bit number.
  struct {
    KxMapTileId id;
    const char* text;
  } cases[] = {
      {Id(0, 0, 0), "TILE256:0:0:17"},
      {Id(1, 2, 2), "TILE256:8388608:16777216:15"},
      {Id(3, 1, 18), "TILE256:384:128:4294967295"},
      {Id(1, 1, 17, 512), "TILE512:256:256:4294967295"},
      // Above level 25 the corner has no grid units.
      {Id(5, 5, 30), "TILE256:0:0:4294967295"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, Text(c.id));
}

TEST(KxMapTileId, GlobalPointConstructorRoundsDownToTheCorner) {
  const KxMapTileId id(1000000u, 2000001u, 10u, 256u);  // level 7, tiles of 2^18 units
  EXPECT_EQ(7u, id.GetLevel());
  EXPECT_EQ(3u, id.IndexX());
  EXPECT_EQ(7u, id.GetQuadCoord().y);
  EXPECT_EQ(3u << 18, id.GlobalX());
  EXPECT_EQ(7u << 18, id.GlobalY());
  EXPECT_EQ(std::optional<uint32_t>(10u), id.GetZoom());
  EXPECT_EQ(Id(3, 7, 7), id);

  // A zoom above the maximum gives level 0, and a shift of 32 gives 0.
  const QuadCoord deep = KxMapTileId::globalToQuadCoord(0xffffffffu, 0xffffffffu, 40u, 256u);
  EXPECT_EQ(0u, deep.level);
  EXPECT_EQ(0u, deep.x);
  EXPECT_EQ(0u, deep.y);
}

TEST(KxMapTileId, LatLonAndPointConversionsSaturate) {
  const QuadCoord origin = KxMapTileId::latLonToQuadCoord(0.0, 0.0, 17u, 256u);
  EXPECT_EQ(QuadCoord(0u, 0u, 0u), origin);
  // Latitude and longitude 0 lie on the border in the middle of the 2 x 2 grid, and the point goes
  // to the tile with the higher indices.
  EXPECT_EQ(QuadCoord(1u, 1u, 1u), KxMapTileId::latLonToQuadCoord(0.0, 0.0, 16u, 256u));
  // Longitude wraps; a latitude beyond the grid saturates at its edge.
  EXPECT_EQ(QuadCoord(0u, 0u, 2u), KxMapTileId::latLonToQuadCoord(-89.9, 180.0, 15u, 256u));

  // Global points truncate toward zero and saturate: NaN and negatives give
  // 0, values beyond 32 bits the largest column.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Zoom 0 rounds down to multiples of 256: 12345.9 becomes 12345 and then 48 x 256 = 12288, and
  // 1.0e12 stops at 0xffffffff before its low 8 bits are dropped.
  struct {
    double x, y;
    uint32_t globalX, globalY;
  } cases[] = {
      {nan, nan, 0u, 0u},
      {-5.0e9, -1.0, 0u, 0u},
      {1.0e12, 3.0e9, 0xffffff00u, 0xb2d05e00u},
      {12345.9, 300.2, 12288u, 256u},
  };
  for (const auto& c : cases) {
    const KxMapTileId id = KxMapTileId::pointToTileID(Kx::math::Point3<double>(c.x, c.y, 0.0), 0u, 256u);
    EXPECT_EQ(c.globalX, id.GlobalX()) << c.x;
    EXPECT_EQ(c.globalY, id.GlobalY()) << c.y;
  }
  const Kx::math::Point3<double> corner = KxMapTileId::tileIdToPoint(Id(1, 2, 2));
  EXPECT_EQ(8388608.0, corner[0]);
  EXPECT_EQ(16777216.0, corner[1]);
  EXPECT_EQ(0.0, corner[2]);
}

TEST(KxMapTileId, RowsFromTheNorthAndClampedNeighbours) {
  // Level 3 has 8 rows, and IndexY is 7 minus the stored y, which counts from the south.
  EXPECT_EQ(7u, Id(2, 0, 3).IndexY());
  EXPECT_EQ(0u, Id(2, 7, 3).IndexY());

  struct {
    KxMapTileId from;
    int dx, dy;
    uint32_t x, y;
  } cases[] = {
      {Id(0, 3, 3), -1, 0, 0, 3},   // west edge
      {Id(6, 6, 3), 5, 5, 7, 7},    // north-east corner
      {Id(4, 0, 3), 1, -9, 5, 0},   // south edge
      {Id(0, 0, 0), 1, 1, 0, 0},    // the world has no neighbour
      {Id(3, 3, 3), -2, 2, 1, 5},
  };
  for (const auto& c : cases) {
    // Sums are clamped to the level's range rather than wrapped: 6 + 5 stops at 7, and 0 - 9 at 0,
    // although the indices are unsigned.
    const KxMapTileId n = c.from.Neighbor(c.dx, c.dy);
    EXPECT_EQ(c.from.GetLevel(), n.GetLevel());
    EXPECT_EQ(c.x, n.IndexX()) << Text(c.from) << " " << c.dx << "," << c.dy;
    EXPECT_EQ(c.y, n.GetQuadCoord().y) << Text(c.from) << " " << c.dx << "," << c.dy;
  }
  // The first tile is subtracted from the second: 2 - 5 = -3, and 9 - 1 = 8.
  EXPECT_EQ(-3, KxMapTileId::DifferenceX(Id(5, 1, 4), Id(2, 9, 4)));
  EXPECT_EQ(8, KxMapTileId::DifferenceY(Id(5, 1, 4), Id(2, 9, 4)));
}

TEST(KxMapTileId, EqualityAndOrder) {
  // Base sizes take no part in equality.
  EXPECT_EQ(Id(1, 2, 3, 256), Id(1, 2, 3, 512));
  EXPECT_NE(Id(1, 2, 3), Id(2, 1, 3));
  EXPECT_NE(Id(0, 0, 3), Id(0, 0, 4));

  // Level first, then x, then y: unlike QuadCoord's order (level, y, x).
  for (uint32_t x = 0; x < 16; ++x)
    for (uint32_t y = 0; y < 16; ++y) EXPECT_LT(Id(7, 7, 3), Id(x, y, 4));
  EXPECT_LT(Id(1, 7, 3), Id(2, 0, 3));
  EXPECT_TRUE(std::less<QuadCoord>()(QuadCoord(2u, 0u, 3u), QuadCoord(1u, 7u, 3u)));

  std::map<KxMapTileId, int> byId;
  byId[Id(1, 2, 3, 256)] = 1;
  // Tiles that differ in base size alone are one key, so this overwrites the first value.
  byId[Id(1, 2, 3, 512)] = 2;
  EXPECT_EQ(1u, byId.size());
}

TEST(KxMapTileId, Bounds) {
  const KxMapTileId id = Id(1, 2, 2);
  const auto flat = id.GetBounds();
  EXPECT_EQ(8388608.0 + 4194304.0, flat.center[0]);
  EXPECT_EQ(16777216.0 + 4194304.0, flat.center[1]);
  EXPECT_EQ(0.0, flat.center[2]);
  EXPECT_EQ(8388608.0, flat.size[0]);
  EXPECT_EQ(0.0, flat.size[2]);
  const auto box = id.GetVolumetricBounds(100.0f, 300.0f);
  // The two heights are bottom and top: 100 to 300 has its middle at 200 and is 200 tall.
  EXPECT_EQ(200.0, box.center[2]);
  EXPECT_EQ(200.0, box.size[2]);
  EXPECT_EQ(flat.center[0], box.center[0]);
}

}  // namespace
