#pragma once
// The raster data request of one tile and imagery provider.
#include <cstdint>

class KxMapRasterTileData {
 public:
  // The imagery providers; each fills one raster data kind of a tile.
  enum eProviderType : int32_t {
    eProviderType_AerialPhotos = 0,
    eProviderType_AerialPhotosWithLabels = 1,
    eProviderType_RasterRoad = 2,
    eProviderType_Heightmap = 3,
    eProviderType_Count = 4,
  };

  virtual ~KxMapRasterTileData() = default;
};
