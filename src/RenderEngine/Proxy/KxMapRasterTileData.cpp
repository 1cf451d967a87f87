#include "RenderEngine/Proxy/KxMapRasterTileData.h"

eTileDataType KxMapRasterTileData::DataType(eProviderType provider) {
  switch (provider) {
    case eProviderType_AerialPhotos:
      return eTileDataType_Aerial;
    case eProviderType_AerialPhotosWithLabels:
      return eTileDataType_AerialWithLabels;
    case eProviderType_RasterRoad:
      return eTileDataType_RasterRoad;
    case eProviderType_Heightmap:
      return eTileDataType_Terrain;
    default:
      return eTileDataType_End;
  }
}
