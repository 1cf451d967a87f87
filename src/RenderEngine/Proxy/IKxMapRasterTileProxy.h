#pragma once
// The source of raster tiles: aerial imagery, raster roads and terrain heightmaps.
#include <memory>

#include "RenderEngine/IKxMapEngine.h"

class KxMapRasterTileData;

class IKxMapRasterTileProxy {
 public:
  virtual ~IKxMapRasterTileProxy() = default;
  // levelBias shifts the image level relative to the tile's zoom level.
  virtual void RequestTile(const std::shared_ptr<KxMapRasterTileData>& request, int levelBias) = 0;
  virtual void CancelRequest(const std::shared_ptr<KxMapRasterTileData>& request) = 0;
  // True when the resolution changed, so terrain data must be reloaded.
  virtual bool SetTerrainGridResolution(IKxMapEngine::eTerrainGridResolution resolution) = 0;
};
