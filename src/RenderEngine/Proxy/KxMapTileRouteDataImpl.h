#pragma once
// The engine's route request of one tile. Its successful completion builds
// one route-edge package per route name, in name order, queues them for
// delivery and marks the tile's route data loaded; the geometry is built on
// the completing thread. Nothing of a request the tile has withdrawn (a
// reroute reloads the tiles' routes) lands, however long its packages wait
// for delivery. The request never keeps its tile alive.
#include <map>
#include <memory>
#include <string>

#include "RenderEngine/Engine/KxThreadSafeQueue.h"
#include "RenderEngine/Proxy/KxMapTileId.h"
#include "RenderEngine/Proxy/KxMapTileRouteData.h"

class KxMapRenderPackage;
class KxMapStyleParamsFactory;
namespace Kx {
namespace Graphics {
class RenderInterface;
}
}  // namespace Kx

class KxMapTileRouteDataImpl : public KxMapTileRouteData {
 public:
  // The tile must be given.
  KxMapTileRouteDataImpl(std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                         const std::shared_ptr<KxMapTile>& tile,
                         const std::shared_ptr<KxThreadSafeQueue<std::shared_ptr<KxMapRenderPackage>>>& renderPackages,
                         double maxEdgeSegmentAngle, const std::shared_ptr<KxMapStyleParamsFactory>& styles);

  const KxMapTileId& GetTileId() const override { return m_tileId; }
  void SetEdges(const std::string& routeName, const KxMapRouteEdgesPtr& edges) override;
  void SetRequestResult(eKxMapRequestResult result) override;

  double MaxEdgeSegmentAngle() const { return m_maxEdgeSegmentAngle; }

 private:
  std::weak_ptr<KxMapTile> m_tile;
  KxMapTileId m_tileId;
  std::map<std::string, KxMapRouteEdgesPtr> m_routeEdges;  // by route name
  std::shared_ptr<KxThreadSafeQueue<std::shared_ptr<KxMapRenderPackage>>> m_renderPackages;
  double m_maxEdgeSegmentAngle;  // degrees
  std::shared_ptr<KxMapStyleParamsFactory> m_styles;
  std::weak_ptr<Kx::Graphics::RenderInterface> m_renderInterface;
};
