#pragma once
// The engine's landmark request of one tile. It keeps its tile alive while
// the source works on it; completion sets the tile's landmark state.
#include <memory>

#include "RenderEngine/Engine/KxThreadSafeQueue.h"
#include "RenderEngine/Proxy/KxMapLandmarkData.h"
#include "RenderEngine/Proxy/KxMapTileId.h"

class KxMapLandmarkManager;
class KxMapRenderPackage;
class KxMapStyleParamsFactory;
class KxMapTextureLoader;
namespace Kx {
namespace Graphics {
class RenderInterface;
}
}  // namespace Kx

class KxMapLandmarkDataImpl : public KxMapLandmarkData {
 public:
  // The tile must be given.
  KxMapLandmarkDataImpl(std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                        const std::shared_ptr<KxMapTile>& tile,
                        const std::shared_ptr<KxMapTextureLoader>& textureLoader,
                        const std::shared_ptr<KxThreadSafeQueue<std::shared_ptr<KxMapRenderPackage>>>& renderPackages,
                        const std::shared_ptr<KxMapLandmarkManager>& landmarkManager,
                        const std::shared_ptr<KxMapStyleParamsFactory>& styles);

  const KxMapTileId& GetTileId() const override { return m_tileId; }
  void SetRequestResult(eKxMapRequestResult result) override;

 private:
  KxMapTileId m_tileId;
  std::shared_ptr<KxMapTile> m_tile;
  std::shared_ptr<KxMapLandmarkManager> m_landmarkManager;
  std::shared_ptr<KxThreadSafeQueue<std::shared_ptr<KxMapRenderPackage>>> m_renderPackages;
  std::shared_ptr<KxMapTextureLoader> m_textureLoader;
  std::shared_ptr<KxMapStyleParamsFactory> m_styles;
  std::weak_ptr<Kx::Graphics::RenderInterface> m_renderInterface;
};
