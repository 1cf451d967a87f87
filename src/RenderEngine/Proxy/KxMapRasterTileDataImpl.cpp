#include "RenderEngine/Proxy/KxMapRasterTileDataImpl.h"

#include "RenderEngine/Engine/KxMapTile.h"

KxMapRasterTileDataImpl::KxMapRasterTileDataImpl(
    std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface, const std::shared_ptr<KxMapTile>& tile,
    eProviderType provider,
    const std::shared_ptr<KxThreadSafeQueue<std::shared_ptr<KxMapRenderPackage>>>& renderPackages,
    const std::shared_ptr<KxMapTextureLoader>& textureLoader, bool mipmapped)
    : m_renderPackages(renderPackages),
      m_tile(tile),
      m_tileId(tile->GetTileId()),
      m_provider(provider),
      m_dataType(DataType(provider)),
      m_textureLoader(textureLoader),
      m_mipmapped(mipmapped),
      m_renderInterface(renderInterface) {}

void KxMapRasterTileDataImpl::SetRequestResult(eKxMapRequestResult result) {
  SetTileStateFor(m_tile, m_dataType, result);
}
