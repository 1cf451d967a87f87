#pragma once
// What an annotation or traffic request collects for its tile: icons with
// their texts, each with the pickable that picking returns, and the
// annotation layers whose old icons they replace. Completion hands both to
// one billboard icon builder for the tile's annotation icons. The source's
// thread makes every call; the tile, the glyph server and the render
// interface are never kept alive.
#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <string>

#include "RenderEngine/Config/KxMapAnnotationParams.h"
#include "RenderEngine/Config/KxMapAnnotationTypes.h"
#include "RenderEngine/Config/KxTileDataType.h"
#include "RenderEngine/Engine/KxThreadSafeQueue.h"
#include "RenderEngine/IKxMapEngine.h"
#include "RenderEngine/Proxy/KxMapBillboard.h"
#include "RenderEngine/Proxy/KxMapTileId.h"

class KxMapGlyphServer;
class KxMapRenderPackage;
class KxMapStyleParamsFactory;
class KxMapTile;
namespace Kx {
namespace Graphics {
class RenderInterface;
}
}  // namespace Kx

class KxMapAnnotationCollector {
 public:
  using RenderPackageQueue = KxThreadSafeQueue<std::shared_ptr<KxMapRenderPackage> >;

  // The tile must be given.
  KxMapAnnotationCollector(std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                           const std::shared_ptr<KxMapTile>& tile,
                           const std::shared_ptr<RenderPackageQueue>& renderPackages,
                           const std::shared_ptr<KxMapGlyphServer>& glyphServer,
                           const std::shared_ptr<KxMapStyleParamsFactory>& styles,
                           bool billboardIconsAsBillboardLabels);
  KxMapAnnotationCollector(const KxMapAnnotationCollector&) = delete;
  KxMapAnnotationCollector& operator=(const KxMapAnnotationCollector&) = delete;

  const std::weak_ptr<KxMapTile>& Tile() const { return m_tile; }
  const KxMapTileId& GetTileId() const { return m_tileId; }
  bool BillboardIconsAsBillboardLabels() const { return m_billboardIconsAsBillboardLabels; }

  // The layers the tile wants rebuilt; none once the tile is gone.
  std::set<eKxMapLayer> RequestedLayers() const;
  void ClearAnnotationLayer(eKxMapLayer layer);
  KxMapAnnotationParams GetDefaultAnnotationParams(const std::string& styleKey, unsigned int zoom) const;
  // Builds a "billboard_icon" annotation and returns true; false for any
  // other style, which is dropped.
  bool CreateAnnotation(const KxMapAnnotationParams& params,
                        const std::shared_ptr<const IKxMapEngine::Pickable>& pickable);
  // Adds the icon with the glyphs of its text, whatever its icon name, ignore
  // flag and alphas; nothing once the glyph server is gone.
  void BuildBillboard(const KxMapAnnotationParams& params,
                      const std::shared_ptr<const IKxMapEngine::Pickable>& pickable);
  // Queues the builder of the tile's annotation icons, which empties the
  // cleared layers on delivery even without a new icon, and starts a new
  // collection of icons; how many icons the builder took. The builder is
  // built from the answer of the tile's request of the kind that holds
  // `ticket`, and lands only while that request is current.
  size_t QueueIconBuilder(const std::shared_ptr<KxMapTile>& tile, eTileDataType kind, uint64_t ticket);

 private:
  std::weak_ptr<KxMapTile> m_tile;
  KxMapTileId m_tileId;
  std::shared_ptr<RenderPackageQueue> m_renderPackages;
  std::weak_ptr<KxMapGlyphServer> m_glyphServer;
  std::shared_ptr<KxMapStyleParamsFactory> m_styles;
  std::shared_ptr<std::deque<KxMapBillboard> > m_billboards;
  std::shared_ptr<std::set<eKxMapLayer> > m_clearedLayers;  // empty until a layer is cleared
  bool m_billboardIconsAsBillboardLabels;
  std::weak_ptr<Kx::Graphics::RenderInterface> m_renderInterface;
};
