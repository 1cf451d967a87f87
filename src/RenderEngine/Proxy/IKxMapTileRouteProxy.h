#pragma once
// The source of the route edges of tiles.
#include <memory>

class KxMapTileRouteData;

class IKxMapTileRouteProxy {
 public:
  virtual ~IKxMapTileRouteProxy() = default;
  virtual void RequestTile(const std::shared_ptr<KxMapTileRouteData>& request) = 0;
  virtual void CancelRequest(const std::shared_ptr<KxMapTileRouteData>& request) = 0;
};
