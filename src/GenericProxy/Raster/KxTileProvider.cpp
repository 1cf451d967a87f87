/*
 * Picks the provider class for a type, and falls back to the null provider so that callers get an
 * object they can use without a null check.
 */
#include "GenericProxy/Raster/KxTileProvider.h"

#include "GenericProxy/Raster/KxBingTileProvider.h"
#include "GenericProxy/Raster/KxHeightmapTileProvider.h"
#include "GenericProxy/Raster/NullTileProvider.h"
#include "foundation/Log.h"

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("KxTileProvider #raster");

std::shared_ptr<KxTileProvider> KxTileProvider::ChooseProvider(const ProviderInfo& info) {
  KX_LOG(s_topic, Kx::Foundation::LogLevel_Info) << "Choosing provider " << KxMapRasterTileData::toString(info.type);
  switch (info.type) {
    case KxMapRasterTileData::eProviderType_AerialPhotos:
    case KxMapRasterTileData::eProviderType_AerialPhotosWithLabels:
    case KxMapRasterTileData::eProviderType_RasterRoad:
      // Without a key the imagery types leave the switch and share the null provider with unknown
      // types, so no loader thread is started for them.
      if (!info.accessKey.empty()) return std::make_shared<KxBingTileProvider>(info.accessKey, info.type);
      break;
    case KxMapRasterTileData::eProviderType_Heightmap: return std::make_shared<KxHeightmapTileProvider>(info.type);
    default: break;
  }
  return std::make_shared<NullTileProvider>(info.type);
}
