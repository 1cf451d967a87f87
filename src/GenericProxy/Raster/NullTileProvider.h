#pragma once
// The provider of types without a source: every request is not found.
#include "GenericProxy/Raster/KxTileProvider.h"

class NullTileProvider : public KxTileProvider {
 public:
  explicit NullTileProvider(KxMapRasterTileData::eProviderType type) : KxTileProvider(type) {}
  // Completes the request with NotFound.
  void GetTilesFor(const std::shared_ptr<KxMapRasterTileData>& data, int levelBias) override;
};
