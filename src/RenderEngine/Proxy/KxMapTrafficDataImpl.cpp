#include "RenderEngine/Proxy/KxMapTrafficDataImpl.h"

#include <cassert>

#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Gpu/KxMapStatistics.h"
#include "foundation/Log.h"

using Kx::Foundation::LogLevel_Error;
using Kx::Foundation::LogLevel_Info;
using Kx::Foundation::LogLevel_Warning;

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("KxMapTrafficDataImpl");

namespace {
// The tile's traffic flow and incident statuses.
const uint32_t kNothingLoaded = 1;
const uint32_t kSomeLoaded = 2;
}  // namespace

KxMapTrafficDataImpl::KxMapTrafficDataImpl(std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                           const std::shared_ptr<KxMapTile>& tile,
                                           const std::shared_ptr<RenderPackageQueue>& renderPackages,
                                           const std::shared_ptr<KxMapGlyphServer>& glyphServer,
                                           const std::shared_ptr<KxMapStyleParamsFactory>& styles,
                                           bool billboardIconsAsBillboardLabels, bool lowDetail)
    : KxMapTrafficData(lowDetail),
      m_icons(renderInterface, tile, renderPackages, glyphServer, styles, billboardIconsAsBillboardLabels),
      m_flows(std::make_shared<std::map<KxMapCRC, std::string> >()) {
  KxMapStatistics::Instance()->LogTrafficRequestCreated();
}

KxMapTrafficDataImpl::~KxMapTrafficDataImpl() { KxMapStatistics::Instance()->LogTrafficRequestDestroyed(); }

void KxMapTrafficDataImpl::NewTrafficFlow(const std::string& trafficId, const std::string& style) {
  (*m_flows)[KxMapCRC(trafficId)] = "traffic." + style;
}

void KxMapTrafficDataImpl::CreateAnnotation(KxMapAnnotationParams params,
                                            const std::shared_ptr<const IKxMapEngine::Pickable>& pickable) {
  if (!m_icons.CreateAnnotation(params, pickable)) {
    KX_LOG(s_topic, LogLevel_Error) << "KxMapTrafficDataImpl::CreateAnnotation: unknown style: \""
                                    << params.GetStyle() << "\"";
  }
}

KxMapAnnotationParams KxMapTrafficDataImpl::GetDefaultAnnotationParams(const std::string& styleKey,
                                                                       unsigned int zoom) const {
  return m_icons.GetDefaultAnnotationParams(styleKey, zoom);
}

void KxMapTrafficDataImpl::ClearAnnotationLayer(eKxMapLayer layer) { m_icons.ClearAnnotationLayer(layer); }

std::set<eKxMapLayer> KxMapTrafficDataImpl::RequestedLayers() { return m_icons.RequestedLayers(); }

void KxMapTrafficDataImpl::SetRequestResult(eKxMapRequestResult result) {
  KxMapStatistics::Instance()->LogTrafficRequestResult(result);
  std::shared_ptr<KxMapTile> tile = m_icons.Tile().lock();
  // A withdrawn request's traffic would land over its replacement's.
  if (!tile || Withdrawn(*tile, eTileDataType_Traffic)) return;
  Landing();
  switch (result) {
    case eKxMapRequestResult_Fail:
      // A first load that fails leaves both statuses at 0: no traffic is
      // drawn until a later answer.
      // The transfer's own line says why; retried on its back-off.
      KX_LOG(s_topic, LogLevel_Warning) << "SetRequestResult(" << GetTileId() << "): Fail";
      break;
    case eKxMapRequestResult_NotFound:
      // The service has no traffic here: an answer, no fault.
      KX_LOG(s_topic, LogLevel_Info) << "SetRequestResult(" << GetTileId() << "): Not Found";
      // Drawable without traffic: whatever an earlier answer brought goes,
      // its flows and the icons of the traffic layers.
      for (const eKxMapLayer layer : IconLayers()) m_icons.ClearAnnotationLayer(layer);
      m_icons.QueueIconBuilder(tile, eTileDataType_Traffic, GetTicket());
      tile->SetTrafficContent(eTileDataType_Traffic, GetTicket(), std::make_shared<KxMapTile::TrafficFlows>(),
                              kNothingLoaded, kNothingLoaded);
      break;
    case eKxMapRequestResult_Complete: {
      const size_t incidents = m_icons.QueueIconBuilder(tile, eTileDataType_Traffic, GetTicket());
      tile->SetTrafficContent(eTileDataType_Traffic, GetTicket(), m_flows,
                              m_flows->empty() ? kNothingLoaded : kSomeLoaded,
                              incidents == 0 ? kNothingLoaded : kSomeLoaded);
      break;
    }
    default:
      assert(false && "a completion carries Complete, Fail or NotFound");
      return;
  }
  // The statuses go first, so that a frame seeing the traffic loaded sees
  // what it held. The traffic answer brings the tile's incident icons: it
  // answers the annotation kind too, unless that kind was reloaded or asked
  // anew meanwhile.
  SetTileStateFor(tile, eTileDataType_Traffic, result);
}
