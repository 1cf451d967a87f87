#pragma once
// The raster data request of one tile and imagery provider.
#include <cstdint>

#include "RenderEngine/Proxy/KxMapTileDataRequest.h"

class KxMapRasterTileData : public KxMapTileDataRequest {
 public:
  // The imagery providers; each fills one raster data kind of a tile.
  enum eProviderType : int32_t {
    eProviderType_AerialPhotos = 0,
    eProviderType_AerialPhotosWithLabels = 1,
    eProviderType_RasterRoad = 2,
    eProviderType_Heightmap = 3,
    eProviderType_Count = 4,
  };

  virtual eProviderType GetProviderType() const = 0;

  // The kind of tile data a provider fills; the end marker for the count.
  static eTileDataType DataType(eProviderType provider);
};
