#include "RenderEngine/Engine/KxMapTile.h"

#include <algorithm>
#include <cassert>
#include <cfloat>
#include <limits>
#include <ostream>

#include "RenderEngine/Builders/KxMapArrowBuilder.h"
#include "RenderEngine/Builders/KxMapBillboardLabelBuilder.h"
#include "RenderEngine/Builders/KxMapFlatFeatureLabelBuilder.h"
#include "RenderEngine/Builders/KxMapIBO.h"
#include "RenderEngine/Builders/KxMapOffsetEdgeBuilder.h"
#include "RenderEngine/Builders/KxMapPolygonBuilder.h"
#include "RenderEngine/Builders/KxMapRasterTileBuilder.h"
#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Builders/KxMapRouteEdgeBuilder.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapStyleParamsFactory.h"
#include "RenderEngine/Culling/KxMapCullObject.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Proxy/KxMapLandmarks.h"
#include "RenderEngine/Proxy/KxMapNetworkReturns.h"
#include "foundation/FoundationFactory.h"
#include "foundation/Log.h"
#include "foundation/Math/GlobalGrid.h"
#include "foundation/Time.h"

KX_LOG_INIT();

std::atomic<int> KxMapTile::m_initRetryDelayTime{5};
std::atomic<int> KxMapTile::m_retryDelayIncrease{5};
std::atomic<int> KxMapTile::m_maxRetryDelayTime{KxMapTile::kDefaultMaxRetryDelayTime};

namespace {

using Shared = std::shared_lock<std::shared_mutex>;
using Exclusive = std::unique_lock<std::shared_mutex>;

constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();
// Indices are 16-bit: a strip index buffer holds at most this many.
constexpr uint32_t kMaxTrafficIndices = 65535;
constexpr uint32_t kLargestIndex = 65535;

template <typename B>
int64_t VertexBytes(const std::shared_ptr<KxMapRenderData<B> >& rd) {
  if (!rd || !rd->GetVBO()) return 0;
  return static_cast<int64_t>(rd->GetVBO()->Count()) * KxMapRenderData<B>::VertexType::size;
}

template <typename B>
int64_t BytesOf(const std::shared_ptr<KxMapRenderData<B> >& rd) {
  return VertexBytes(rd);
}

// Raster data also hold the textures of their images.
int64_t BytesOf(const std::shared_ptr<KxMapRenderData<KxMapRasterTileBuilder> >& rd) {
  int64_t bytes = VertexBytes(rd);
  if (rd && rd->HasSegments()) {
    for (const KxMapRasterTileBuilder::Segment& segment : rd->GetSegments())
      if (segment.texture) bytes += segment.textureBytes;
  }
  return bytes;
}

std::optional<uint64_t> FramesSince(uint64_t mark, uint64_t frame) {
  if (mark == kNever) return std::nullopt;
  if (mark > frame) return 0;  // a mark from the future is a caller error
  return frame - mark;
}

}  // namespace

KxMapTile::KxMapTile(const KxMapTileId& id, const std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                     const std::shared_ptr<KxMapConf>& presentationConfig,
                     const std::shared_ptr<KxMapStyleParamsFactory>& styleFactory,
                     const std::shared_ptr<KxMapTileRouteProxy>& routeProxy,
                     const std::optional<Kx::math::Point3<double> >& vehiclePosition)
    : m_tileId(id),
      m_renderInterface(renderInterface),
      m_presentationConfig(presentationConfig),
      m_styleFactory(styleFactory),
      m_routeProxy(routeProxy),
      m_zoomLevel(id.GetZoom().value_or(0)),
      m_origin(KxMapTileId::tileIdToPoint(id)),
      m_minElevation(FLT_MAX),
      m_maxElevation(-FLT_MAX),
      m_billboardLabelCullObjects(std::make_shared<CullObjectList>()),
      m_billboardIconCullObjects(std::make_shared<CullObjectList>()),
      m_flatLabelCullObjects(std::make_shared<CullObjectList>()),
      m_pointLabelCullObjects(std::make_shared<CullObjectList>()),
      m_frameCreated(kNever),
      m_frameRendered(kNever),
      m_flatLabelTextZoomLevel(FLT_MAX),
      m_requestedTextZoomLevel(FLT_MAX),
      m_flatLabelsRequireBuild(false),
      m_pointLabelsRequireBuild(false),
      m_billboardLabelsRequireBuild(false),
      m_vehiclePosition(vehiclePosition),
      m_time(Kx::Foundation::FoundationFactory::GetTimeObj()) {
  assert(id.GetZoom() && "m_tileId.GetZoom()");
  m_retryDelay.fill(m_initRetryDelayTime.load());
  m_retryTime.fill(0);
  m_failures.fill(0);
  m_refusals.fill(0);
  m_revalidate.fill(false);
  m_tickets.fill(kNoTicket);
  m_awaiting.fill(false);
  m_tileDataStates.fill(eState_NotLoaded);
  m_renderedToTexture.fill(eRenderedToTexture_Initial);
  if (presentationConfig)
    m_showUnknownTraffic = presentationConfig->GetParam<bool>("view.debug.traffic.debug_intermittent");
  assert(m_showUnknownTraffic && "m_showUnknownTraffic");
}

