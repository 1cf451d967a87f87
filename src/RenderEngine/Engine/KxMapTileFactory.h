#pragma once
// The handle through which views create tiles and reach the engine's single
// tile builder. Copies share the builder.
#include <cstdint>
#include <memory>

#include "RenderEngine/Engine/KxThreadSafeQueue.h"

struct BoundingBoxDisplayConfig;
class IKxMapProxyFactory;
class KxMapGlyphServer;
class KxMapRenderPackage;
class KxMapTextureLoader;
class KxMapTileBuilder;
namespace Kx {
namespace Graphics {
class RenderInterface;
}
}  // namespace Kx

class KxMapTileFactory {
 public:
  // Creates the tile builder from the same values.
  KxMapTileFactory(std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                   const std::shared_ptr<IKxMapProxyFactory>& proxyFactory,
                   const std::shared_ptr<KxThreadSafeQueue<std::shared_ptr<KxMapRenderPackage>>>& renderPackageQueue,
                   const std::shared_ptr<KxMapGlyphServer>& glyphServer,
                   const std::shared_ptr<KxMapTextureLoader>& textureLoader, uint32_t baseTileSize,
                   double rasterZoomBias, const BoundingBoxDisplayConfig& boundingBoxConfig);

  // Hands the builder's queued requests to the data sources; true.
  bool Build();

  const std::shared_ptr<KxMapTileBuilder>& GetTileBuilder() const { return m_tileBuilder; }
  uint32_t GetBaseTileSize() const { return m_baseTileSize; }

 private:
  std::shared_ptr<KxMapTileBuilder> m_tileBuilder;
  uint32_t m_baseTileSize;
};
