#pragma once
// The engine's traffic request of one tile. Completion sets the tile's
// traffic state.
#include <memory>

#include "RenderEngine/Engine/KxThreadSafeQueue.h"
#include "RenderEngine/Proxy/KxMapTrafficData.h"
#include "RenderEngine/Proxy/KxMapTileId.h"

class KxMapGlyphServer;
class KxMapRenderPackage;
class KxMapStyleParamsFactory;
namespace Kx {
namespace Graphics {
class RenderInterface;
}
}  // namespace Kx

class KxMapTrafficDataImpl : public KxMapTrafficData {
 public:
  // The tile must be given.
  KxMapTrafficDataImpl(std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                          const std::shared_ptr<KxMapTile>& tile,
                          const std::shared_ptr<KxThreadSafeQueue<std::shared_ptr<KxMapRenderPackage>>>& renderPackages,
                          const std::shared_ptr<KxMapGlyphServer>& glyphServer,
                          const std::shared_ptr<KxMapStyleParamsFactory>& styles,
                          bool billboardIconsAsBillboardLabels, bool lowDetail);

  const KxMapTileId& GetTileId() const override { return m_tileId; }
  void SetRequestResult(eKxMapRequestResult result) override;

  bool BillboardIconsAsBillboardLabels() const { return m_billboardIconsAsBillboardLabels; }

 private:
  std::weak_ptr<KxMapTile> m_tile;
  KxMapTileId m_tileId;
  std::shared_ptr<KxThreadSafeQueue<std::shared_ptr<KxMapRenderPackage>>> m_renderPackages;
  std::weak_ptr<KxMapGlyphServer> m_glyphServer;
  std::shared_ptr<KxMapStyleParamsFactory> m_styles;
  bool m_billboardIconsAsBillboardLabels;
  std::weak_ptr<Kx::Graphics::RenderInterface> m_renderInterface;
};