KxMapTile::~KxMapTile() = default;

void KxMapTile::SetVersion(const std::string& version) {
  Exclusive lock(m_stateLock);
  m_version = version;
}

std::optional<std::string> KxMapTile::GetVersion() const {
  Shared lock(m_stateLock);
  return m_version;
}

std::optional<uint64_t> KxMapTile::FramesSinceCreated(uint64_t frame) const {
  assert((m_frameCreated == kNever || m_frameCreated <= frame) && "m_frameCreated <= frame");
  return FramesSince(m_frameCreated, frame);
}

std::optional<uint64_t> KxMapTile::FramesSinceRendered(uint64_t frame) const {
  assert((m_frameRendered == kNever || m_frameRendered <= frame) && "m_frameRendered <= frame");
  return FramesSince(m_frameRendered, frame);
}

void KxMapTile::UpdateTimer(float dt, uint64_t frame) {
  for (const auto& set : m_landmarks) set->UpdateTimer(dt, frame);
}

bool KxMapTile::RenderedToTexture(KxMapRasterTileData::eProviderType provider, eRenderedToTexture mark) const {
  if (provider < 0 || provider >= KxMapRasterTileData::eProviderType_Count) return false;
  return (m_renderedToTexture[provider] & mark) != 0;
}

void KxMapTile::MarkRenderedToTexture(KxMapRasterTileData::eProviderType provider, eRenderedToTexture mark) {
  if (provider < 0 || provider >= KxMapRasterTileData::eProviderType_Count) return;
  m_renderedToTexture[provider] |= mark;
}

// ---- Render data and bytes ----

void KxMapTile::AddBytes(int64_t delta) {
  // Modular: the total wraps like the unsigned it is.
  m_sizeInBytes.fetch_add(static_cast<uint32_t>(delta), std::memory_order_relaxed);
}

template <typename B>
void KxMapTile::Replace(RenderDataPtr<B>& slot, const RenderDataPtr<B>& rd) {
  const int64_t before = BytesOf(slot);
  slot = rd;
  AddBytes(BytesOf(rd) - before);
}

// The labels' render data are replaced in KxMapTileLabels.cpp.
template void KxMapTile::Replace(RenderDataPtr<KxMapFlatFeatureLabelBuilder>& slot,
                                 const RenderDataPtr<KxMapFlatFeatureLabelBuilder>& rd);
template void KxMapTile::Replace(RenderDataPtr<KxMapBillboardLabelBuilder>& slot,
                                 const RenderDataPtr<KxMapBillboardLabelBuilder>& rd);
template void KxMapTile::Replace(RenderDataPtr<KxMapBillboardIconBuilder>& slot,
                                 const RenderDataPtr<KxMapBillboardIconBuilder>& rd);

void KxMapTile::SetOffsetEdgeRenderData(const RenderDataPtr<KxMapOffsetEdgeBuilder>& rd) {
  Replace(m_offsetEdgeRenderData, rd);
}

void KxMapTile::SetOffsetPatternedEdgeRenderData(const RenderDataPtr<KxMapOffsetPatternedEdgeBuilder>& rd) {
  Replace(m_offsetPatternedEdgeRenderData, rd);
}

void KxMapTile::SetOffsetTrafficRenderData(const RenderDataPtr<KxMapOffsetEdgeTrafficBuilder>& rd) {
  Replace(m_offsetTrafficRenderData, rd);
  m_trafficIndexDue = true;
}

void KxMapTile::SetOffsetPatternedTrafficRenderData(
    const RenderDataPtr<KxMapOffsetPatternedEdgeTrafficBuilder>& rd) {
  Replace(m_offsetPatternedTrafficRenderData, rd);
  m_trafficIndexDue = true;
}

void KxMapTile::SetArrowRenderData(const RenderDataPtr<KxMapArrowBuilder>& rd) { Replace(m_arrowRenderData, rd); }

