/*
 * Passes tile work on to one KxMapTileBuilder made in the constructor; the factory itself keeps
 * only that pointer and the base tile size given to each new tile. Most methods just forward their
 * arguments. RequestTextBuild is the exception: it joins the caller's flags with the refused label
 * kinds whose glyphs fit again, queues a rebuild per kind and then settles the tile's rebuild
 * marks.
 */
#include "RenderEngine/Engine/KxMapTileFactory.h"

#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Engine/KxMapTileBuilder.h"

KxMapTileFactory::KxMapTileFactory(
    std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
    const std::shared_ptr<IKxMapProxyFactory>& proxyFactory,
    const std::shared_ptr<KxThreadSafeQueue<std::shared_ptr<KxMapRenderPackage>>>& renderPackageQueue,
    const std::shared_ptr<KxMapGlyphServer>& glyphServer, const std::shared_ptr<KxMapTextureLoader>& textureLoader,
    uint32_t baseTileSize, double rasterZoomBias, const BoundingBoxDisplayConfig& boundingBoxConfig)
    : m_baseTileSize(baseTileSize) {
  // The builder is handed a weak pointer, so this argument does not keep the render interface
  // alive.
  std::weak_ptr<Kx::Graphics::RenderInterface> weakRenderInterface = renderInterface;
  m_tileBuilder = std::make_shared<KxMapTileBuilder>(weakRenderInterface, proxyFactory, renderPackageQueue,
                                                     glyphServer, textureLoader, boundingBoxConfig, rasterZoomBias);
}

std::shared_ptr<KxMapTile> KxMapTileFactory::Create(const Kx::math::QuadCoord& qc,
                                                    const std::shared_ptr<KxMapConf>& conf,
                                                    const std::shared_ptr<KxMapStyleParamsFactory>& styles,
                                                    const std::shared_ptr<KxMapTileRouteProxy>& routes,
                                                    ViewShowConfigMask mask,
                                                    const std::optional<Kx::math::Point3<double>>& vehiclePosition) const {
  return m_tileBuilder->Create(qc, m_baseTileSize, conf, styles, routes, mask, vehiclePosition);
}

void KxMapTileFactory::Refurbish(const std::shared_ptr<KxMapTile>& tile, ViewShowConfigMask mask) const {
  m_tileBuilder->Request(tile, mask);
}

void KxMapTileFactory::Cancel(const std::shared_ptr<KxMapTile>& tile) const { m_tileBuilder->Cancel(tile); }

bool KxMapTileFactory::Build() { return m_tileBuilder->Build(); }

void KxMapTileFactory::BuildText() { m_tileBuilder->RebuildLabels(); }

// The flags only grow here: a refused kind that fits again is added to what the caller asked. With
// all flags false and only icon texts fitting again, just the icon rebuild is queued and the
// tile's marks stay as they were.
void KxMapTileFactory::RequestTextBuild(const std::shared_ptr<KxMapTile>& tile, bool flat, bool point,
                                        bool billboard) {
  if (!tile) return;
  // The icons' texts are marked with billboard labels, but a refusal asks
  // again only for its own kind: a rebuild of the other would compete for
  // the cells it frees.
  bool icons = billboard;
  if (tile->HasRefusedLabels()) {
    // TakeRefusedLabels drops the kinds it returns from the tile, so the bits must become requests
    // here or those refusals are lost. The callback runs before the call returns, so capturing
    // this is enough.
    const unsigned again = tile->TakeRefusedLabels(
        [this](const KxMapGlyphRequest& request) { return m_tileBuilder->GlyphsFit(request); });
    flat = flat || (again & KxMapTile::eLabelKind_Flat) != 0;
    point = point || (again & KxMapTile::eLabelKind_Point) != 0;
    billboard = billboard || (again & KxMapTile::eLabelKind_Billboard) != 0;
    icons = icons || (again & KxMapTile::eLabelKind_Icon) != 0;
  }
  if (flat) m_tileBuilder->RequestFlatTextBuild(tile);
  if (point) m_tileBuilder->RequestFlatPointTextBuild(tile);
  if (billboard) m_tileBuilder->RequestBillboardTextBuild(tile);
  // Icons have no rebuild mark of their own, so serving them alone leaves the billboard mark
  // standing.
  if (icons) m_tileBuilder->RequestTextIconBuild(tile);
  // Only the marks served: a flat-label rebuild for a new label zoom leaves
  // the other kinds marked for the tile's next request.
  tile->MarkTextDataForBuild(!flat && tile->FlatLabelsRequireBuild(), !point && tile->PointLabelsRequireBuild(),
                             !billboard && tile->BillboardLabelsRequireBuild());
}

bool KxMapTileFactory::Serves(const KxMapTile& tile, eTileDataType kind, ViewShowConfigMask mask) const {
  return m_tileBuilder->Serves(tile, kind, mask);
}

bool KxMapTileFactory::HasLabelRebuilds(const std::function<bool(const KxMapTile&)>& needed) const {
  return m_tileBuilder->HasLabelRebuilds(needed);
}
