#include "RenderEngine/Engine/KxMapTileFactory.h"

#include "RenderEngine/Engine/KxMapTileBuilder.h"

KxMapTileFactory::KxMapTileFactory(
    std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
    const std::shared_ptr<IKxMapProxyFactory>& proxyFactory,
    const std::shared_ptr<KxThreadSafeQueue<std::shared_ptr<KxMapRenderPackage>>>& renderPackageQueue,
    const std::shared_ptr<KxMapGlyphServer>& glyphServer, const std::shared_ptr<KxMapTextureLoader>& textureLoader,
    uint32_t baseTileSize, double rasterZoomBias, const BoundingBoxDisplayConfig& boundingBoxConfig)
    : m_baseTileSize(baseTileSize) {
  std::weak_ptr<Kx::Graphics::RenderInterface> weakRenderInterface = renderInterface;
  m_tileBuilder = std::make_shared<KxMapTileBuilder>(weakRenderInterface, proxyFactory, renderPackageQueue,
                                                     glyphServer, textureLoader, boundingBoxConfig, rasterZoomBias);
}

bool KxMapTileFactory::Build() { return m_tileBuilder->Build(); }
