#pragma once
// The engine's vector data request of one tile. Completion sets the tile's
// vector state.
#include <memory>

#include "RenderEngine/Engine/BoundingBoxDisplayConfig.h"
#include "RenderEngine/Engine/KxThreadSafeQueue.h"
#include "RenderEngine/Proxy/KxMapTileId.h"
#include "RenderEngine/Proxy/KxMapVectorData.h"

class KxMapGlyphServer;
class KxMapRenderPackage;
class KxMapStyleParamsFactory;
namespace Kx {
namespace Graphics {
class RenderInterface;
}
}  // namespace Kx

class KxMapVectorDataImpl : public KxMapVectorData {
 public:
  // The tile must be given.
  KxMapVectorDataImpl(std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                      const std::shared_ptr<KxMapTile>& tile,
                      const std::shared_ptr<KxThreadSafeQueue<std::shared_ptr<KxMapRenderPackage>>>& renderPackages,
                      const std::shared_ptr<KxMapGlyphServer>& glyphServer,
                      const std::shared_ptr<KxMapStyleParamsFactory>& styles,
                      const BoundingBoxDisplayConfig& boundingBoxConfig, bool showRegions, bool showRoads,
                      bool showText, bool lowDetail);

  const KxMapTileId& GetTileId() const override { return m_tileId; }
  void SetRequestResult(eKxMapRequestResult result) override;

 private:
  std::weak_ptr<KxMapTile> m_tile;
  KxMapTileId m_tileId;
  std::shared_ptr<KxThreadSafeQueue<std::shared_ptr<KxMapRenderPackage>>> m_renderPackages;
  std::weak_ptr<KxMapGlyphServer> m_glyphServer;
  std::shared_ptr<KxMapStyleParamsFactory> m_styles;
  BoundingBoxDisplayConfig m_boundingBoxConfig;
  std::weak_ptr<Kx::Graphics::RenderInterface> m_renderInterface;
};
