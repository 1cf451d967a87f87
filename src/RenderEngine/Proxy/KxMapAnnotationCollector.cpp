/*
 * Gathers the billboard icons of one tile in a shared deque and hands them over as a batch. A
 * source can ask which layers are wanted, mark layers for clearing and add annotations;
 * QueueIconBuilder then passes the icons and the cleared layers to a builder on the render package
 * queue. Icons added afterwards go into a fresh deque.
 */
#include "RenderEngine/Proxy/KxMapAnnotationCollector.h"

#include "RenderEngine/Builders/KxMapBillboardIconBuilder.h"
#include "RenderEngine/Config/KxMapStyleParamsFactory.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Text/KxMapGlyphServer.h"

// The tile is dereferenced here for its id, which is kept as a copy and so stays readable after
// the tile is gone.
KxMapAnnotationCollector::KxMapAnnotationCollector(std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                                   const std::shared_ptr<KxMapTile>& tile,
                                                   const std::shared_ptr<RenderPackageQueue>& renderPackages,
                                                   const std::shared_ptr<KxMapGlyphServer>& glyphServer,
                                                   const std::shared_ptr<KxMapStyleParamsFactory>& styles,
                                                   bool billboardIconsAsBillboardLabels)
    : m_tile(tile),
      m_tileId(tile->GetTileId()),
      m_renderPackages(renderPackages),
      m_glyphServer(glyphServer),
      m_styles(styles),
      m_billboards(std::make_shared<std::deque<KxMapBillboard> >()),
      m_billboardIconsAsBillboardLabels(billboardIconsAsBillboardLabels),
      m_renderInterface(renderInterface) {}

std::set<eKxMapLayer> KxMapAnnotationCollector::RequestedLayers() const {
  std::shared_ptr<KxMapTile> tile = m_tile.lock();
  return tile ? tile->GetDirtyAnnotationLayers() : std::set<eKxMapLayer>();
}

// The set is created on the first call, so a builder gets a null pointer when no layer was
// cleared. Clearing the same layer twice has no further effect.
void KxMapAnnotationCollector::ClearAnnotationLayer(eKxMapLayer layer) {
  if (!m_clearedLayers) m_clearedLayers = std::make_shared<std::set<eKxMapLayer> >();
  m_clearedLayers->insert(layer);
}

KxMapAnnotationParams KxMapAnnotationCollector::GetDefaultAnnotationParams(const std::string& styleKey,
                                                                           unsigned int zoom) const {
  return m_styles->GetAnnotationParams(styleKey, zoom);
}

// True means the style was accepted, not that an icon was added: BuildBillboard adds none once the
// glyph server is gone.
bool KxMapAnnotationCollector::CreateAnnotation(const KxMapAnnotationParams& params,
                                                const std::shared_ptr<const IKxMapEngine::Pickable>& pickable) {
  if (params.GetStyle() != "billboard_icon") return false;
  BuildBillboard(params, pickable);
  return true;
}

void KxMapAnnotationCollector::BuildBillboard(const KxMapAnnotationParams& params,
                                              const std::shared_ptr<const IKxMapEngine::Pickable>& pickable) {
  // The source placed it on purpose: unlike icons of vector tiles, no
  // ignore flag or alpha decides here.
  std::shared_ptr<KxMapGlyphServer> glyphServer = m_glyphServer.lock();
  // The locked pointer keeps the server alive while the billboard is constructed from a reference
  // to it.
  if (!glyphServer) return;
  m_billboards->emplace_back(params, *glyphServer, pickable);
}

size_t KxMapAnnotationCollector::QueueIconBuilder(const std::shared_ptr<KxMapTile>& tile, eTileDataType kind,
                                                  uint64_t ticket) {
  // Read before the deque is replaced below: with three icons collected this returns 3, and the
  // next batch starts at 0. With none collected a builder is still queued.
  const size_t count = m_billboards->size();
  auto icons = std::make_shared<KxMapBillboardIconBuilder>(m_renderInterface, tile,
                                                           KxMapBillboardIconBuilder::eAnnotationIcons, m_billboards,
                                                           m_clearedLayers, m_billboardIconsAsBillboardLabels);
  // Must precede the push, after which the consumer of the queue may already take the builder.
  icons->BuiltFrom(tile, kind, ticket);
  m_renderPackages->push(icons);
  // The builder shares the old deque, so a new one is made rather than the old one cleared, which
  // would take the icons from the builder.
  m_billboards = std::make_shared<std::deque<KxMapBillboard> >();
  return count;
}
