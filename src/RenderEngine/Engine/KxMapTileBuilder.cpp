/*
 * Drains a queue of tile requests and cancels into calls on the data proxies, and turns queued
 * label inputs into render packages. Request and Cancel only log and push; Build pops the entries
 * under m_buildMutex, and RequestTile or CancelRequest carries each one out against the record
 * kept in m_requests. On the way out, LoadData picks the proxy and the data object for a kind, and
 * Ask lets the tile decide by ticket whether a new request goes out. That ticket ties the parts
 * together: a cancel withdraws it from the tile, and a label package is queued with the ticket of
 * the vector answer it was built from. Label rebuilds wait in four queues of their own and take a
 * separate path, from the Request...Build methods through RebuildLabels to the render package
 * queue.
 */
#include "RenderEngine/Engine/KxMapTileBuilder.h"

#include <atomic>
#include <cassert>
#include <climits>
#include <cmath>
#include <optional>

#include "RenderEngine/Builders/KxMapBillboardLabelBuilder.h"
#include "RenderEngine/Builders/KxMapFlatLabelBuilder.h"
#include "RenderEngine/Builders/KxMapPointLabelBuilder.h"
#include "RenderEngine/Builders/KxMapRasterTileBuilder.h"
#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Proxy/KxMapTextureLoader.h"
#include "RenderEngine/Proxy/IKxMapAnnotationProxy.h"
#include "RenderEngine/Proxy/IKxMapLandmarkProxy.h"
#include "RenderEngine/Proxy/IKxMapProxyFactory.h"
#include "RenderEngine/Proxy/IKxMapRasterTileProxy.h"
#include "RenderEngine/Proxy/IKxMapTrafficProxy.h"
#include "RenderEngine/Proxy/IKxMapVectorDataProxy.h"
#include "RenderEngine/Proxy/KxMapAnnotationDataImpl.h"
#include "RenderEngine/Proxy/KxMapLandmarkDataImpl.h"
#include "RenderEngine/Proxy/KxMapLandmarkManager.h"
#include "RenderEngine/Proxy/KxMapRasterTileDataImpl.h"
#include "RenderEngine/Proxy/KxMapTileRouteDataImpl.h"
#include "RenderEngine/Proxy/KxMapTileRouteProxy.h"
#include "RenderEngine/Proxy/KxMapTrafficDataImpl.h"
#include "RenderEngine/Proxy/KxMapVectorDataImpl.h"
#include "RenderEngine/Text/KxMapGlyphServer.h"
#include "foundation/Log.h"

using Kx::Foundation::LogLevel_Info;
using Kx::Foundation::LogLevel_Warning;
using Kx::Foundation::Topic;

