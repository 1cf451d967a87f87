/*
 * Collects a tile's edge lists by route name until a final result arrives, then turns each list
 * into a builder on the shared package queue and sets the tile's route state. A tile that is gone
 * or has withdrawn the request stops this before anything is queued.
 */
#include "RenderEngine/Proxy/KxMapTileRouteDataImpl.h"

#include "RenderEngine/Builders/KxMapRouteEdgeBuilder.h"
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

void KxMapTileRouteDataImpl::SetEdges(const std::string& routeName, const KxMapRouteEdgesPtr& edges) {
  m_routeEdges[routeName] = edges;
}

void KxMapTileRouteDataImpl::SetRequestResult(eKxMapRequestResult result) {
  // Any other result leaves the collected edges untouched, so a later final result can still
  // deliver them.
  if (result != eKxMapRequestResult_Complete && result != eKxMapRequestResult_Fail &&
      result != eKxMapRequestResult_NotFound) {
    return;
  }
  const std::shared_ptr<KxMapTile> tile = m_tile.lock();
  if (!tile || Withdrawn(*tile, eTileDataType_Route)) return;
  Landing();
  if (result == eKxMapRequestResult_Complete) {
    // A reroute may withdraw the request from here on, and its packages
    // may wait for the next frame: they land only while it is current.
    for (const auto& entry : m_routeEdges) {
      Queue(*m_renderPackages, m_tile, eTileDataType_Route,
            std::make_shared<KxMapRouteEdgeBuilder>(m_renderInterface, tile, m_styles, entry.first, entry.second,
                                                    m_maxEdgeSegmentAngle));
    }
  }
  // Runs after the queueing, and for Fail and NotFound too, which queue nothing.
  SetTileStateFor(m_tile, eTileDataType_Route, result);
}
