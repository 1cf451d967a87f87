#pragma once
// The engine's raster request of one tile and provider. Completion sets the
// tile's state of the provider's kind.
#include <memory>

#include "RenderEngine/Engine/KxThreadSafeQueue.h"
#include "RenderEngine/Proxy/KxMapRasterTileData.h"
#include "RenderEngine/Proxy/KxMapTileId.h"

class KxMapRenderPackage;
class KxMapTextureLoader;
namespace Kx {
namespace Graphics {
class RenderInterface;
}
}  // namespace Kx

class KxMapRasterTileDataImpl : public KxMapRasterTileData {
 public:
  // The tile must be given; the provider must not be the count.
  KxMapRasterTileDataImpl(std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                          const std::shared_ptr<KxMapTile>& tile, eProviderType provider,
                          const std::shared_ptr<KxThreadSafeQueue<std::shared_ptr<KxMapRenderPackage>>>& renderPackages,
                          const std::shared_ptr<KxMapTextureLoader>& textureLoader, bool mipmapped);

  const KxMapTileId& GetTileId() const override { return m_tileId; }
  eProviderType GetProviderType() const override { return m_provider; }
  void SetRequestResult(eKxMapRequestResult result) override;

 private:
  std::shared_ptr<KxThreadSafeQueue<std::shared_ptr<KxMapRenderPackage>>> m_renderPackages;
  std::weak_ptr<KxMapTile> m_tile;
  KxMapTileId m_tileId;
  eProviderType m_provider;
  eTileDataType m_dataType;
  std::shared_ptr<KxMapTextureLoader> m_textureLoader;
  bool m_mipmapped;  // for the texture sizes of its images
  std::weak_ptr<Kx::Graphics::RenderInterface> m_renderInterface;
};