KX_LOG_INIT();
namespace {

Topic mtbTopic("KxMapTileBuilder");

// Logged requests and cancels of the process; any thread requests and cancels.
std::atomic<unsigned> s_requestCount{0};
std::atomic<unsigned> s_cancelCount{0};

// True when at least one of the given bits is set, not when all are: a mask with just the traffic
// incidents bit passes the test for highlight | incidents.
bool Has(ViewShowConfigMask mask, ViewShowConfigMask bits) { return (mask & bits) != 0; }

// Stale counts as missing, which is how a reload gets asked for. Pending and loaded kinds fail the
// test, so requesting a tile again does not touch them.
bool NeedsLoad(KxMapTile::eState state) {
  return state == KxMapTile::eState_NotLoaded || state == KxMapTile::eState_Stale;
}

// View keys the built-in view document defines; a host document may drop or
// retype them, and the built-in values then apply.
bool BillboardIconsAsBillboardLabels(const KxMapConf& conf) {
  return conf.GetParam<bool>("map.billboard_icons_as_billboard_labels").GetOr(false);
}
double MaxEdgeSegmentAngle(const KxMapConf& conf) {
  return conf.GetParam<double>("map.max_edge_segment_angle").GetOr(45.0);
}

// Cancels a data request that still runs, through the proxy it went to. Its
// answer no longer counts for the tile, whether or not the source still
// gives one.
template <typename Proxy, typename Data>
void CancelIfRunning(const std::shared_ptr<Proxy>& proxy, const std::weak_ptr<Data>& data, KxMapTile* tile,
                     eTileDataType kind) {
  // The proxy slot stays empty until Ask has sent something of the kind, so there is nothing to
  // cancel without it.
  if (!proxy) return;
  // The strong reference keeps the data object alive over both calls below, even if its source
  // lets go of it in between. An expired pointer means that no one holds the request any longer.
  const std::shared_ptr<Data> running = data.lock();
  if (!running) return;
  // The ticket is withdrawn before the proxy is told, so an answer that arrives during the cancel
  // already finds it gone. Without a living tile there is nothing to withdraw from, but the source
  // is still told to stop.
  if (tile) tile->Withdraw(kind, running->GetTicket());
  proxy->CancelRequest(running);
}

// One kind of a tile's record: the data request last sent and the proxy it
// went through.
template <typename Proxy, typename Data>
struct Slot {
  // Both members refer into the TileRequest, so an assignment in Ask updates the record itself. A
  // Slot must not outlive that record.
  std::shared_ptr<Proxy>& proxy;
  std::weak_ptr<Data>& data;
};
// Deduces both types from the arguments, so the callers in LoadData need not spell them out.
template <typename Proxy, typename Data>
Slot<Proxy, Data> SlotOf(std::shared_ptr<Proxy>& proxy, std::weak_ptr<Data>& data) {
  return {proxy, data};
}

// Asks `proxy` for the tile's data of the kind, unless the kind has answered
// meanwhile or the slot's request still waits for its answer there: its
// source holds it, and the kind went back to not loaded meanwhile (the view
// asking afresh for a tile it has waited long for, or a cancel that a new
// request overtook before it reached the source). A second request would
// only join the first one's transfer and have the same answer decoded once
// more, so the kind waits for the first again. The tile decides among the
// three in one step (KxMapTile::ClaimForRequest), so that an answer landing
// meanwhile is neither lost nor asked for again. A request its source
// dropped without an answer has died, and a new one goes out. A new request
// takes the slot, so that a cancel of the tile reaches it; an earlier one
// that still runs (a reload) is withdrawn once the new one is out, so a
// transfer both wait for goes on.
template <typename Proxy, typename Data, typename Make, typename Send>
void Ask(KxMapTile& tile, eTileDataType kind, const std::shared_ptr<Proxy>& proxy, Slot<Proxy, Data> slot,
         const KxMapTileBuilder::AskHook& hook, const Make& make, const Send& send) {
  // Returning ahead of the claim leaves the tile's state for the kind as it was, so a source that
  // is absent does not leave the kind waiting for an answer.
  if (!proxy) return;
  // Held from here to the end of Ask, so the earlier request cannot die between the reading of its
  // ticket and the claim that relies on it.
  const std::shared_ptr<Data> earlier = slot.data.lock();
  // A copy, because slot.proxy is a reference into the record and is overwritten below, while the
  // earlier request must be cancelled at the proxy it was sent through.
  const std::shared_ptr<Proxy> earlierProxy = slot.proxy;
  std::optional<KxMapTile::Ticket> kept;
  // The earlier ticket is offered for keeping only if the request went through the same proxy.
  // After a change of proxy, `kept` stays empty and the claim is made without it.
  if (earlier && earlierProxy == proxy) kept = earlier->GetTicket();
  if (hook) hook(tile, kind);
  const KxMapTile::Claim claim = tile.ClaimForRequest(kind, kept);
  // With the other outcomes the record must stay as it is: its slot may still name the running
  // request that the kind waits for, and a later cancel needs it.
  if (claim.outcome != KxMapTile::eClaim_New) return;
  const auto data = make();
  // Ticket, replaced marks and revalidate flag are all set before send, because from then on the
  // source may work with the data object on a thread of its own.
  data->SetTicket(claim.ticket, claim.alsoTicket);
  data->SetReplacedMarks(tile.ReplacedMarks());
  data->SetRevalidate(claim.revalidate);
  // The record holds the data weakly, so after Ask returns the request lives only as long as
  // something else, such as the source, keeps it. That is why an expired slot reads as a request
  // that no longer runs.
  slot.data = data;
  slot.proxy = proxy;
  send(data);
  if (earlier && earlierProxy) earlierProxy->CancelRequest(earlier);
}

}  // namespace

// ---- Request keys ----

KxMapTileBuilder::RequestKey::RequestKey(const std::shared_ptr<KxMapTile>& tile,
                                         const std::shared_ptr<KxMapConf>& conf)
    : m_tile(tile), m_conf(conf) {
  // The id is copied into the key, so the key keeps its place in the order after the tile has
  // died. A null tile leaves the id empty.
  if (tile) m_tileId = tile->GetTileId();
}

bool KxMapTileBuilder::RequestKey::operator<(const RequestKey& other) const {
  // Handles keys without an id. If both lack one, the result is false in either direction, so they
  // count as equal, as a strict weak ordering requires; if one lacks it, that one comes first.
  if (!m_tileId || !other.m_tileId) return !m_tileId && other.m_tileId;
  if (*m_tileId < *other.m_tileId) return true;
  if (*other.m_tileId < *m_tileId) return false;
  // Compares the owners and not the contents, so two configurations with the same values are still
  // different keys, while copies of one shared pointer give the same key.
  return m_conf.owner_before(other.m_conf);
}

