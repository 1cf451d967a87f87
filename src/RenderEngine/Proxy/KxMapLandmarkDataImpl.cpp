#include "RenderEngine/Proxy/KxMapLandmarkDataImpl.h"

#include "RenderEngine/Engine/KxMapTile.h"

KxMapLandmarkDataImpl::KxMapLandmarkDataImpl(
    std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface, const std::shared_ptr<KxMapTile>& tile,
    const std::shared_ptr<KxMapTextureLoader>& textureLoader,
    const std::shared_ptr<KxThreadSafeQueue<std::shared_ptr<KxMapRenderPackage>>>& renderPackages,
    const std::shared_ptr<KxMapLandmarkManager>& landmarkManager,
    const std::shared_ptr<KxMapStyleParamsFactory>& styles)
    : m_tileId(tile->GetTileId()),
      m_tile(tile),
      m_landmarkManager(landmarkManager),
      m_renderPackages(renderPackages),
      m_textureLoader(textureLoader),
      m_styles(styles),
      m_renderInterface(renderInterface) {}

void KxMapLandmarkDataImpl::SetRequestResult(eKxMapRequestResult result) {
  SetTileStateFor(m_tile, eTileDataType_Landmark, result);
}