void KxMapTile::SetPlainPolygonRenderData(const RenderDataPtr<KxMapPlainPolygonBuilder>& rd) {
  Replace(m_plainPolygonRenderData, rd);
}

void KxMapTile::SetPatternedPolygonRenderData(const RenderDataPtr<KxMapPatternedPolygonBuilder>& rd) {
  Replace(m_patternedPolygonRenderData, rd);
}

void KxMapTile::SetOffsetRouteRenderData(const KxMapCRC& name, const RenderDataPtr<KxMapRouteEdgeBuilder>& rd) {
  std::lock_guard<std::mutex> lock(m_tileMutex);
  Replace(m_routeRenderMap[name], rd);
}

KxMapTile::RenderDataPtr<KxMapRouteEdgeBuilder> KxMapTile::GetOffsetRouteRenderData(const KxMapCRC& name) const {
  std::lock_guard<std::mutex> lock(m_tileMutex);
  const auto found = m_routeRenderMap.find(name);
  return found == m_routeRenderMap.end() ? nullptr : found->second;
}

void KxMapTile::ClearRouteData() {
  std::lock_guard<std::mutex> lock(m_tileMutex);
  for (const auto& entry : m_routeRenderMap) AddBytes(-BytesOf(entry.second));
  m_routeRenderMap.clear();
}

void KxMapTile::SetAnnotationIconRenderData(eKxMapLayer layer, const RenderDataPtr<KxMapBillboardIconBuilder>& rd) {
  assert(rd && "rd");
  if (!rd) return;
  Replace(m_annotationIconRenderMap[layer], rd);
}

void KxMapTile::SetTextIconRenderData(eKxMapLayer layer, const RenderDataPtr<KxMapBillboardIconBuilder>& rd) {
  assert(rd && "rd");
  if (!rd) return;
  Replace(m_textIconRenderMap[layer], rd);
}

void KxMapTile::SetRasterTileRenderData(KxMapRasterTileData::eProviderType provider,
                                        const RenderDataPtr<KxMapRasterTileBuilder>& rd) {
  if (!rd) return;
  // The build thread reads the imagery to cancel its texture loads.
  std::lock_guard<std::mutex> lock(m_tileMutex);
  RenderDataPtr<KxMapRasterTileBuilder>& slot = m_rasterRenderMap[provider];
  // An image whose texture arrived with an earlier delivery keeps it rather
  // than waiting for it again.
  if (slot && slot->HasSegments() && rd->HasSegments() && slot != rd) {
    KxMapRasterTileBuilder::Segments& segments = rd->GetSegments();
    const KxMapRasterTileBuilder::Segments& old = slot->GetSegments();
    for (size_t i = 0; i < segments.size() && i < old.size(); ++i) {
      if (!segments[i].texture && segments[i].textureBytes != 0 && old[i].texture) segments[i].texture = old[i].texture;
    }
  }
  // Accounted like every slot: the replaced data's vertices and textures
  // leave the total, so reloads do not pile up released textures.
  Replace(slot, rd);
}

KxMapTile::RenderDataPtr<KxMapRasterTileBuilder> KxMapTile::GetRasterTileRenderData(
    KxMapRasterTileData::eProviderType provider) const {
  std::lock_guard<std::mutex> lock(m_tileMutex);
  const auto found = m_rasterRenderMap.find(provider);
  return found == m_rasterRenderMap.end() ? nullptr : found->second;
}

// ---- Traffic ----

void KxMapTile::SetTrafficFlows(const std::shared_ptr<TrafficFlows>& flows) {
  std::lock_guard<std::mutex> lock(m_tileMutex);
  m_trafficFlows = flows;
  m_trafficIndexDue = true;
}

void KxMapTile::CreateTrafficIBOs(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface) const {
  std::lock_guard<std::mutex> lock(m_tileMutex);
  if (!renderInterface || !m_trafficFlows || !m_trafficIndexDue) return;
  // The indices are of the strips' vertices: strips that changed (new road
  // data) need them anew, from the flows the tile has.
  IndexTraffic(m_offsetTrafficRenderData, m_trafficIBOMap, m_showUnknownTraffic.GetOr(false), renderInterface);
  // Patterned strips draw only traffic whose flow is known.
  IndexTraffic(m_offsetPatternedTrafficRenderData, m_patternedTrafficIBOMap, false, renderInterface);
  m_trafficIndexDue = false;
}