// ---- Construction ----

int KxMapTileBuilder::RasterLevelArgument(double rasterZoomBias) {
  // The finite test has to come first, since a NaN would pass through the comparisons below and
  // reach the cast. Exactly 0.0 gives -1, but a small bias such as 0.3 does not: it rounds to 0.
  if (!std::isfinite(rasterZoomBias) || rasterZoomBias == 0.0) return -1;
  // Halves round upwards, not away from zero: 1.5 gives floor(2.0) = 2, and -1.5 gives floor(-1.0)
  // = -1.
  const double rounded = std::floor(rasterZoomBias + 0.5);
  // Both bounds are checked while the value is still a double, because converting a double outside
  // the int range to int is undefined behaviour.
  if (rounded <= double(INT_MIN)) return INT_MIN;
  if (rounded >= double(INT_MAX)) return INT_MAX;
  return static_cast<int>(rounded);
}

KxMapTileBuilder::KxMapTileBuilder(std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                   const std::shared_ptr<IKxMapProxyFactory>& proxyFactory,
                                   const std::shared_ptr<RenderPackageQueue>& renderPackageQueue,
                                   const std::shared_ptr<KxMapGlyphServer>& glyphServer,
                                   const std::shared_ptr<KxMapTextureLoader>& textureLoader,
                                   const BoundingBoxDisplayConfig& boundingBoxConfig, double rasterZoomBias)
    : m_proxyFactory(proxyFactory),
      m_landmarkManager(std::make_shared<KxMapLandmarkManager>()),
      m_renderPackageQueue(renderPackageQueue),
      m_requests(&requestKeyIsValid, &tileRequestIsValid),
      m_glyphServer(glyphServer),
      m_textureLoader(textureLoader),
      m_rasterZoomBias(rasterZoomBias),
      m_rasterLevel(RasterLevelArgument(rasterZoomBias)),
      m_boundingBoxConfig(boundingBoxConfig),
      m_renderInterface(renderInterface) {
  // The initializer list has already turned such a bias into level -1, the same as for 0; this
  // only reports it.
  if (!std::isfinite(rasterZoomBias)) {
    KX_LOG(mtbTopic, LogLevel_Warning) << "hardcodes.raster_zoom_bias " << rasterZoomBias
                                       << " is not a finite number; 0 is used";
  }
}

KxMapTileBuilder::~KxMapTileBuilder() = default;

// ---- Queueing ----

std::shared_ptr<KxMapTile> KxMapTileBuilder::Create(const Kx::math::QuadCoord& qc, unsigned baseTileSize,
                                                    const std::shared_ptr<KxMapConf>& conf,
                                                    const std::shared_ptr<KxMapStyleParamsFactory>& styles,
                                                    const std::shared_ptr<KxMapTileRouteProxy>& routes,
                                                    ViewShowConfigMask mask,
                                                    const std::optional<Kx::math::Point3<double>>& position) {
  const KxMapTileId id(qc, baseTileSize);
  // An id without a zoom marks a coordinate too deep for the base tile size. Checking before the
  // tile is made means that nothing has to be undone.
  if (!id.GetZoom()) return nullptr;
  auto tile = std::make_shared<KxMapTile>(id, m_renderInterface, conf, styles, routes, position);
  Request(tile, mask);
  return tile;
}

void KxMapTileBuilder::Request(const std::shared_ptr<KxMapTile>& tile, ViewShowConfigMask mask) {
  if (tile) {
    // R counts requests and D cancels, over all builders in the process. fetch_add returns the old
    // value, so + 1 includes this request: the third request after one cancel logs R:3 D:1.
    // Relaxed order is enough because the counts feed nothing but the log.
    KX_LOG(mtbTopic, LogLevel_Info) << "Requesting: " << tile->GetTileId()
                                    << " R:" << s_requestCount.fetch_add(1, std::memory_order_relaxed) + 1
                                    << " D:" << s_cancelCount.load(std::memory_order_relaxed);
  }
  // A null tile is neither logged nor counted, but it is still handed to the queue.
  m_requestQueue.PushRequest(tile, mask);
}

void KxMapTileBuilder::Cancel(const std::shared_ptr<KxMapTile>& tile) {
  if (tile) {
    KX_LOG(mtbTopic, LogLevel_Info) << "Canceling: " << tile->GetTileId()
                                    << " R:" << s_requestCount.load(std::memory_order_relaxed)
                                    << " D:" << s_cancelCount.fetch_add(1, std::memory_order_relaxed) + 1;
  }
  m_requestQueue.PushCancel(tile);
}

// ---- Carrying requests out ----

