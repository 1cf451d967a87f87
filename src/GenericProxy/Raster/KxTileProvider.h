#pragma once
// A source of raster images for one provider type: turns the engine's raster
// request of a tile into the images (URL and geographic bounds) that cover
// it, added to the request. The raster proxy downloads them.
#include <memory>
#include <string>

#include "RenderEngine/Proxy/KxMapRasterTileData.h"

class KxTileProvider {
 public:
  struct ProviderInfo {
    KxMapRasterTileData::eProviderType type = KxMapRasterTileData::eProviderType_Count;
    // The imagery access key for the imagery types; empty for the others.
    std::string accessKey;
  };

  explicit KxTileProvider(KxMapRasterTileData::eProviderType type) : m_type(type) {}
  // Adds the images of one request to it, or completes it when there are none
  // to add. Called from the engine's build thread.
  virtual void GetTilesFor(const std::shared_ptr<KxMapRasterTileData>& data, int levelBias) = 0;
  virtual ~KxTileProvider() = default;
  KxTileProvider(const KxTileProvider&) = delete;
  KxTileProvider& operator=(const KxTileProvider&) = delete;

  KxMapRasterTileData::eProviderType ProviderType() const { return m_type; }

  // The imagery provider for the imagery types with a key, the heightmap
  // provider for heightmaps, and the null provider for everything else.
  static std::shared_ptr<KxTileProvider> ChooseProvider(const ProviderInfo& info);

 private:
  const KxMapRasterTileData::eProviderType m_type;
};
