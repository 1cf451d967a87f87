#include "RenderEngine/Proxy/KxMapTileRouteProxy.h"

#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Proxy/KxMapTileRouteData.h"

KxMapTileRouteProxy::KxMapTileRouteProxy(const std::shared_ptr<KxMapConf>& conf, uint32_t baseTileSize)
    : m_smoothingTolerance(conf->GetParam<double>("view.route.smoothing_tolerance")),
      m_smoothingThreshold(conf->GetParam<double>("view.route.smoothing_threshold")),
      m_baseTileSize(baseTileSize) {}

void KxMapTileRouteProxy::RequestTile(const std::shared_ptr<KxMapTileRouteData>& request) {
  // No route is stored yet, so no tile has route edges.
  if (request) request->SetRequestResult(eKxMapRequestResult_Complete);
}