bool KxMapTileBuilder::Build() {
  // Held for the whole drain, calls into the proxies included. std::mutex is not recursive, so
  // nothing reached from here may call Build or CancelAll on the same thread. Request and Cancel
  // do not take this lock and can go on queueing meanwhile.
  std::lock_guard<std::mutex> lock(m_buildMutex);
  // An invalid entry is the sign that the queue is empty. The queue is asked afresh after each
  // entry, which is how work pushed during the drain is still carried out.
  for (KxMapTileBuilderQueue::Entry entry = m_requestQueue.Pop(); entry.Valid(); entry = m_requestQueue.Pop()) {
    if (entry.request) {
      RequestTile(entry, entry.mask);
    } else {
      CancelRequest(entry);
    }
  }
  return true;
}

void KxMapTileBuilder::RequestTile(const KxMapTileBuilderQueue::Entry& entry, ViewShowConfigMask mask) {
  const std::shared_ptr<KxMapTile>& tile = entry.tile;
  // One record per tile, kept current kind by kind.
  const RequestKey key(tile, entry.conf);
  // A record that is already there is reused, because Ask needs its slots to recognise a request
  // that still runs. Starting a fresh one would lose the way to cancel the earlier requests.
  std::shared_ptr<TileRequest> request = m_requests.find(key).value_or(nullptr);
  if (!request) {
    request = std::make_shared<TileRequest>();
    request->m_tile = tile;
    m_requests.insert(key, request);
  }
  // Relies on the enum values from Vector to Terrain being contiguous. Landmarks are passed over
  // while the vector data is not loaded, and their state stays as it is, so a later request of the
  // tile has to pick them up.
  for (int kind = eTileDataType_Vector; kind <= eTileDataType_Terrain; ++kind) {
    const auto type = static_cast<eTileDataType>(kind);
    if (NeedsLoad(tile->GetTileDataState(type))) LoadData(request, tile, type, mask);
  }
  // This only queues a rebuild, and only if the tile has label inputs from an earlier vector
  // answer. The package itself is made in RebuildLabels, not during Build.
  if (!tile->GetBillboardLabelRenderData()) RequestBillboardTextBuild(tile);
}

bool KxMapTileBuilder::Shows(const KxMapTile& tile, eTileDataType kind, ViewShowConfigMask mask) {
  // Takes precedence over every other bit: in a heights-only view even vector data, which the
  // switch below would let through, is not asked for.
  if (Has(mask, eViewShowMask_HeightsOnly)) return kind == eTileDataType_Terrain && ShowTerrain(mask);
  switch (kind) {
    case eTileDataType_Traffic:
      return Has(mask, eViewShowMask_TrafficHighlight | eViewShowMask_TrafficIncidents);
    case eTileDataType_Landmark:
      // The vector data names the landmark blocks.
      return Has(mask, eViewShowMask_Landmarks) &&
             tile.GetTileDataState(eTileDataType_Vector) == KxMapTile::eState_Loaded;
    case eTileDataType_Aerial:
      return Has(mask, eViewShowMask_Aerial);
    case eTileDataType_RasterRoad:
      return Has(mask, eViewShowMask_RasterRoad);
    case eTileDataType_Terrain:
      return ShowTerrain(mask);
    case eTileDataType_AerialWithLabels:
      return false;
    // Vector, route and annotation data do not depend on the mask here. The mask bits for regions,
    // roads and text are instead passed to the vector data object in LoadData.
    default:
      return true;
  }
}

// Has to use the same proxy sources as LoadData: a kind added to one switch needs its case in the
// other, or the answer here no longer matches what Build sends. It takes no lock, as
// m_proxyFactory is not reassigned after construction.
bool KxMapTileBuilder::Serves(const KxMapTile& tile, eTileDataType kind, ViewShowConfigMask mask) const {
  if (!Shows(tile, kind, mask)) return false;
  switch (kind) {
    case eTileDataType_Vector:
      return m_proxyFactory->GetVectorDataProxy() != nullptr;
    case eTileDataType_Traffic:
      return m_proxyFactory->GetTrafficProxy() != nullptr;
    case eTileDataType_Route:
      return tile.TileRouteProxy() != nullptr;
    case eTileDataType_Annotation:
      return m_proxyFactory->GetAnnotationProxy() != nullptr;
    case eTileDataType_Landmark:
      return m_proxyFactory->GetLandmarkProxy() != nullptr;
    case eTileDataType_Aerial:
    case eTileDataType_RasterRoad:
    case eTileDataType_Terrain:
      return m_proxyFactory->GetRasterTileProxy() != nullptr;
    default:
      return false;
  }
}

