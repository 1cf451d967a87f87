/*
 * Checks the tile arithmetic from both sides: tile positions to quadkeys and back, and geographic
 * positions to pixels, tiles and corners. The quadkey functions are static and report success as
 * 0, while the pixel functions depend on the image width and height given to the constructor.
 */
#include "GenericProxy/Raster/KxBingTileSystem.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(KxBingTileSystemTest, QuadkeysNameTilesBothWays) {
  // A digit is twice the row bit plus the column bit, highest bit first: x 3 is 011 and y 5 is
  // 101, giving 2, 1, 3.
  const struct {
    int x, y, level;
    const char* quadkey;
  } cases[] = {{3, 5, 3, "213"}, {0, 0, 0, ""}, {0, 0, 1, "0"}, {1, 1, 1, "3"}, {1023, 0, 10, "1111111111"}};
  for (const auto& c : cases) {
    // The old text must be replaced, even at level 0 where the quadkey is empty.
    std::string quadkey = "stale";
    EXPECT_EQ(0, KxBingTileSystem::TileXYToQuadkey(c.x, c.y, c.level, quadkey));
    EXPECT_EQ(c.quadkey, quadkey);
    int x = -1, y = -1, level = -1;
    EXPECT_EQ(0, KxBingTileSystem::QuadkeyToTileXY(c.quadkey, x, y, level)) << c.quadkey;
    EXPECT_EQ(c.x, x);
    EXPECT_EQ(c.y, y);
    EXPECT_EQ(c.level, level);
  }
  int x, y, level;
  EXPECT_EQ(1, KxBingTileSystem::QuadkeyToTileXY("2143", x, y, level));
  EXPECT_EQ(1, KxBingTileSystem::QuadkeyToTileXY("a", x, y, level));
  // More digits than a 32-bit column can take.
  EXPECT_EQ(1, KxBingTileSystem::QuadkeyToTileXY(std::string(31, '3'), x, y, level));
}

TEST(KxBingTileSystemTest, PlacesAreClippedToTheMap) {
  const KxBingTileSystem tiles(256, 256);
  int x, y, clippedX, clippedY;
  tiles.LatLonToPixelXY(90.0, 0.0, 3, x, y);
  tiles.LatLonToPixelXY(85.05112878, 0.0, 3, clippedX, clippedY);
  EXPECT_EQ(clippedY, y);
  EXPECT_EQ(0, y);
  tiles.LatLonToPixelXY(0.0, 200.0, 3, x, y);
  // Level 3 has 8 tiles of 256 pixels a side, so the last pixel is 2047, not 2048.
  EXPECT_EQ(256 * 8 - 1, x);
  tiles.LatLonToPixelXY(-90.0, -200.0, 3, x, y);
  EXPECT_EQ(0, x);
  EXPECT_EQ(256 * 8 - 1, y);
  tiles.LatLonToPixelXY(0.0, 0.0, 1, x, y);
  EXPECT_EQ(256, x);
  EXPECT_EQ(256, y);
}

TEST(KxBingTileSystemTest, PixelsTilesAndCornersUseTheImageSize) {
  const KxBingTileSystem tiles(512, 256);
  int tileX, tileY, pixelX, pixelY;
  tiles.PixelXYToTileXY(1023, 256, tileX, tileY);
  EXPECT_EQ(1, tileX);
  EXPECT_EQ(1, tileY);
  tiles.TileXYToPixelXY(3, 2, pixelX, pixelY);
  EXPECT_EQ(1536, pixelX);
  EXPECT_EQ(512, pixelY);

  double lat, lon;
  tiles.PixelXYToLatLon(0, 0, 2, lat, lon);
  EXPECT_NEAR(85.05112878, lat, 1e-6);
  EXPECT_DOUBLE_EQ(-180.0, lon);
  tiles.PixelXYToLatLon(512, 256, 1, lat, lon);  // the centre of level 1
  EXPECT_NEAR(0.0, lat, 1e-9);
  EXPECT_NEAR(0.0, lon, 1e-9);
  tiles.PixelXYToLatLon(-5, 1 << 20, 1, lat, lon);  // outside: the map's edges
  EXPECT_DOUBLE_EQ(-180.0, lon);
  EXPECT_NEAR(-85.05112878, lat, 1e-6);
}

TEST(KxBingTileSystemTest, ASizeBelowOneDoesNotDivideByZero) {
  const KxBingTileSystem tiles(0, -4);
  int tileX = -1, tileY = -1;
  // Pixel 100 landing in tile 100 means that both sizes count as 1.
  tiles.PixelXYToTileXY(100, 100, tileX, tileY);
  EXPECT_EQ(100, tileX);
  EXPECT_EQ(100, tileY);
}

}  // namespace
