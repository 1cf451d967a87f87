/*
 * Converts between latitude and longitude, map pixels, tile indices and quadkeys. Positions pass
 * through pixels in both directions: a place becomes a pixel at a level, the pixel a tile, and the
 * tile a quadkey. The pixel steps depend on the image size held by the object, while the quadkey
 * steps are static and work on index bits alone. Out-of-range positions are clamped, not refused.
 */
#include "GenericProxy/Raster/KxBingTileSystem.h"

#include <algorithm>
#include <cmath>

namespace {

const double kMaxLatitude = 85.05112878;
const double kMaxLongitude = 180.0;
// Keeps the highest mask at 1 << 29, so tile indices stay positive in an int.
const int kMaxQuadkeyDigits = 30;

// 64 bits are needed: 256-pixel images at level 30 make a map 2^38 pixels wide.
int64_t MapSize(int32_t imageSize, int level) {
  level = std::clamp(level, 0, kMaxQuadkeyDigits);
  return int64_t(std::max<int32_t>(imageSize, 1)) << level;
}

// The whole pixel of a fraction of the map, kept on the map.
int ToPixel(double fraction, int64_t mapSize) {
  // Adding a half rounds to the nearest pixel. On a 2048-pixel map a fraction of 0.5 gives pixel
  // 1024, and 1.0 gives 2048.5, which is held at the last pixel, 2047.
  const double pixel = std::clamp(0.5 + fraction * double(mapSize), 0.0, double(mapSize - 1));
  return static_cast<int>(std::min<int64_t>(int64_t(pixel), INT32_MAX));
}

}  // namespace

KxBingTileSystem::KxBingTileSystem(int32_t imageWidth, int32_t imageHeight)
    : m_imageWidth(imageWidth), m_imageHeight(imageHeight) {}

int64_t KxBingTileSystem::MapWidth(int level) const { return MapSize(m_imageWidth, level); }
int64_t KxBingTileSystem::MapHeight(int level) const { return MapSize(m_imageHeight, level); }

int KxBingTileSystem::LatLonToPixelXY(double latitude, double longitude, int level, int& pixelX,
                                      int& pixelY) const {
  // Must come before the logarithm: at 90 degrees 1 - sinLatitude would be 0.
  latitude = std::clamp(latitude, -kMaxLatitude, kMaxLatitude);
  longitude = std::clamp(longitude, -kMaxLongitude, kMaxLongitude);
  const double x = (longitude + 180.0) / 360.0;
  const double sinLatitude = std::sin(latitude * M_PI / 180.0);
  const double y = 0.5 - std::log((1.0 + sinLatitude) / (1.0 - sinLatitude)) / (4.0 * M_PI);
  pixelX = ToPixel(x, MapWidth(level));
  pixelY = ToPixel(y, MapHeight(level));
  return 0;
}

int KxBingTileSystem::PixelXYToLatLon(int pixelX, int pixelY, int level, double& latitude,
                                      double& longitude) const {
  const double mapWidth = double(MapWidth(level));
  const double mapHeight = double(MapHeight(level));
  const double px = std::min(double(std::max(pixelX, 0)), mapWidth - 1e-8);
  const double py = std::min(double(std::max(pixelY, 0)), mapHeight - 1e-8);
  const double x = px / mapWidth - 0.5;
  const double y = 0.5 - py / mapHeight;
  // Undoes the Mercator projection. With 256-pixel images at level 1, pixel row 256 gives y = 0,
  // and atan(1) leads to latitude 0.
  latitude = 90.0 - 360.0 * std::atan(std::exp(-y * 2.0 * M_PI)) / M_PI;
  longitude = 360.0 * x;
  return 0;
}

int KxBingTileSystem::PixelXYToTileXY(int pixelX, int pixelY, int& tileX, int& tileY) const {
  // A size below 1 never comes from accepted metadata; it must not divide by 0.
  tileX = pixelX / std::max<int32_t>(m_imageWidth, 1);
  tileY = pixelY / std::max<int32_t>(m_imageHeight, 1);
  return 0;
}

int KxBingTileSystem::TileXYToPixelXY(int tileX, int tileY, int& pixelX, int& pixelY) const {
  // The tile's north-west pixel, multiplied in 64 bits so that a large index is clamped and does
  // not overflow.
  pixelX = static_cast<int>(std::clamp<int64_t>(int64_t(tileX) * m_imageWidth, INT32_MIN, INT32_MAX));
  pixelY = static_cast<int>(std::clamp<int64_t>(int64_t(tileY) * m_imageHeight, INT32_MIN, INT32_MAX));
  return 0;
}

// Each digit joins one bit of x (worth 1) and one of y (worth 2), highest bit first. Tile (3, 5)
// at level 3 has bits 011 and 101, which give "213". Index bits above the level are ignored.
int KxBingTileSystem::TileXYToQuadkey(int tileX, int tileY, int level, std::string& quadkey) {
  quadkey.clear();
  for (int i = std::min(level, kMaxQuadkeyDigits); i > 0; --i) {
    const unsigned mask = 1u << (i - 1);
    char digit = '0';
    if (unsigned(tileX) & mask) digit += 1;
    if (unsigned(tileY) & mask) digit += 2;
    quadkey.push_back(digit);
  }
  return 0;
}

// "213" gives back tile (3, 5) at level 3. After a refusal the outputs are still written: a bad
// digit leaves the bits read before it.
int KxBingTileSystem::QuadkeyToTileXY(const std::string& quadkey, int& tileX, int& tileY, int& level) {
  tileX = 0;
  tileY = 0;
  level = static_cast<int>(std::min<size_t>(quadkey.size(), INT32_MAX));
  if (quadkey.size() > size_t(kMaxQuadkeyDigits)) return 1;
  for (int i = level; i > 0; --i) {
    const unsigned mask = 1u << (i - 1);
    switch (quadkey[level - i]) {
      case '0': break;
      case '1': tileX |= mask; break;
      case '2': tileY |= mask; break;
      case '3':
        tileX |= mask;
        tileY |= mask;
        break;
      default: return 1;
    }
  }
  return 0;
}