void KxMapTileBuilder::LoadData(const std::shared_ptr<TileRequest>& request, const std::shared_ptr<KxMapTile>& tile,
                                eTileDataType kind, ViewShowConfigMask mask) {
  if (!Shows(*tile, kind, mask)) return;
  const bool lowDetail = Has(mask, eViewShowMask_LowDetail);
  // Makes the send step for any proxy type. The proxy may be null at this point: it is merely
  // captured, and Ask returns before calling send when there is no proxy.
  const auto requestTile = [](const auto& proxy) {
    return [proxy](const auto& data) { proxy->RequestTile(data); };
  };
  switch (kind) {
    case eTileDataType_Vector: {
      const std::shared_ptr<IKxMapVectorDataProxy> proxy = m_proxyFactory->GetVectorDataProxy();
      // The make lambda runs inside Ask, and only for a new claim. So its captures by reference
      // stay valid, and no data object is built when the kind goes on waiting for an earlier
      // request.
      Ask(*tile, kind, proxy, SlotOf(request->m_vectorProxy, request->m_vectorData), m_askHook,
          [&] {
            return std::make_shared<KxMapVectorDataImpl>(
                m_renderInterface, tile, m_renderPackageQueue, m_glyphServer, tile->StyleParamsFactory(),
                m_boundingBoxConfig, Has(mask, eViewShowMask_Regions), Has(mask, eViewShowMask_Roads),
                Has(mask, eViewShowMask_Text2D | eViewShowMask_Text3D), lowDetail);
          },
          requestTile(proxy));
      return;
    }
    case eTileDataType_Traffic: {
      const std::shared_ptr<IKxMapTrafficProxy> proxy = m_proxyFactory->GetTrafficProxy();
      Ask(*tile, kind, proxy, SlotOf(request->m_trafficProxy, request->m_trafficData), m_askHook,
          [&] {
            auto data = std::make_shared<KxMapTrafficDataImpl>(
                m_renderInterface, tile, m_renderPackageQueue, m_glyphServer, tile->StyleParamsFactory(),
                BillboardIconsAsBillboardLabels(*tile->PresentationConfig()), lowDetail);
            // The traffic must match the vector data it lies on.
            if (std::optional<std::string> version = tile->GetVersion()) data->SetVersion(*version);
            return data;
          },
          requestTile(proxy));
      return;
    }
    case eTileDataType_Route: {
      // The route proxy comes from the tile, not from the factory, so tiles of the same builder
      // can use different ones.
      const std::shared_ptr<KxMapTileRouteProxy>& proxy = tile->TileRouteProxy();
      Ask(*tile, kind, proxy, SlotOf(request->m_routeProxy, request->m_routeData), m_askHook,
          [&] {
            return std::make_shared<KxMapTileRouteDataImpl>(m_renderInterface, tile, m_renderPackageQueue,
                                                            MaxEdgeSegmentAngle(*tile->PresentationConfig()),
                                                            tile->StyleParamsFactory());
          },
          requestTile(proxy));
      return;
    }
    case eTileDataType_Annotation: {
      const std::shared_ptr<IKxMapAnnotationProxy> proxy = m_proxyFactory->GetAnnotationProxy();
      Ask(*tile, kind, proxy, SlotOf(request->m_annotationProxy, request->m_annotationData), m_askHook,
          [&] {
            return std::make_shared<KxMapAnnotationDataImpl>(
                m_renderInterface, tile, m_renderPackageQueue, m_glyphServer, tile->StyleParamsFactory(),
                BillboardIconsAsBillboardLabels(*tile->PresentationConfig()), lowDetail);
          },
          requestTile(proxy));
      return;
    }
    case eTileDataType_Landmark: {
      const std::shared_ptr<IKxMapLandmarkProxy> proxy = m_proxyFactory->GetLandmarkProxy();
      // Sets of the service's earlier address are not found again.
      if (proxy) m_landmarkManager->UseAddress(proxy->AddressVersion());
      Ask(*tile, kind, proxy, SlotOf(request->m_landmarkProxy, request->m_landmarkData), m_askHook,
          [&] {
            return std::make_shared<KxMapLandmarkDataImpl>(m_renderInterface, tile, m_textureLoader,
                                                           m_renderPackageQueue, m_landmarkManager,
                                                           tile->StyleParamsFactory());
          },
          requestTile(proxy));
      return;
    }
    case eTileDataType_Aerial:
      // With terrain shown, aerial and road imagery goes out at level -2 whatever the bias;
      // without terrain, a bias of 0 gives level -1. The heightmap below passes false, so it keeps
      // the bias level even though terrain is shown.
      RequestRasterImagery(tile, request, KxMapRasterTileData::eProviderType_AerialPhotos, ShowTerrain(mask));
      return;
    case eTileDataType_RasterRoad:
      RequestRasterImagery(tile, request, KxMapRasterTileData::eProviderType_RasterRoad, ShowTerrain(mask));
      return;
    case eTileDataType_Terrain:
      RequestRasterImagery(tile, request, KxMapRasterTileData::eProviderType_Heightmap, false);
      return;
    default:
      // Tiles never ask for labelled aerial imagery.
      return;
  }
}

