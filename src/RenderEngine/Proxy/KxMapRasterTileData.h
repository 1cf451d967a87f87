#pragma once
// The raster data request of one tile and imagery provider. The raster
// source reads the tile's bounds and zoom level, registers the source images
// that cover the tile, lists their URLs back, and hands over each downloaded
// image, completing the request once per image.
#include <cstdint>
#include <string>

#include "RenderEngine/Gpu/KxBitmap.h"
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
  // Degrees: the north-east corner's latitude and longitude, then the
  // south-west corner's.
  virtual void GetTileBounds(double& north, double& east, double& south, double& west) const = 0;
  virtual int GetTileZoomLevel() const = 0;
  // One source image; (lat1, lon1) is its north-east corner and (lat2, lon2)
  // its south-west corner, the order of GetTileBounds.
  virtual void AddRasterTile(const std::string& url, double lat1, double lon1, double lat2, double lon2) = 0;
  // The URL of registered image number index; false when there is none.
  virtual bool GetTileURL(std::string& url, int index) = 0;
  // The downloaded bytes of the image with that URL; false when they are no
  // image of this kind, so that the download fails and is not cached.
  virtual bool AddTexture(const std::string& url, KxByteArray& bytes, unsigned int length) = 0;

  static const std::string& DefaultRasterCacheName();     // "raster.db"
  static const std::string& DefaultHeightmapCacheName();  // "heightmap.db"
  // The provider's display name; "Invalid eProviderType enum" for other values.
  static const char* toString(eProviderType provider);
  // The cache of a provider's images; the end marker and other values have none.
  static const char* toCacheName(eProviderType provider);
  // The kind of tile data a provider fills; the end marker for the count.
  static eTileDataType DataType(eProviderType provider);
};
