#include "RenderEngine/Proxy/KxMapTileRouteProxy.h"

#include "RenderEngine/Config/KxMapConf.h"

KxMapTileRouteProxy::KxMapTileRouteProxy(const std::shared_ptr<KxMapConf>& conf, uint32_t baseTileSize)
    : m_smoothingTolerance(conf->GetParam<double>("view.route.smoothing_tolerance")),
      m_smoothingThreshold(conf->GetParam<double>("view.route.smoothing_threshold")),
      m_baseTileSize(baseTileSize) {}
