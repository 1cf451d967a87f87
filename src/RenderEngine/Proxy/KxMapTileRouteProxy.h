#pragma once
// The engine-side store of the route overlays of one view configuration,
// made with its tile cache and shared by its views and tiles, and the source
// of its tiles' route edges: it answers a tile's request at once, on the
// caller's thread.
#include <cstdint>
#include <memory>

#include "RenderEngine/Config/KxMapConfHandle.h"
#include "RenderEngine/Proxy/IKxMapTileRouteProxy.h"

class KxMapConf;

class KxMapTileRouteProxy : public IKxMapTileRouteProxy {
 public:
  KxMapTileRouteProxy(const std::shared_ptr<KxMapConf>& conf, uint32_t baseTileSize);
  ~KxMapTileRouteProxy() override = default;
  KxMapTileRouteProxy(const KxMapTileRouteProxy&) = delete;
  KxMapTileRouteProxy& operator=(const KxMapTileRouteProxy&) = delete;

  uint32_t BaseTileSize() const { return m_baseTileSize; }

  // Completes the request before returning; an empty request is ignored.
  void RequestTile(const std::shared_ptr<KxMapTileRouteData>& request) override;
  // Nothing to withdraw: requests complete inside RequestTile.
  void CancelRequest(const std::shared_ptr<KxMapTileRouteData>&) override {}

 private:
  KxMapConfHandle<double> m_smoothingTolerance;  // pixels at a tile's own zoom
  KxMapConfHandle<double> m_smoothingThreshold;  // a ratio of point counts
  uint32_t m_baseTileSize;
};