void KxMapTileBuilder::RequestRasterImagery(const std::shared_ptr<KxMapTile>& tile,
                                            const std::shared_ptr<TileRequest>& request,
                                            KxMapRasterTileData::eProviderType provider, bool terrain) {
  // The provider indexes m_rasterData further down, so a value outside the range must not get past
  // this line.
  if (provider < 0 || provider >= KxMapRasterTileData::eProviderType_Count) return;
  assert(provider != KxMapRasterTileData::eProviderType_AerialPhotosWithLabels && "provider");
  const eTileDataType kind = KxMapRasterTileData::DataType(provider);
  const std::shared_ptr<IKxMapRasterTileProxy> proxy = m_proxyFactory->GetRasterTileProxy();
  // Imagery draped over terrain is fetched two levels coarser.
  const int level = terrain ? -2 : m_rasterLevel;
  // Each provider has its own data entry, so aerial, road and heightmap requests of one tile run
  // side by side, while the record keeps a single raster proxy for them.
  Ask(*tile, kind, proxy, SlotOf(request->m_rasterProxy, request->m_rasterData[provider]), m_askHook,
      [&] {
        return std::make_shared<KxMapRasterTileDataImpl>(m_renderInterface, tile, provider, m_renderPackageQueue,
                                                         m_textureLoader, false);
      },
      [&proxy, level](const auto& data) { proxy->RequestTile(data, level); });
}

// ---- Cancels ----

bool KxMapTileBuilder::CancelRequest(const KxMapTileBuilderQueue::Entry& entry) {
  const std::shared_ptr<KxMapTile>& tile = entry.tile;
  // Takes the record out of the map, so a second cancel finds nothing and returns false, and a
  // later request of the tile begins with empty slots.
  const std::optional<std::shared_ptr<TileRequest>> extracted = m_requests.extract(RequestKey(tile, entry.conf));
  if (!extracted) return false;
  // Landmarks are included under the same vector condition that Shows sets for requesting them.
  // The state is read before CancelData runs, since withdrawing the vector request can change it.
  CancelData(**extracted, tile->GetTileDataState(eTileDataType_Vector) == KxMapTile::eState_Loaded);
  // The data requests are dealt with by now; this stops the texture loads of imagery that has
  // already become render data.
  for (int provider = 0; provider < KxMapRasterTileData::eProviderType_Count; ++provider) {
    CancelRasterRequest(tile, static_cast<KxMapRasterTileData::eProviderType>(provider));
  }
  tile->CancelAllPendingData();
  // Raster kinds still pending go back to not loaded, because NeedsLoad passes over a pending kind
  // and a later request would otherwise not ask for it.
  for (eTileDataType kind : {eTileDataType_Aerial, eTileDataType_AerialWithLabels, eTileDataType_RasterRoad,
                             eTileDataType_Terrain}) {
    CancelTileDataState(tile, kind);
  }
  return true;
}

void KxMapTileBuilder::CancelData(const TileRequest& request, bool landmarks) {
  // The record only observes its tile. If the tile has died, the pointer below is null and
  // CancelIfRunning skips the withdrawal but still cancels at the proxy.
  const std::shared_ptr<KxMapTile> tile = request.m_tile.lock();
  KxMapTile* const answered = tile.get();
  CancelIfRunning(request.m_vectorProxy, request.m_vectorData, answered, eTileDataType_Vector);
  CancelIfRunning(request.m_trafficProxy, request.m_trafficData, answered, eTileDataType_Traffic);
  CancelIfRunning(request.m_annotationProxy, request.m_annotationData, answered, eTileDataType_Annotation);
  CancelIfRunning(request.m_routeProxy, request.m_routeData, answered, eTileDataType_Route);
  if (landmarks) CancelIfRunning(request.m_landmarkProxy, request.m_landmarkData, answered, eTileDataType_Landmark);
  for (int provider = 0; provider < KxMapRasterTileData::eProviderType_Count; ++provider) {
    CancelIfRunning(request.m_rasterProxy, request.m_rasterData[provider], answered,
                    KxMapRasterTileData::DataType(static_cast<KxMapRasterTileData::eProviderType>(provider)));
  }
}

