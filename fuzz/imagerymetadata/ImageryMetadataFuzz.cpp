// The imagery metadata document from the network: read, then used as the
// aerial provider uses it, covering a place with images and naming them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "GenericProxy/KxBingImageryMetadata.h"
#include "GenericProxy/KxBingTileSystem.h"

namespace {

struct Place {
  double latitude;
  double longitude;
};
const Place kPlaces[] = {{90.0, 200.0}, {-90.0, -200.0}, {43.51, -31.27}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto metadata = KxBingImageryMetadata::Parse(reinterpret_cast<const char*>(data), size, nullptr);
  if (!metadata) return 0;
  VELMARA_FUZZ_CHECK(metadata->imageWidth >= 1 && metadata->imageHeight >= 1);
  VELMARA_FUZZ_CHECK(metadata->zoomMin >= 0 && metadata->zoomMin <= metadata->zoomMax);
  const KxBingTileSystem tiles(metadata->imageWidth, metadata->imageHeight);
  for (int level : {metadata->zoomMin, metadata->zoomMax}) {
    const int64_t mapWidth = int64_t(metadata->imageWidth) << level;
    const int64_t mapHeight = int64_t(metadata->imageHeight) << level;
    for (const Place& place : kPlaces) {
      int pixelX, pixelY, tileX, tileY, back, backY, backLevel;
      tiles.LatLonToPixelXY(place.latitude, place.longitude, level, pixelX, pixelY);
      VELMARA_FUZZ_CHECK(pixelX >= 0 && pixelX < mapWidth && pixelY >= 0 && pixelY < mapHeight);
      tiles.PixelXYToTileXY(pixelX, pixelY, tileX, tileY);
      std::string quadkey;
      KxBingTileSystem::TileXYToQuadkey(tileX, tileY, level, quadkey);
      VELMARA_FUZZ_CHECK(quadkey.size() == size_t(level));
      VELMARA_FUZZ_CHECK(KxBingTileSystem::QuadkeyToTileXY(quadkey, back, backY, backLevel) == 0);
      VELMARA_FUZZ_CHECK(back == tileX && backY == tileY && backLevel == level);
      double north, west;
      tiles.TileXYToPixelXY(tileX, tileY, pixelX, pixelY);
      tiles.PixelXYToLatLon(pixelX, pixelY, level, north, west);
      VELMARA_FUZZ_CHECK(north >= -90.0 && north <= 90.0 && west >= -180.0 && west <= 180.0);
      // An accepted template names every image.
      VELMARA_FUZZ_CHECK(metadata->TileUrl(quadkey).has_value());
    }
  }
  return 0;
}
