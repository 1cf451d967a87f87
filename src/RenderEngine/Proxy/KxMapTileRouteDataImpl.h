#pragma once
// The engine's route request of one tile. Completion sets the tile's route
// state.
#include <memory>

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
  void SetRequestResult(eKxMapRequestResult result) override;

  double MaxEdgeSegmentAngle() const { return m_maxEdgeSegmentAngle; }

 private:
  std::weak_ptr<KxMapTile> m_tile;
  KxMapTileId m_tileId;
  std::shared_ptr<KxThreadSafeQueue<std::shared_ptr<KxMapRenderPackage>>> m_renderPackages;
  double m_maxEdgeSegmentAngle;  // degrees
  std::shared_ptr<KxMapStyleParamsFactory> m_styles;
  std::weak_ptr<Kx::Graphics::RenderInterface> m_renderInterface;
};