template <typename B>
void KxMapTile::IndexTraffic(const RenderDataPtr<B>& rd, TrafficIBOMap& map, bool showUnknown,
                             const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface) const {
  map.clear();
  if (!rd || !rd->GetVBO() || rd->GetVBO()->Count() == 0 || !rd->HasSegments()) return;
  const auto entry = rd->GetSegments().find(KxMapBaseEdgeBuilder::TrafficKey());
  if (entry == rd->GetSegments().end() || !entry->second) return;
  // The buffers' index lists, all made by this call.
  std::map<TrafficIBOMap::key_type, std::shared_ptr<std::vector<uint16_t> > > indexLists;
  for (const TrafficSegment& segment : *entry->second) {
    if (segment.count == 0 || KxMapCRC::null(segment.trafficId)) continue;
    std::string trafficStyle;
    const auto flow = m_trafficFlows->find(segment.trafficId);
    if (flow != m_trafficFlows->end()) {
      trafficStyle = flow->second;
    } else if (showUnknown) {
      trafficStyle = "traffic.DEBUG_UNKNOWN";
    } else {
      continue;
    }
    if (!m_styleFactory || !m_styleFactory->GetEdgeParams(segment.style, 0).TrafficEnabled(m_zoomLevel)) continue;

    const TrafficIBOMap::key_type key(trafficStyle, segment.style);
    std::shared_ptr<std::vector<uint16_t> >& indices = indexLists[key];
    const uint64_t held = indices ? indices->size() : 0;
    const uint64_t added = held >= kMaxTrafficIndices ? 0 : std::min<uint64_t>(segment.count, kMaxTrafficIndices - held);
    // A 16-bit index past the last addressable vertex would wrap onto
    // unrelated vertices: such a segment is left out.
    const bool joins = held > 0;
    const bool wraps = ((added > 0 || joins) && segment.first > kLargestIndex) ||
                       (added > 0 && segment.first + added - 1 > kLargestIndex);
    if (!wraps) {
      if (!indices) {
        indices = std::make_shared<std::vector<uint16_t> >();
        map[key] = std::make_shared<KxMapIBO>(renderInterface, indices, KxMapGpuCopy::Free);
      }
      if (joins) {
        // A degenerate join between two strips.
        const uint16_t last = indices->back();
        indices->push_back(last);
        indices->push_back(static_cast<uint16_t>(segment.first));
      }
      for (uint64_t k = 0; k < added; ++k) indices->push_back(static_cast<uint16_t>(segment.first + k));
    }
    if (wraps || indices->size() >= kMaxTrafficIndices) {
      KX_LOG_HERE(Kx::Foundation::LogLevel_Error) << "Too much built traffic data for tile:" << m_tileId << "\n"
                                                  << "For traffic style:" << segment.style;
    }
  }
}

// ---- Landmarks ----

void KxMapTile::AddLandmarks(const std::shared_ptr<KxMapLandmarks>& set) { AddLandmarks(set, m_landmarksTicket); }

void KxMapTile::AddLandmarks(const std::shared_ptr<KxMapLandmarks>& set, Ticket ticket) {
  if (ticket != m_landmarksTicket) {
    m_landmarks.clear();
    m_landmarksTicket = ticket;
  }
  if (!set || std::find(m_landmarks.begin(), m_landmarks.end(), set) != m_landmarks.end()) return;
  m_landmarks.push_back(set);
}

void KxMapTile::SetLandmarkRef(int a, int b, int c) {
  Exclusive lock(m_stateLock);
  AddLandmarkRefLocked(a, b, c);
}

void KxMapTile::AddLandmarkRefLocked(int a, int b, int c) {
  for (const KxMapLandmarkRef& ref : m_landmarkRefs)
    if (ref.a == a && ref.b == b && ref.c == c) return;
  m_landmarkRefs.push_back(KxMapLandmarkRef{a, b, c});
}

bool KxMapTile::GetLandmarkRef(int index, int& a, int& b, int& c) const {
  Shared lock(m_stateLock);
  if (static_cast<unsigned>(index) >= m_landmarkRefs.size()) return false;
  const KxMapLandmarkRef& ref = m_landmarkRefs[static_cast<unsigned>(index)];
  a = ref.a;
  b = ref.b;
  c = ref.c;
  return true;
}

// ---- Text form ----

std::ostream& operator<<(std::ostream& os, const KxMapTile& tile) {
  return os << tile.GetTileId() << " State:"
            << " V:" << tile.GetTileDataState(eTileDataType_Vector)
            << " T:" << tile.GetTileDataState(eTileDataType_Traffic)
            << " A:" << tile.GetTileDataState(eTileDataType_Annotation);
}
