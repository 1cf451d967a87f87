#include "RenderEngine/Engine/KxMapTileBuilder.h"

KxMapTileBuilder::KxMapTileBuilder(std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                   const std::shared_ptr<IKxMapProxyFactory>& proxyFactory,
                                   const std::shared_ptr<RenderPackageQueue>& renderPackageQueue,
                                   const std::shared_ptr<KxMapGlyphServer>& glyphServer,
                                   const std::shared_ptr<KxMapTextureLoader>& textureLoader,
                                   const BoundingBoxDisplayConfig& boundingBoxConfig, double rasterZoomBias)
    : m_proxyFactory(proxyFactory),
      m_renderPackageQueue(renderPackageQueue),
      m_glyphServer(glyphServer),
      m_textureLoader(textureLoader),
      m_rasterZoomBias(rasterZoomBias),
      m_boundingBoxConfig(boundingBoxConfig),
      m_renderInterface(renderInterface) {}

KxMapTileBuilder::~KxMapTileBuilder() = default;

bool KxMapTileBuilder::Build() { return true; }
