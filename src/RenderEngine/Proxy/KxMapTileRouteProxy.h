#pragma once
// The engine-side store of the route overlays of one view configuration,
// made with its tile cache and shared by its views and tiles.
#include <cstdint>
#include <memory>

#include "RenderEngine/Config/KxMapConfHandle.h"

class KxMapConf;

class KxMapTileRouteProxy {
 public:
  KxMapTileRouteProxy(const std::shared_ptr<KxMapConf>& conf, uint32_t baseTileSize);
  virtual ~KxMapTileRouteProxy() = default;
  KxMapTileRouteProxy(const KxMapTileRouteProxy&) = delete;
  KxMapTileRouteProxy& operator=(const KxMapTileRouteProxy&) = delete;

  uint32_t BaseTileSize() const { return m_baseTileSize; }

 private:
  KxMapConfHandle<double> m_smoothingTolerance;  // pixels at a tile's own zoom
  KxMapConfHandle<double> m_smoothingThreshold;  // a ratio of point counts
  uint32_t m_baseTileSize;
};
