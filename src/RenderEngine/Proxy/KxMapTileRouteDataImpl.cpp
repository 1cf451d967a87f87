#include "RenderEngine/Proxy/KxMapTileRouteDataImpl.h"

#include "RenderEngine/Engine/KxMapTile.h"

KxMapTileRouteDataImpl::KxMapTileRouteDataImpl(
    std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface, const std::shared_ptr<KxMapTile>& tile,
    const std::shared_ptr<KxThreadSafeQueue<std::shared_ptr<KxMapRenderPackage>>>& renderPackages,
    double maxEdgeSegmentAngle, const std::shared_ptr<KxMapStyleParamsFactory>& styles)
    : m_tile(tile),
      m_tileId(tile->GetTileId()),
      m_renderPackages(renderPackages),
      m_maxEdgeSegmentAngle(maxEdgeSegmentAngle),
      m_styles(styles),
      m_renderInterface(renderInterface) {}

void KxMapTileRouteDataImpl::SetRequestResult(eKxMapRequestResult result) {
  SetTileStateFor(m_tile, eTileDataType_Route, result);
}
