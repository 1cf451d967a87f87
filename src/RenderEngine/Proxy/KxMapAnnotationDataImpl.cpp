/*
 * Passes an annotation source's calls on to one collector, m_icons, and turns the source's final
 * result into queued work and a tile state. Clearing and creating fill the collector;
 * SetRequestResult then takes the tile from it and, on Complete, queues a builder for what was
 * gathered. Content therefore has to be written before the result is set.
 */
#include "RenderEngine/Proxy/KxMapAnnotationDataImpl.h"

#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Gpu/KxMapStatistics.h"
#include "foundation/Log.h"

using Kx::Foundation::LogLevel_Error;

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("KxMapAnnotationDataImpl");

KxMapAnnotationDataImpl::KxMapAnnotationDataImpl(std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                                 const std::shared_ptr<KxMapTile>& tile,
                                                 const std::shared_ptr<RenderPackageQueue>& renderPackages,
                                                 const std::shared_ptr<KxMapGlyphServer>& glyphServer,
                                                 const std::shared_ptr<KxMapStyleParamsFactory>& styles,
                                                 bool billboardIconsAsBillboardLabels, bool lowDetail)
    : KxMapAnnotationData(lowDetail),
      m_icons(renderInterface, tile, renderPackages, glyphServer, styles, billboardIconsAsBillboardLabels) {
  KxMapStatistics::Instance()->LogTrafficRequestCreated();
}

KxMapAnnotationDataImpl::~KxMapAnnotationDataImpl() { KxMapStatistics::Instance()->LogTrafficRequestDestroyed(); }

void KxMapAnnotationDataImpl::CreateAnnotation(KxMapAnnotationParams params,
                                               const std::shared_ptr<const IKxMapEngine::Pickable>& pickable) {
  // A false return from the collector is taken as an unknown style. The source gets no error back,
  // so the log line is its one sign that the icon was dropped.
  if (!m_icons.CreateAnnotation(params, pickable)) {
    KX_LOG(s_topic, LogLevel_Error) << "KxMapAnnotationData::CreateAnnotation: unknown style: \"" << params.GetStyle()
                                    << "\"";
  }
}

KxMapAnnotationParams KxMapAnnotationDataImpl::GetDefaultAnnotationParams(const std::string& styleKey,
                                                                          unsigned int zoom) const {
  return m_icons.GetDefaultAnnotationParams(styleKey, zoom);
}

void KxMapAnnotationDataImpl::ClearAnnotationLayer(eKxMapLayer layer) { m_icons.ClearAnnotationLayer(layer); }

std::set<eKxMapLayer> KxMapAnnotationDataImpl::RequestedLayers() { return m_icons.RequestedLayers(); }

void KxMapAnnotationDataImpl::SetRequestResult(eKxMapRequestResult result) {
  // Counted before the tile is checked, so results for tiles already gone show in the statistics
  // too.
  KxMapStatistics::Instance()->LogTrafficRequestResult(result);
  std::shared_ptr<KxMapTile> tile = m_icons.Tile().lock();
  // The collector's tile reference is weak, so the tile may have gone while the source was
  // working.
  if (!tile || Withdrawn(*tile, eTileDataType_Annotation)) return;
  // With Fail or NotFound no builder is queued for the collected icons, yet the tile state below
  // is still set.
  if (result == eKxMapRequestResult_Complete) m_icons.QueueIconBuilder(tile, eTileDataType_Annotation, GetTicket());
  SetTileStateFor(tile, eTileDataType_Annotation, result);
}