std::vector<std::weak_ptr<const void>> KxMapTileBuilder::CancelAll() {
  // A request found alive here and let go of meanwhile goes on this thread,
  // after the lock.
  std::vector<std::shared_ptr<const KxMapDataRequest>> alive;
  std::lock_guard<std::mutex> lock(m_buildMutex);
  // Popped entries are dropped without being carried out. This comes first, so that no queued
  // request is left to create a record after the map has been emptied.
  while (m_requestQueue.Pop().Valid()) {
  }
  for (const std::shared_ptr<TileRequest>& request : m_requests.extractAll()) {
    // Landmarks are cancelled whatever the state of the vector data, since at teardown no recorded
    // request may be left out.
    CancelData(*request, true);
    // The slots are locked after the cancel, so a request that its source released at once does
    // not show up. The loop variable is a copy because the elements of an initializer list are
    // const and cannot be moved from.
    for (std::shared_ptr<const KxMapDataRequest> data :
         {std::shared_ptr<const KxMapDataRequest>(request->m_vectorData.lock()),
          std::shared_ptr<const KxMapDataRequest>(request->m_trafficData.lock()),
          std::shared_ptr<const KxMapDataRequest>(request->m_annotationData.lock()),
          std::shared_ptr<const KxMapDataRequest>(request->m_landmarkData.lock()),
          std::shared_ptr<const KxMapDataRequest>(request->m_routeData.lock())}) {
      if (data) alive.push_back(std::move(data));
    }
    for (const std::weak_ptr<KxMapRasterTileData>& raster : request->m_rasterData) {
      if (auto data = raster.lock()) alive.push_back(std::move(data));
    }
  }
  // Only weak references are returned. The strong ones in `alive` are gone by the time the caller
  // has the result, so they do not hold up its wait for the sources.
  std::vector<std::weak_ptr<const void>> cancelled;
  for (const auto& data : alive) cancelled.push_back(data->Life());
  return cancelled;
}

void KxMapTileBuilder::CancelRasterRequest(const std::shared_ptr<KxMapTile>& tile,
                                           KxMapRasterTileData::eProviderType provider) {
  const KxMapTile::RenderDataPtr<KxMapRasterTileBuilder> renderData = tile->GetRasterTileRenderData(provider);
  // Without render data, segments or a texture loader there is no texture load to cancel.
  if (!renderData || !renderData->HasSegments() || !m_textureLoader) return;
  for (const KxMapRasterTileBuilder::Segment& segment : renderData->GetSegments()) {
    m_textureLoader->CancelAsyncLoad(segment.texture);
  }
}

void KxMapTileBuilder::CancelTileDataState(const std::shared_ptr<KxMapTile>& tile, eTileDataType kind) {
  // Only a pending kind is reset. Loaded data stays usable after a cancel, and a stale kind stays
  // stale, which NeedsLoad picks up as well.
  if (tile->GetTileDataState(kind) == KxMapTile::eState_Pending) {
    tile->SetTileDataState(kind, KxMapTile::eState_NotLoaded);
  }
}

// ---- Label rebuilds ----

namespace {

template <typename Data>
using RebuildQueue = KxThreadSafeQueue<KxMapTileBuilder::LabelRequest<Data>>;

template <typename Data>
void QueueRebuild(RebuildQueue<Data>& queue, const std::shared_ptr<KxMapTile>& tile,
                  const KxMapTile::LabelInputs<Data>& inputs) {
  // The queued entry holds the tile weakly but shares the build data, so waiting for a rebuild
  // does not keep a released tile alive. Null data means there is nothing to rebuild from.
  if (inputs.data) queue.push({tile, inputs.data, inputs.answer});
}

// The next queued rebuild; none when the queue is empty, or its tile has
// died or withdrawn the answer its inputs came from since.
template <typename Data>
std::optional<std::pair<std::shared_ptr<KxMapTile>, KxMapTileBuilder::LabelRequest<Data>>> PopRebuild(
    RebuildQueue<Data>& queue) {
  // The entry is taken off the queue before it is checked, so an outdated one is used up and
  // leaves its queue without a rebuild for this call.
  std::optional<KxMapTileBuilder::LabelRequest<Data>> next = queue.pop();
  if (!next) return std::nullopt;
  std::shared_ptr<KxMapTile> tile = next->tile.lock();
  // Saves building labels that are already outdated. The answer can still be withdrawn while the
  // package waits, which is why QueueRebuilt hands on the same ticket.
  if (!tile || !tile->IsCurrent(eTileDataType_Vector, next->answer)) return std::nullopt;
  return std::make_pair(std::move(tile), std::move(*next));
}

}  // namespace

void KxMapTileBuilder::RequestFlatTextBuild(const std::shared_ptr<KxMapTile>& tile) {
  if (tile) QueueRebuild(m_flatLabelQueue, tile, tile->GetFlatLabelInputs());
}

void KxMapTileBuilder::RequestFlatPointTextBuild(const std::shared_ptr<KxMapTile>& tile) {
  // The inputs have the same type as those of the flat labels, but they need a queue of their own
  // because RebuildLabels picks the builder by queue.
  if (tile) QueueRebuild(m_pointLabelQueue, tile, tile->GetPointLabelInputs());
}

