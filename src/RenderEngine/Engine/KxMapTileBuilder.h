#pragma once
// Turns the wish for a tile into data requests to the data sources: the
// engine's one builder, reached by every view through its tile factory.
#include <memory>

#include "RenderEngine/Engine/BoundingBoxDisplayConfig.h"
#include "RenderEngine/Engine/KxThreadSafeQueue.h"

class IKxMapProxyFactory;
class KxMapGlyphServer;
class KxMapRenderPackage;
class KxMapTextureLoader;
namespace Kx {
namespace Graphics {
class RenderInterface;
}
}  // namespace Kx

class KxMapTileBuilder {
 public:
  using RenderPackageQueue = KxThreadSafeQueue<std::shared_ptr<KxMapRenderPackage>>;

  KxMapTileBuilder(std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                   const std::shared_ptr<IKxMapProxyFactory>& proxyFactory,
                   const std::shared_ptr<RenderPackageQueue>& renderPackageQueue,
                   const std::shared_ptr<KxMapGlyphServer>& glyphServer,
                   const std::shared_ptr<KxMapTextureLoader>& textureLoader,
                   const BoundingBoxDisplayConfig& boundingBoxConfig, double rasterZoomBias);
  virtual ~KxMapTileBuilder();
  KxMapTileBuilder(const KxMapTileBuilder&) = delete;
  KxMapTileBuilder& operator=(const KxMapTileBuilder&) = delete;

  // Hands the queued requests to the data sources; true.
  bool Build();

  // The factory every data request is sent through: the one the engine was
  // created with, whatever the engine switches to later.
  const std::shared_ptr<IKxMapProxyFactory>& GetProxyFactory() const { return m_proxyFactory; }

 private:
  std::shared_ptr<IKxMapProxyFactory> m_proxyFactory;
  std::shared_ptr<RenderPackageQueue> m_renderPackageQueue;
  std::shared_ptr<KxMapGlyphServer> m_glyphServer;
  std::shared_ptr<KxMapTextureLoader> m_textureLoader;
  double m_rasterZoomBias;
  BoundingBoxDisplayConfig m_boundingBoxConfig;
  std::weak_ptr<Kx::Graphics::RenderInterface> m_renderInterface;
};
