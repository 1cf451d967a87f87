/*
 * Maps each raster provider to its display name, its cache file and the kind of tile data it
 * fills. The functions keep no state beyond the two cache names, each created on first use.
 */
#include "RenderEngine/Proxy/KxMapRasterTileData.h"

#include <cassert>

// These names are never destroyed: requests are made on worker threads up
// to the process's end.
const std::string& KxMapRasterTileData::DefaultRasterCacheName() {
  // The language makes this first initialisation thread-safe, so concurrent first callers get the
  // same string.
  static const std::string* const name = new std::string("raster.db");
  return *name;
}

const std::string& KxMapRasterTileData::DefaultHeightmapCacheName() {
  static const std::string* const name = new std::string("heightmap.db");
  return *name;
}

const char* KxMapRasterTileData::toString(eProviderType provider) {
  switch (provider) {
    case eProviderType_AerialPhotos:
      return "Aerial Photos";
    case eProviderType_AerialPhotosWithLabels:
      return "Aerial Photos W/Labels";
    case eProviderType_RasterRoad:
      return "Raster Road";
    case eProviderType_Heightmap:
      return "Heightmap";
    case eProviderType_Count:
      return "Count/End";
  }
  // The switch has no default, so a number cast to the enum that matches no enumerator ends here.
  return "Invalid eProviderType enum";
}

const char* KxMapRasterTileData::toCacheName(eProviderType provider) {
  switch (provider) {
    case eProviderType_AerialPhotos:
    case eProviderType_AerialPhotosWithLabels:
    case eProviderType_RasterRoad:
      // The three imagery providers share one cache file. The pointer stays valid after the return
      // because the string is never freed or changed.
      return DefaultRasterCacheName().c_str();
    case eProviderType_Heightmap:
      return DefaultHeightmapCacheName().c_str();
    default:
      break;
  }
  // Stops builds with assertions on; elsewhere the caller gets an empty name, not a null pointer.
  assert(false && "a provider's cache name");
  return "";
}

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
      // KxMapRasterTileDataImpl asserts in its constructor that it did not get this value.
      return eTileDataType_End;
  }
}