void KxMapTileBuilder::RequestBillboardTextBuild(const std::shared_ptr<KxMapTile>& tile) {
  if (tile) QueueRebuild(m_billboardLabelQueue, tile, tile->GetBillboardLabelInputs());
}

void KxMapTileBuilder::RequestTextIconBuild(const std::shared_ptr<KxMapTile>& tile) {
  if (tile) QueueRebuild(m_textIconQueue, tile, tile->GetTextIconInputs());
}

bool KxMapTileBuilder::HasLabelRebuilds(const std::function<bool(const KxMapTile&)>& needed) const {
  const auto waits = [&needed](const auto& request) {
    // Entries of dead tiles do not count as waiting. The ticket is not looked at, so an entry
    // whose answer has been withdrawn still counts until it is popped.
    const std::shared_ptr<KxMapTile> tile = request.tile.lock();
    return tile && needed(*tile);
  };
  return m_flatLabelQueue.any_of(waits) || m_pointLabelQueue.any_of(waits) || m_billboardLabelQueue.any_of(waits) ||
         m_textIconQueue.any_of(waits);
}

void KxMapTileBuilder::QueueRebuilt(const std::shared_ptr<KxMapTile>& tile, uint64_t answer,
                                    const std::shared_ptr<KxMapRenderPackage>& package) {
  // The labels of an answer withdrawn since (a reload, a newer answer) are
  // not built again over what replaces them.
  package->BuiltFrom(tile, eTileDataType_Vector, answer);
  // The push comes last, since a consumer may take the package at once and must find the ticket
  // already set.
  m_renderPackageQueue->push(package);
}

bool KxMapTileBuilder::GlyphsFit(const KxMapGlyphRequest& request) const {
  return m_glyphServer && m_glyphServer->CouldHold(request);
}

void KxMapTileBuilder::RebuildLabels() {
  // The four blocks are independent: an empty queue does not keep the others from being served,
  // and one call makes at most four packages. The popped pair owns the tile and its inputs for the
  // length of its block.
  if (const auto flat = PopRebuild(m_flatLabelQueue)) {
    const std::shared_ptr<KxMapTile>& tile = flat->first;
    QueueRebuilt(tile, flat->second.answer,
                 std::make_shared<KxMapFlatLabelBuilder>(m_renderInterface, tile, m_glyphServer, flat->second.data,
                                                         m_boundingBoxConfig, tile->StyleParamsFactory()));
    KX_LOG(mtbTopic, LogLevel_Info) << "Rebuilding flat labels";
  }
  if (const auto point = PopRebuild(m_pointLabelQueue)) {
    const std::shared_ptr<KxMapTile>& tile = point->first;
    QueueRebuilt(tile, point->second.answer,
                 std::make_shared<KxMapPointLabelBuilder>(m_renderInterface, tile, m_glyphServer, point->second.data,
                                                          m_boundingBoxConfig, tile->StyleParamsFactory()));
    KX_LOG(mtbTopic, LogLevel_Info) << "Rebuilding point labels";
  }
  if (const auto billboard = PopRebuild(m_billboardLabelQueue)) {
    const std::shared_ptr<KxMapTile>& tile = billboard->first;
    QueueRebuilt(tile, billboard->second.answer,
                 std::make_shared<KxMapBillboardLabelBuilder>(m_renderInterface, tile, m_glyphServer,
                                                              billboard->second.data, tile->StyleParamsFactory()));
    KX_LOG(mtbTopic, LogLevel_Info) << "Rebuilding billboard labels";
  }
  if (const auto icons = PopRebuild(m_textIconQueue)) {
    const std::shared_ptr<KxMapTile>& tile = icons->first;
    const KxMapBillboardIconBuilder::TextIcons& inputs = *icons->second.data;
    // A copy of their own: the builder asks for the glyphs into it.
    auto billboards = inputs.billboards ? std::make_shared<KxMapBillboardIconBuilder::Billboards>(*inputs.billboards)
                                        : std::make_shared<KxMapBillboardIconBuilder::Billboards>();
    auto builder = std::make_shared<KxMapBillboardIconBuilder>(m_renderInterface, tile,
                                                               KxMapBillboardIconBuilder::eTextIcons, billboards,
                                                               nullptr, inputs.iconsAsBillboardLabels);
    // The glyph server is given to the builder before the package is queued, while no other thread
    // can reach it yet.
    builder->AskGlyphsFrom(m_glyphServer);
    QueueRebuilt(tile, icons->second.answer, builder);
    KX_LOG(mtbTopic, LogLevel_Info) << "Rebuilding icon texts";
  }
}
