#pragma once
// The imagery service's tile system: a Web Mercator world of 2^level image
// tiles a side, pixel coordinates within it, and quadkeys naming the tiles.
// The image size comes from the service's metadata. All conversions return 0;
// only QuadkeyToTileXY can refuse its input.
#include <cstdint>
#include <string>

class KxBingTileSystem {
 public:
  KxBingTileSystem(int32_t imageWidth, int32_t imageHeight);

  // The latitude is clipped to +-85.05112878 and the longitude to +-180;
  // the pixel stays within the map of the level.
  int LatLonToPixelXY(double latitude, double longitude, int level, int& pixelX, int& pixelY) const;
  // The north-west corner of a pixel; outside pixels count as the map's edge.
  int PixelXYToLatLon(int pixelX, int pixelY, int level, double& latitude, double& longitude) const;
  int PixelXYToTileXY(int pixelX, int pixelY, int& tileX, int& tileY) const;
  int TileXYToPixelXY(int tileX, int tileY, int& pixelX, int& pixelY) const;
  // One digit a level, the coarsest first; level 0 gives "".
  static int TileXYToQuadkey(int tileX, int tileY, int level, std::string& quadkey);
  // 1 for a digit other than 0 to 3 or a quadkey of more than 30 digits.
  static int QuadkeyToTileXY(const std::string& quadkey, int& tileX, int& tileY, int& level);

 private:
  // The map's size in pixels at a level: image size x 2^level.
  int64_t MapWidth(int level) const;
  int64_t MapHeight(int level) const;

  int32_t m_imageWidth;
  int32_t m_imageHeight;
};
