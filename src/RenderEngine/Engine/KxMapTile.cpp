/*
 * Keeps what one map tile has asked for, received and built: a load state per data kind with retry
 * back-off, render data with a running byte total, label inputs, traffic index buffers, cull
 * objects and heights. A builder claims a kind and gets a ticket, and an answer is written only
 * while that ticket is still the kind's current one, so late answers to dropped requests change
 * nothing. Failures stay stored as failed and read as not loaded once their retry is due. The
 * states, tickets and label data are under m_stateLock, the requested annotation layers under
 * m_layerLock, and the route, raster and traffic flow data under m_tileMutex. Where these nest,
 * m_stateLock is taken first, so code that holds one of the other two must not ask for a state.
 */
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

// Seconds, multiplied by 1000 where the retry time is set. With these values a kind that keeps
// failing waits 5 s, then 10 s, then 15 s, until the maximum holds it. Tiles read them when they
// are built and after each success, so a change reaches existing tiles gradually.
std::atomic<int> KxMapTile::m_initRetryDelayTime{5};
std::atomic<int> KxMapTile::m_retryDelayIncrease{5};
std::atomic<int> KxMapTile::m_maxRetryDelayTime{KxMapTile::kDefaultMaxRetryDelayTime};

namespace {

using Shared = std::shared_lock<std::shared_mutex>;
using Exclusive = std::unique_lock<std::shared_mutex>;

// Marks a frame stamp that was never set. FramesSince turns it into an empty answer, so that it is
// not mistaken for a very old or a future frame.
constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();
// Indices are 16-bit: a strip index buffer holds at most this many.
constexpr uint32_t kMaxTrafficIndices = 65535;
constexpr uint32_t kLargestIndex = 65535;

// Guards the arrays indexed by kind. eTileDataType_End fails the test on purpose, as AlsoAnswers
// returns it to say that there is no second kind.
bool ValidKind(eTileDataType type) { return type >= 0 && type < eTileDataType_End; }

// A sum can overflow only when both terms have the same sign, so the sign of b alone tells which
// limit was passed.
int64_t SaturatingAdd(int64_t a, int64_t b) {
  int64_t sum;
  if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? std::numeric_limits<int64_t>::max()
                                                       : std::numeric_limits<int64_t>::min();
  return sum;
}

// Equal signs overflow upwards and different signs downwards. A zero factor never overflows, so it
// needs no case of its own.
int64_t SaturatingMultiply(int64_t a, int64_t b) {
  int64_t product;
  if (__builtin_mul_overflow(a, b, &product)) return (a > 0) == (b > 0) ? std::numeric_limits<int64_t>::max()
                                                                        : std::numeric_limits<int64_t>::min();
  return product;
}

template <typename B>
int64_t VertexBytes(const std::shared_ptr<KxMapRenderData<B> >& rd) {
  // Missing data count as zero bytes, which lets Replace take an empty slot or an empty
  // replacement without a special case.
  if (!rd || !rd->GetVBO()) return 0;
  return static_cast<int64_t>(rd->GetVBO()->Count()) * KxMapRenderData<B>::VertexType::size;
}

// The general case. For raster data the plain overload below is chosen instead, since a
// non-template function wins over a template that matches equally well, so Replace counts textures
// without knowing about them.
template <typename B>
int64_t BytesOf(const std::shared_ptr<KxMapRenderData<B> >& rd) {
  return VertexBytes(rd);
}

// Raster data also hold the textures of their images.
int64_t BytesOf(const std::shared_ptr<KxMapRenderData<KxMapRasterTileBuilder> >& rd) {
  int64_t bytes = VertexBytes(rd);
  // A segment whose texture has not arrived adds nothing, though its textureBytes may already be
  // set. A texture must therefore be in its segment before the data go through Replace to be
  // counted.
  if (rd && rd->HasSegments()) {
    for (const KxMapRasterTileBuilder::Segment& segment : rd->GetSegments())
      if (segment.texture) bytes += segment.textureBytes;
  }
  return bytes;
}

// Empty when the mark was never set, otherwise the distance: a mark of 10 seen in frame 13 gives
// 3. A later mark gives 0, because the unsigned subtraction would otherwise wrap to a huge count.
std::optional<uint64_t> FramesSince(uint64_t mark, uint64_t frame) {
  if (mark == kNever) return std::nullopt;
  if (mark > frame) return 0;  // a mark from the future is a caller error
  return frame - mark;
}

// The first image's texture of some raster data, when it has loaded.
std::shared_ptr<KxMapTexture> LoadedFirstTexture(const std::shared_ptr<KxMapRenderData<KxMapRasterTileBuilder> >& rd) {
  if (!rd || !rd->HasSegments() || rd->GetSegments().empty()) return nullptr;
  const std::shared_ptr<KxMapTexture>& texture = rd->GetSegments().front().texture;
  return texture && texture->IsLoaded() ? texture : nullptr;
}

}  // namespace

// The lowest height starts above the highest, which is how the elevation methods recognise a range
// that is not known yet. FLT_MAX as a text zoom likewise means that no zoom was built or
// requested, as it equals no real zoom.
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
  // The delay in force now is copied into each kind, which then lengthens its own copy with each
  // failure, so one kind's failures do not slow down another's retries.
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

// Stores the version alone. The overload that takes a ticket also drops the traffic that belonged
// to the old version.
void KxMapTile::SetVersion(const std::string& version) {
  Exclusive lock(m_stateLock);
  m_version = version;
}

std::optional<std::string> KxMapTile::GetVersion() const {
  Shared lock(m_stateLock);
  return m_version;
}

// ---- Data states ----

KxMapTile::eState KxMapTile::AdjustLocked(eTileDataType type, eState state) const {
  // Only a failure depends on time. It is judged at each read, so no timer has to turn a failed
  // kind back to not loaded, and the stored value goes on saying that the last request failed.
  if (state != eState_Failed) return state;
  if (m_time->steadyTimeInMs() > m_retryTime[type]) return eState_NotLoaded;
  // No answer came: the network has come back since, so the rest of the
  // back-off would only keep the tile from it.
  const std::optional<uint64_t>& unanswered = m_unanswered[type];
  // The count noted with the failure is compared with the present one. Noted at 3 and now 4, the
  // kind is due at once; still 3, or with no count noted, it waits out its delay.
  return unanswered && KxMapNetworkReturns::Count() > *unanswered ? eState_NotLoaded : eState_Failed;
}

KxMapTile::eState KxMapTile::GetTileDataState(eTileDataType type) const {
  assert(ValidKind(type) && "size_t(dataType) < m_tileDataStates.size()");
  if (!ValidKind(type)) return eState_NotLoaded;
  Shared lock(m_stateLock);
  return ReadLocked(type);
}

KxMapTile::eState KxMapTile::ReadLocked(eTileDataType type) const {
  // Traffic refers to the tile's roads by id, so it is of no use before the road data are there.
  // Reading it as loaded until then keeps RequiresLoad, ClaimForRequest and WaitsFor from asking
  // or waiting for it, whatever its stored state is.
  if (type == eTileDataType_Traffic && StoredState(eTileDataType_Vector) != eState_Loaded) return eState_Loaded;
  return StoredState(type);
}

// Applies the retry rule to a state the caller supplies instead of the stored one, with this
// kind's retry time.
KxMapTile::eState KxMapTile::AdjustStateForRetry(eTileDataType type, eState state) const {
  if (!ValidKind(type)) return state;
  Shared lock(m_stateLock);
  return AdjustLocked(type, state);
}

void KxMapTile::SetTileDataState(eTileDataType type, eState state) { SetState(type, state, false); }

void KxMapTile::SetTileDataFailed(eTileDataType type, bool refusedByServer) {
  SetState(type, eState_Failed, refusedByServer);
}

// Takes the lock for callers outside. Code that already holds m_stateLock must use SetStateLocked,
// since the mutex is not recursive and a second lock on the same thread would hang.
void KxMapTile::SetState(eTileDataType type, eState state, bool refusedByServer) {
  assert(ValidKind(type) && "size_t(dataType) < m_tileDataStates.size()");
  if (!ValidKind(type)) return;
  Exclusive lock(m_stateLock);
  SetStateLocked(type, state, refusedByServer);
}

// The caller holds m_stateLock exclusively. Every change made here with consequences goes through
// this one place: tickets, back-off, requested layers and route geometry follow from the new
// state, and m_layerLock or m_tileMutex may be taken on the way.
void KxMapTile::SetStateLocked(eTileDataType type, eState state, bool refusedByServer,
                               std::optional<uint64_t> unanswered) {
  m_tileDataStates[type] = state;
  // A reload asks anew: what the request out now answers is not taken.
  if (state == eState_Stale) WithdrawLocked(type);
  SetRetryTimeForState(type, state, refusedByServer, unanswered);
  // The annotation request has been answered, so the layers it was to fetch are no longer
  // outstanding. The comparison relies on the order of the enum: states from eState_Loaded upwards
  // count as answered.
  if (type == eTileDataType_Annotation && state >= eState_Loaded) {
    Exclusive layers(m_layerLock);
    m_requestedAnnotationLayers.clear();
  }
  // Route geometry does not outlive a reload: it goes as soon as the route is to be asked for
  // again, and RouteRenderable then judges an empty map by the state alone.
  if (type == eTileDataType_Route && (state == eState_NotLoaded || state == eState_Stale)) ClearRouteData();
}

// With a delay of 5 s and an increase of 5 s the next is 10 s. The cap is applied last, so a
// maximum lowered meanwhile also shortens a delay that had already grown past it.
int64_t KxMapTile::NextRetryDelay(int64_t delay) {
  // 64-bit and saturating: host settings near the 32-bit limit neither wrap
  // nor retry at once.
  return std::min<int64_t>(SaturatingAdd(delay, m_retryDelayIncrease.load()), m_maxRetryDelayTime.load());
}

void KxMapTile::SetRetryTimeForState(eTileDataType type, eState state, bool refusedByServer,
                                     std::optional<uint64_t> unanswered) {
  // Only failures and final answers change the back-off. Pending, stale and not loaded pass
  // through untouched, so a retry in flight keeps the failure count and the longer delay, and a
  // further failure goes on from there.
  if (state == eState_Failed) {
    // On the steady clock, so that setting the device's clock neither holds
    // a retry for hours nor makes it due now.
    const int64_t delay = m_retryDelay[type];
    // The present delay sets this retry, and only then is it lengthened for the next one. The
    // other way round, the first failure would already wait the second delay.
    m_retryTime[type] = SaturatingAdd(m_time->steadyTimeInMs(), SaturatingMultiply(delay, 1000));
    m_retryDelay[type] = NextRetryDelay(delay);
    m_unanswered[type] = unanswered;
    // Stops at the largest value, as wrapping to 0 would make WaitsFor believe that the kind had
    // never failed.
    if (m_failures[type] < std::numeric_limits<uint32_t>::max()) ++m_failures[type];
    // Never more refusals than failures, so the count saturates with them.
    if (!refusedByServer) {
      // Any other failure breaks the run, since WaitsFor looks for refusals in a row: two
      // refusals, a lost connection and one more refusal count as 1, not 3.
      m_refusals[type] = 0;
    } else if (m_refusals[type] < m_failures[type]) {
      ++m_refusals[type];
    }
  } else if (state == eState_Loaded || state == eState_NotFound) {
    // An answer that nothing exists ends the back-off just as data do. The delay starts again from
    // the present setting, not from the one the tile was built with.
    m_unanswered[type].reset();
    m_failures[type] = 0;
    m_refusals[type] = 0;
    m_retryTime[type] = 0;
    m_retryDelay[type] = m_initRetryDelayTime.load();
  }
}

// Changes only the stored states. Tickets and waiting flags stay, so an answer still on its way is
// accepted, and ClaimForRequest can resume the request instead of sending it twice.
void KxMapTile::CancelAllPendingData() {
  Exclusive lock(m_stateLock);
  for (eState& state : m_tileDataStates)
    if (state == eState_Pending) state = eState_NotLoaded;
}

// Decides what a builder does about a kind. Keep means there is nothing to send, resume means the
// request the caller still holds goes on under its ticket, and new means a request is to be sent
// under a fresh ticket. Resume and new both leave the kind pending. The kept argument is the
// ticket of the request that the caller still has.
KxMapTile::Claim KxMapTile::ClaimForRequest(eTileDataType type, std::optional<Ticket> kept) {
  assert(ValidKind(type) && "size_t(dataType) < m_tileDataStates.size()");
  if (!ValidKind(type)) return {eClaim_Keep, kNoTicket, kNoTicket};
  // One step under the lock: an answer that lands while the builder decides
  // comes either before it, and is kept, or after it, and counts.
  Exclusive lock(m_stateLock);
  const eState read = ReadLocked(type);
  if (read != eState_NotLoaded && read != eState_Stale) return {eClaim_Keep, kNoTicket, kNoTicket};
  // A failure past its retry time reads not loaded, yet was answered: its
  // request is done, and it is asked anew.
  const bool putBack = m_tileDataStates[type] == eState_NotLoaded;
  m_tileDataStates[type] = eState_Pending;
  // The tickets must match, because the kind may have been withdrawn or claimed anew since the
  // caller sent its request, whose answer would then be turned away.
  if (putBack && kept && *kept == m_tickets[type]) return {eClaim_Resume, m_tickets[type], kNoTicket};
  // One counter serves every kind of the tile, so two kinds hold equal tickets only when one
  // request answers both.
  const Ticket ticket = ++m_lastTicket;
  m_tickets[type] = ticket;
  m_awaiting[type] = true;
  // The mark is used up by the first new request, which carries it out in the claim. A resumed
  // request leaves it set for later.
  const bool revalidate = m_revalidate[type];
  m_revalidate[type] = false;
  Ticket alsoTicket = kNoTicket;
  const eTileDataType alsoType = AlsoAnswers(type);
  // The claim also reports the second kind's ticket as it stands now. If traffic gets 7 and
  // annotations have none, they share 7; if they hold 4, the claim reports 4, and the traffic
  // answer may touch them only while they still hold 4.
  if (ValidKind(alsoType)) {
    // A kind without a request of its own waits for this one's answer.
    if (m_tickets[alsoType] == kNoTicket) {
      m_tickets[alsoType] = ticket;
      m_awaiting[alsoType] = true;
    }
    alsoTicket = m_tickets[alsoType];
  }
  return {eClaim_New, ticket, alsoTicket, revalidate};
}

// Works in one direction only: a traffic answer covers annotations too, while an annotation answer
// says nothing about traffic.
eTileDataType KxMapTile::AlsoAnswers(eTileDataType type) {
  return type == eTileDataType_Traffic ? eTileDataType_Annotation : eTileDataType_End;
}

// Checks the ticket and runs the write under one exclusive lock, so no withdrawal or newer claim
// can slip in between. False means that the ticket was no longer current and nothing was written.
// The write must use the methods ending in Locked, as m_stateLock is already held.
template <typename Write>
bool KxMapTile::Land(eTileDataType type, Ticket ticket, const Write& write) {
  assert(ValidKind(type) && "size_t(dataType) < m_tileDataStates.size()");
  if (!ValidKind(type)) return false;
  Exclusive lock(m_stateLock);
  if (m_tickets[type] != ticket) return false;
  write();
  return true;
}

// Ends a request by storing its outcome. The ticket stays current afterwards, so render data and
// other parts of the same answer that are delivered later still pass Land.
bool KxMapTile::SetAnswer(eTileDataType type, Ticket ticket, eState state, bool refusedByServer, Ticket alsoTicket,
                          std::optional<uint64_t> unanswered) {
  return Land(type, ticket, [&] {
    // The second kind first, so that whoever sees the first one answered
    // sees the second too.
    const eTileDataType alsoType = AlsoAnswers(type);
    // The second kind takes part only if its ticket is the one reported at the claim. If it was
    // claimed or withdrawn since, this answer is older than its present request and leaves it
    // alone.
    if (ValidKind(alsoType) && m_tickets[alsoType] == alsoTicket) {
      SetStateLocked(alsoType, state, refusedByServer, unanswered);
      // Its own request, if it has one, is still to answer.
      if (alsoTicket == ticket) m_awaiting[alsoType] = false;
    }
    SetStateLocked(type, state, refusedByServer, unanswered);
    // Only the waiting ends here. Withdraw looks at this flag and so leaves an answered ticket in
    // place.
    m_awaiting[type] = false;
  });
}

// The flag is handed out with the next new claim of the kind and cleared there. Nothing is
// requested here, and the state stays as it is.
void KxMapTile::MarkRevalidate(eTileDataType type) {
  if (!ValidKind(type)) return;
  Exclusive lock(m_stateLock);
  m_revalidate[type] = true;
}

// Only notes the mark, without taking m_stateLock. Whether the ticket is still current is judged
// in TakeReplaced.
void KxMapTile::MarkReplaced(eTileDataType type, Ticket ticket) { m_replacedMarks->Add(type, ticket); }

// Returns one bit per kind, 1 shifted left by the kind's number, so several marks for the same
// kind come out as one. The marks are taken before the state lock, which is held only for
// comparing tickets.
uint32_t KxMapTile::TakeReplaced() {
  const std::vector<KxMapReplacedMarks::Mark> marks = m_replacedMarks->Take();
  if (marks.empty()) return 0;
  uint32_t kinds = 0;
  Shared lock(m_stateLock);
  for (const auto& [type, ticket] : marks) {
    // An answer withdrawn meanwhile (a reload, a newer request) has nothing
    // left to replace.
    if (ValidKind(type) && m_tickets[type] == ticket) kinds |= 1u << type;
  }
  return kinds;
}

bool KxMapTile::SetVersion(eTileDataType type, Ticket ticket, const std::optional<std::string>& version) {
  return Land(type, ticket, [&] {
    // An unchanged version keeps the traffic and its request. Without this test every road answer
    // would fetch the same traffic again.
    if (version == m_version) return;
    m_version = version;
    // The old version's traffic ids name other roads, or none.
    SetTrafficFlows(std::make_shared<TrafficFlows>());
    const eTileDataType traffic = eTileDataType_Traffic;
    // The stored state is needed here, because a read reports traffic as loaded whenever the road
    // data are not, whatever has become of its own request.
    const eState stored = m_tileDataStates[traffic];
    if (stored == eState_Loaded || stored == eState_NotFound || stored == eState_Pending) {
      // Stale has the kind asked for again and also withdraws the request in flight, so a late
      // answer for the old version is not accepted. A failed kind gets no new state and keeps its
      // back-off.
      SetStateLocked(traffic, eState_Stale, false);
    } else if (m_awaiting[traffic]) {
      // Put back for the builder to resume, yet asked for the old version.
      WithdrawLocked(traffic);
    }
  });
}

bool KxMapTile::SetFlatLabelRenderData(eTileDataType type, Ticket ticket,
                                       const RenderDataPtr<KxMapFlatFeatureLabelBuilder>& rd,
                                       const std::shared_ptr<KxMapFlatLabelBuildData>& buildData, float textZoom) {
  // The ticket is stored with the labels as well, so a later rebuild from the same inputs can tell
  // which answer they came from.
  return Land(type, ticket, [&] { SetFlatLabelsLocked(rd, buildData, textZoom, ticket); });
}

bool KxMapTile::SetLandmarkRef(eTileDataType type, Ticket ticket, int a, int b, int c) {
  return Land(type, ticket, [&] { AddLandmarkRefLocked(a, b, c); });
}

// Null flows leave the earlier ones in place while both content values are still written. A value
// of 0 makes the matching renderable test fail.
bool KxMapTile::SetTrafficContent(eTileDataType type, Ticket ticket, const std::shared_ptr<TrafficFlows>& flows,
                                  uint32_t flowContent, uint32_t incidentContent) {
  return Land(type, ticket, [&] {
    if (flows) SetTrafficFlows(flows);
    m_trafficFlowContent = flowContent;
    m_trafficIncidentContent = incidentContent;
  });
}

// Drops what depends on the roads of the tile: the flows, both content values and the landmark
// references. Traffic and landmarks are then asked for anew, by the same steps as after a change
// of version.
bool KxMapTile::ForgetRoads(eTileDataType type, Ticket ticket) {
  return Land(type, ticket, [&] {
    SetTrafficFlows(std::make_shared<TrafficFlows>());
    m_trafficFlowContent = 0;
    m_trafficIncidentContent = 0;
    m_landmarkRefs.clear();
    for (eTileDataType kind : {eTileDataType_Traffic, eTileDataType_Landmark}) {
      const eState stored = m_tileDataStates[kind];
      // The three states that become stale are an answer already given or one on its way. A kind
      // put back to not loaded will be asked for anyway, so only its outstanding request has to be
      // withdrawn.
      if (stored == eState_Loaded || stored == eState_NotFound || stored == eState_Pending) {
        SetStateLocked(kind, eState_Stale, false);
      } else if (m_awaiting[kind]) {
        WithdrawLocked(kind);
      }
    }
  });
}

// The answer may be out of date as soon as the lock is released. It serves to save needless work;
// a write that depends on the ticket must go through Land.
bool KxMapTile::IsCurrent(eTileDataType type, Ticket ticket) const {
  if (!ValidKind(type)) return false;
  Shared lock(m_stateLock);
  return m_tickets[type] == ticket;
}

void KxMapTile::Withdraw(eTileDataType type, Ticket ticket) {
  if (!ValidKind(type)) return;
  Exclusive lock(m_stateLock);
  // One that has answered keeps its ticket: its packages may still wait for
  // delivery, and the kind stays as that answer left it.
  if (m_tickets[type] == ticket && m_awaiting[type]) WithdrawLocked(type);
}

// The caller holds m_stateLock exclusively. Only the ticket and the waiting flag are cleared, so a
// late answer no longer matches, and the stored state is left as it was.
void KxMapTile::WithdrawLocked(eTileDataType type) {
  const Ticket withdrawn = m_tickets[type];
  m_tickets[type] = kNoTicket;
  m_awaiting[type] = false;
  const eTileDataType alsoType = AlsoAnswers(type);
  // A kind that shares the withdrawn ticket would otherwise go on waiting for an answer that is no
  // longer accepted. The first test keeps two kinds without a ticket from counting as sharing one.
  if (withdrawn != kNoTicket && ValidKind(alsoType) && m_tickets[alsoType] == withdrawn) {
    m_tickets[alsoType] = kNoTicket;
    m_awaiting[alsoType] = false;
  }
}

// Maps the layers a view asks for to the data kinds that supply them. Several bits can lead to one
// kind: roads, regions and vector data all come from the vector kind.
bool KxMapTile::Selects(eKxMapLoadedCriteria criteria, eTileDataType type) {
  const auto has = [criteria](uint32_t bits) { return (criteria & bits) != 0; };
  switch (type) {
    case eTileDataType_Vector:
      return has(eKxMapLoadedCriteria_Roads | eKxMapLoadedCriteria_Regions | eKxMapLoadedCriteria_VectorData);
    case eTileDataType_Traffic:
      return has(eKxMapLoadedCriteria_TrafficFlow | eKxMapLoadedCriteria_TrafficIncidents);
    case eTileDataType_Route:
      return has(eKxMapLoadedCriteria_Route);
    case eTileDataType_Annotation:
      // Annotations are wanted whatever the criteria are, so every check of loading or waiting
      // includes them.
      return true;
    case eTileDataType_Landmark:
      return has(eKxMapLoadedCriteria_Landmarks);
    case eTileDataType_Aerial:
      return has(eKxMapLoadedCriteria_Aerial);
    case eTileDataType_AerialWithLabels:
      return has(eKxMapLoadedCriteria_AerialWithLabels);
    case eTileDataType_RasterRoad:
      return has(eKxMapLoadedCriteria_RasterRoad);
    case eTileDataType_Terrain:
      return has(eKxMapLoadedCriteria_Terrain);
    default:
      return false;
  }
}

// True when a selected kind could be asked for now. A failed kind within its back-off does not
// count, and it counts again without any event once its retry time has passed.
bool KxMapTile::RequiresLoad(eKxMapLoadedCriteria criteria) const {
  for (int kind = eTileDataType_Vector; kind < eTileDataType_End; ++kind) {
    const auto type = static_cast<eTileDataType>(kind);
    if (!Selects(criteria, type)) continue;
    const eState state = GetTileDataState(type);
    if (state == eState_NotLoaded || state == eState_Stale) return true;
  }
  return false;
}

// Sums up what the selected kinds still wait for. A kind with no source does not hold the view up
// unless a request for it is already pending. Failures are reported even while the retry is in
// flight, because the failure count lasts until a final answer.
KxMapDataWait KxMapTile::WaitsFor(eKxMapLoadedCriteria criteria,
                                  const std::function<bool(eTileDataType)>& served) const {
  // Whether a source has a kind reads the tile's states itself, so it is
  // asked before the states are read under one lock.
  std::array<bool, eTileDataType_End> selected{};
  std::array<bool, eTileDataType_End> fromSource{};
  for (int kind = eTileDataType_Vector; kind < eTileDataType_End; ++kind) {
    const auto type = static_cast<eTileDataType>(kind);
    selected[type] = Selects(criteria, type);
    // The source is asked only about selected kinds, and without m_stateLock held, since it reads
    // the states itself and would lock the same mutex twice.
    fromSource[type] = selected[type] && served(type);
  }
  KxMapDataWait wait;
  bool everyFailureRefused = true;
  Shared lock(m_stateLock);
  for (int kind = eTileDataType_Vector; kind < eTileDataType_End; ++kind) {
    const auto type = static_cast<eTileDataType>(kind);
    if (!selected[type]) continue;
    const eState state = ReadLocked(type);
    const bool toAsk = state == eState_Failed || state == eState_NotLoaded || state == eState_Stale;
    // A pending kind always counts, as its request is out already. One that is failed, stale or
    // not loaded counts only when a source can still supply it.
    if (state != eState_Pending && !(toAsk && fromSource[type])) continue;
    wait.awaits = true;
    // One refusal may be chance, so a kind counts as refused only after kRefusalsInARow of them
    // with no other failure in between.
    const bool refused = m_failures[type] > 0 && m_refusals[type] >= kRefusalsInARow;
    if (m_failures[type] > 0) {
      wait.failedKinds |= 1u << type;
      everyFailureRefused = everyFailureRefused && refused;
    }
    // A refused kind's retry in flight or due is still an answer to come.
    if (!(refused && state == eState_Failed)) wait.awaitsMore = true;
  }
  // Refused for the whole tile means that something failed and every failed kind was refused. If
  // imagery is refused while terrain merely timed out, both bits are set in failedKinds but this
  // stays false.
  wait.refused = wait.Failed() && everyFailureRefused;
  return wait;
}

bool KxMapTile::AwaitsData(eKxMapLoadedCriteria criteria, const std::function<bool(eTileDataType)>& served) const {
  return WaitsFor(criteria, served).awaits;
}

// Reduces the wait to one word for the caller. Since the back-off counters outlast a retry, a tile
// goes on reporting its failure until the kind is answered.
KxMapTile::eFailure KxMapTile::Failure(eKxMapLoadedCriteria criteria,
                                       const std::function<bool(eTileDataType)>& served) const {
  const KxMapDataWait wait = WaitsFor(criteria, served);
  if (!wait.Failed()) return eFailure_None;
  return wait.refused ? eFailure_Refused : eFailure_Failed;
}

// Either kind of polygon data is enough, since a tile's areas may be all plain or all patterned.
bool KxMapTile::RoadsAndAreasRenderable() const {
  return m_offsetEdgeRenderData && (m_plainPolygonRenderData || m_patternedPolygonRenderData);
}

bool KxMapTile::RouteRenderable() const {
  // Read before m_tileMutex is taken. SetStateLocked takes m_stateLock first and m_tileMutex
  // inside it, so asking for the state under m_tileMutex could deadlock with it.
  const eState state = GetTileDataState(eTileDataType_Route);
  std::lock_guard<std::mutex> lock(m_tileMutex);
  // With no route pieces the state decides, and anything but not loaded passes. With pieces, one
  // entry still without data makes the whole route wait.
  if (m_routeRenderMap.empty()) return state != eState_NotLoaded;
  for (const auto& entry : m_routeRenderMap)
    if (!entry.second) return false;
  return true;
}

bool KxMapTile::IsRenderable(eKxMapLoadedCriteria criteria) const {
  // The cases match the criteria as a whole, so a single layer is answered here, while a
  // combination other than roads with regions falls through to the terrain part below.
  switch (static_cast<uint32_t>(criteria)) {
    case eKxMapLoadedCriteria_Roads:
      return static_cast<bool>(m_offsetEdgeRenderData);
    case eKxMapLoadedCriteria_Regions:
      return m_plainPolygonRenderData || m_patternedPolygonRenderData;
    case eKxMapLoadedCriteria_Roads | eKxMapLoadedCriteria_Regions:
      return RoadsAndAreasRenderable();
    case eKxMapLoadedCriteria_Route:
      return RouteRenderable();
    case eKxMapLoadedCriteria_Landmarks:
      return !m_landmarks.empty();
    case eKxMapLoadedCriteria_Aerial:
      return TextureIsRenderable(KxMapRasterTileData::eProviderType_AerialPhotos);
    case eKxMapLoadedCriteria_RasterRoad:
      return TextureIsRenderable(KxMapRasterTileData::eProviderType_RasterRoad);
    case eKxMapLoadedCriteria_AerialWithLabels:
      return TextureIsRenderable(KxMapRasterTileData::eProviderType_AerialPhotosWithLabels);
    case eKxMapLoadedCriteria_Terrain:
      return TextureIsRenderable(KxMapRasterTileData::eProviderType_Heightmap);
    case eKxMapLoadedCriteria_TrafficFlow:
      return IsTrafficFlowRenderable(criteria);
    case eKxMapLoadedCriteria_TrafficIncidents:
      return IsTrafficIncidentRenderable(criteria);
    default:
      break;
  }
  if (!CriteriaContainsTerrain(criteria)) {
    assert(false);
    return false;
  }
  // Every test runs: the traffic test builds index buffers as it goes.
  const auto has = [criteria](uint32_t bits) { return (criteria & bits) != 0; };
  // Combined with &= rather than &&, which would stop at the first false and skip the tests after
  // it.
  bool renderable = true;
  if (has(eKxMapLoadedCriteria_Terrain))
    renderable &= TextureIsRenderable(KxMapRasterTileData::eProviderType_Heightmap);
  if (has(eKxMapLoadedCriteria_Aerial))
    renderable &= TextureIsRenderable(KxMapRasterTileData::eProviderType_AerialPhotos);
  if (has(eKxMapLoadedCriteria_RasterRoad))
    renderable &= TextureIsRenderable(KxMapRasterTileData::eProviderType_RasterRoad);
  if (has(eKxMapLoadedCriteria_AerialWithLabels))
    renderable &= TextureIsRenderable(KxMapRasterTileData::eProviderType_AerialPhotosWithLabels);
  if (has(eKxMapLoadedCriteria_Roads | eKxMapLoadedCriteria_Regions)) renderable &= RoadsAndAreasRenderable();
  if (has(eKxMapLoadedCriteria_TrafficFlow)) renderable &= IsTrafficFlowRenderable(criteria);
  if (has(eKxMapLoadedCriteria_TrafficIncidents)) renderable &= IsTrafficIncidentRenderable(criteria);
  return renderable;
}

bool KxMapTile::IsTrafficFlowRenderable(eKxMapLoadedCriteria criteria) const {
  if (!(criteria & eKxMapLoadedCriteria_TrafficFlow)) return true;
  // Asking whether flow can be drawn also brings its index buffers up to date. When the render
  // interface is gone nothing is built, and the buffers stay due for a later call.
  CreateTrafficIBOs(m_renderInterface.lock());
  return m_trafficFlowContent.load() != 0;
}

bool KxMapTile::IsTrafficIncidentRenderable(eKxMapLoadedCriteria criteria) const {
  if (!(criteria & eKxMapLoadedCriteria_TrafficIncidents)) return true;
  return m_trafficIncidentContent.load() != 0;
}

bool KxMapTile::IsTrafficRenderable(eKxMapLoadedCriteria criteria) const {
  return IsTrafficFlowRenderable(criteria) && IsTrafficIncidentRenderable(criteria);
}

// Asks whether there is anything left to wait for, not whether there is an image: a missing or
// failed kind is ready, as is a segment whose texture failed. Stale data are still drawn while
// their replacement is fetched.
bool KxMapTile::TextureIsRenderable(KxMapRasterTileData::eProviderType provider) const {
  const eTileDataType kind = KxMapRasterTileData::DataType(provider);
  if (kind == eTileDataType_End) {
    assert(false);
    return false;
  }
  switch (GetTileDataState(kind)) {
    case eState_NotFound:
    case eState_Failed:
      return true;
    case eState_Loaded:
    case eState_Stale:
      break;
    default:
      return false;
  }
  const RenderDataPtr<KxMapRasterTileBuilder> rd = GetRasterTileRenderData(provider);
  // The state may say loaded before the render data are delivered, so missing data mean wait,
  // whereas data without segments are complete and have nothing to draw.
  if (!rd) return false;
  if (!rd->HasSegments()) return true;
  for (const KxMapRasterTileBuilder::Segment& segment : rd->GetSegments()) {
    if (!segment.texture) return false;
    if (!segment.texture->IsLoaded() && !segment.texture->Failed()) return false;
  }
  return true;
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
  // Each provider has a set of bits, so marking one stage leaves the others as they were. A
  // provider out of range reads as unmarked.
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

// The single way to change a counted slot. The old size is read before the assignment, as it
// cannot be found afterwards: replacing 4000 bytes by 1000 adds -3000, and an empty replacement
// returns the whole 4000. The caller holds whatever lock guards the slot.
template <typename B>
void KxMapTile::Replace(RenderDataPtr<B>& slot, const RenderDataPtr<B>& rd) {
  const int64_t before = BytesOf(slot);
  slot = rd;
  AddBytes(BytesOf(rd) - before);
}

void KxMapTile::SetOffsetEdgeRenderData(const RenderDataPtr<KxMapOffsetEdgeBuilder>& rd) {
  Replace(m_offsetEdgeRenderData, rd);
}

void KxMapTile::SetOffsetPatternedEdgeRenderData(const RenderDataPtr<KxMapOffsetPatternedEdgeBuilder>& rd) {
  Replace(m_offsetPatternedEdgeRenderData, rd);
}

void KxMapTile::SetOffsetTrafficRenderData(const RenderDataPtr<KxMapOffsetEdgeTrafficBuilder>& rd) {
  Replace(m_offsetTrafficRenderData, rd);
  // The index buffers point at vertices of the old strips, so new strips need them rebuilt even
  // when the flows are the same. The next CreateTrafficIBOs does it.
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
  // Indexing creates the entry if it is missing. Null data therefore leave a named route without
  // geometry, which RouteRenderable reports as not ready.
  Replace(m_routeRenderMap[name], rd);
}

KxMapTile::RenderDataPtr<KxMapRouteEdgeBuilder> KxMapTile::GetOffsetRouteRenderData(const KxMapCRC& name) const {
  std::lock_guard<std::mutex> lock(m_tileMutex);
  const auto found = m_routeRenderMap.find(name);
  return found == m_routeRenderMap.end() ? nullptr : found->second;
}

// Takes the bytes of each route out of the total before the map is emptied. It locks m_tileMutex
// itself, so a caller must not hold that, though it may hold m_stateLock.
void KxMapTile::ClearRouteData() {
  std::lock_guard<std::mutex> lock(m_tileMutex);
  for (const auto& entry : m_routeRenderMap) AddBytes(-BytesOf(entry.second));
  m_routeRenderMap.clear();
}

void KxMapTile::SetAnnotationIconRenderData(eKxMapLayer layer, const RenderDataPtr<KxMapBillboardIconBuilder>& rd) {
  assert(rd && "rd");
  // Null is turned away. To empty a layer, pass render data without content, as
  // ClearAnnotationLayer does.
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
      // Taken over only where the new segment expects a texture, shown by its byte count, and has
      // none yet. It happens before Replace, so that the texture kept is counted with the new
      // data.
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

// ---- Labels ----

void KxMapTile::SetFlatLabelRenderData(const RenderDataPtr<KxMapFlatFeatureLabelBuilder>& rd,
                                       const std::shared_ptr<KxMapFlatLabelBuildData>& buildData, float textZoom,
                                       Ticket answer) {
  Exclusive lock(m_stateLock);
  SetFlatLabelsLocked(rd, buildData, textZoom, answer);
}

// The caller holds m_stateLock exclusively, either directly or through Land. Inputs, answer,
// geometry and zoom change together, so a reader never pairs the labels of one answer with the
// inputs of another.
void KxMapTile::SetFlatLabelsLocked(const RenderDataPtr<KxMapFlatFeatureLabelBuilder>& rd,
                                    const std::shared_ptr<KxMapFlatLabelBuildData>& buildData, float textZoom,
                                    Ticket answer) {
  m_flatLabelBuildData = buildData;
  m_flatLabelAnswer = answer;
  Replace(m_flatLabelRenderData, rd);
  m_flatLabelTextZoomLevel = textZoom;
  m_flatLabelsRequireBuild = false;
}

KxMapTile::RenderDataPtr<KxMapFlatFeatureLabelBuilder> KxMapTile::GetFlatLabelRenderData() const {
  Shared lock(m_stateLock);
  return m_flatLabelRenderData;
}

// Takes the lock itself and checks no ticket, so it must not be called from within a write passed
// to Land.
void KxMapTile::SetPointLabelRenderData(const RenderDataPtr<KxMapFlatFeatureLabelBuilder>& rd,
                                        const std::shared_ptr<KxMapFlatLabelBuildData>& buildData, Ticket answer) {
  Exclusive lock(m_stateLock);
  m_pointLabelBuildData = buildData;
  m_pointLabelAnswer = answer;
  Replace(m_pointLabelRenderData, rd);
  m_pointLabelsRequireBuild = false;
}

KxMapTile::RenderDataPtr<KxMapFlatFeatureLabelBuilder> KxMapTile::GetPointLabelRenderData() const {
  Shared lock(m_stateLock);
  return m_pointLabelRenderData;
}

void KxMapTile::SetBillboardLabelRenderData(const RenderDataPtr<KxMapBillboardLabelBuilder>& rd,
                                            const std::shared_ptr<LabelList>& labels, Ticket answer) {
  Exclusive lock(m_stateLock);
  m_billboardLabelBuildData = labels;
  m_billboardLabelAnswer = answer;
  Replace(m_billboardLabelRenderData, rd);
  m_billboardLabelsRequireBuild = false;
}

KxMapTile::RenderDataPtr<KxMapBillboardLabelBuilder> KxMapTile::GetBillboardLabelRenderData() const {
  Shared lock(m_stateLock);
  return m_billboardLabelRenderData;
}

std::shared_ptr<KxMapFlatLabelBuildData> KxMapTile::GetFlatLabelBuildData() const {
  Shared lock(m_stateLock);
  return m_flatLabelBuildData;
}

std::shared_ptr<KxMapFlatLabelBuildData> KxMapTile::GetPointLabelBuildData() const {
  Shared lock(m_stateLock);
  return m_pointLabelBuildData;
}

std::shared_ptr<KxMapTile::LabelList> KxMapTile::GetBillboardLabelBuildData() const {
  Shared lock(m_stateLock);
  return m_billboardLabelBuildData;
}

// Inputs and ticket are read under one lock. Fetched by two calls, they could come from two
// different answers if a delivery landed in between.
KxMapTile::LabelInputs<KxMapFlatLabelBuildData> KxMapTile::GetFlatLabelInputs() const {
  Shared lock(m_stateLock);
  return {m_flatLabelBuildData, m_flatLabelAnswer};
}

KxMapTile::LabelInputs<KxMapFlatLabelBuildData> KxMapTile::GetPointLabelInputs() const {
  Shared lock(m_stateLock);
  return {m_pointLabelBuildData, m_pointLabelAnswer};
}

KxMapTile::LabelInputs<KxMapTile::LabelList> KxMapTile::GetBillboardLabelInputs() const {
  Shared lock(m_stateLock);
  return {m_billboardLabelBuildData, m_billboardLabelAnswer};
}

void KxMapTile::SetTextIconInputs(const std::shared_ptr<KxMapBillboardIconBuilder::TextIcons>& icons,
                                  bool holdsGlyphs, Ticket answer) {
  Exclusive lock(m_stateLock);
  m_textIconBuildData = icons;
  m_textIconAnswer = answer;
  // Remembers whether the icons hold glyphs, so that ClearLabelData and HoldsLabelData can count
  // them without looking through the icons.
  m_textIconsHoldGlyphs = holdsGlyphs;
}

KxMapTile::LabelInputs<KxMapBillboardIconBuilder::TextIcons> KxMapTile::GetTextIconInputs() const {
  Shared lock(m_stateLock);
  return {m_textIconBuildData, m_textIconAnswer};
}

// Drops everything built with glyphs but keeps the inputs, from which the labels are built again
// without a new request. Returns whether there was anything to drop, which is why that is worked
// out before the slots are emptied.
bool KxMapTile::ClearLabelData() {
  Exclusive lock(m_stateLock);
  const bool held =
      m_flatLabelRenderData || m_billboardLabelRenderData || m_pointLabelRenderData || m_textIconsHoldGlyphs;
  Replace(m_flatLabelRenderData, RenderDataPtr<KxMapFlatFeatureLabelBuilder>());
  Replace(m_billboardLabelRenderData, RenderDataPtr<KxMapBillboardLabelBuilder>());
  Replace(m_pointLabelRenderData, RenderDataPtr<KxMapFlatFeatureLabelBuilder>());
  // The icons go with their texts until the rebuild brings both back; their
  // cull objects stay until it replaces them.
  if (m_textIconBuildData) {
    // The entries get empty render data rather than null, so each layer stays in the map and its
    // old bytes leave the total.
    for (auto& entry : m_textIconRenderMap)
      Replace(entry.second, std::make_shared<KxMapRenderData<KxMapBillboardIconBuilder> >());
  }
  m_textIconsHoldGlyphs = false;
  // Inputs are parked only by a delivery: what has them was built before.
  // Flat labels wait for the label zoom of the view that shows the tile.
  m_pointLabelsRequireBuild = m_pointLabelsRequireBuild || m_pointLabelBuildData != nullptr;
  // Icons with text have no flag of their own; their inputs raise the billboard flag, so both are
  // rebuilt together. A flag that was already set stays set.
  m_billboardLabelsRequireBuild =
      m_billboardLabelsRequireBuild || m_billboardLabelBuildData != nullptr || m_textIconBuildData != nullptr;
  // Forgetting the requested zoom makes FlatLabelTextNeedsBuild answer true for the next view:
  // there are inputs, no geometry, and no real zoom equals FLT_MAX.
  m_requestedTextZoomLevel = FLT_MAX;
  m_refusedLabels = 0;
  m_refusedRequests = {};
  return held;
}

bool KxMapTile::HoldsLabelData() const {
  Shared lock(m_stateLock);
  return m_flatLabelRenderData || m_billboardLabelRenderData || m_pointLabelRenderData || m_textIconsHoldGlyphs;
}

namespace {

// The kinds are bits, so they cannot index an array directly. This gives 0 to 3, with icons in the
// last place.
size_t LabelKindIndex(KxMapTile::eLabelKind kind) {
  switch (kind) {
    case KxMapTile::eLabelKind_Flat:
      return 0;
    case KxMapTile::eLabelKind_Point:
      return 1;
    case KxMapTile::eLabelKind_Billboard:
      return 2;
    default:
      return 3;
  }
}

}  // namespace

// Null means that nothing was refused in the latest build, and it clears the kind's bit, so an
// earlier refusal does not trigger another rebuild.
void KxMapTile::NoteRefusedLabels(eLabelKind kind, const RefusedRequests& refused) {
  Exclusive lock(m_stateLock);
  m_refusedRequests[LabelKindIndex(kind)] = refused;
  if (refused) {
    m_refusedLabels |= kind;
  } else {
    m_refusedLabels &= ~unsigned(kind);
  }
}

// Returns the kinds worth building again, each of them once. The requests are copied under a
// shared lock, judged without it and then taken under an exclusive one. The common case, where
// nothing fits, never needs the exclusive lock.
unsigned KxMapTile::TakeRefusedLabels(const std::function<bool(const KxMapGlyphRequest&)>& fits) {
  const eLabelKind kinds[] = {eLabelKind_Flat, eLabelKind_Point, eLabelKind_Billboard, eLabelKind_Icon};
  std::array<RefusedRequests, 4> refused;
  {
    Shared lock(m_stateLock);
    for (eLabelKind kind : kinds) {
      if ((m_refusedLabels & kind) != 0) refused[LabelKindIndex(kind)] = m_refusedRequests[LabelKindIndex(kind)];
    }
  }
  // Judged outside the lock: the atlas has a lock of its own.
  unsigned fitting = 0;
  for (eLabelKind kind : kinds) {
    const RefusedRequests& requests = refused[LabelKindIndex(kind)];
    // One request that fits now is enough, since a rebuild would already show more than before.
    if (requests && std::any_of(requests->begin(), requests->end(), fits)) fitting |= kind;
  }
  if (fitting == 0) return 0;
  Exclusive lock(m_stateLock);
  unsigned taken = 0;
  for (eLabelKind kind : kinds) {
    // A delivery meanwhile noted the kind anew: its refusals are judged then.
    const size_t index = LabelKindIndex(kind);
    // Compares with the copy made earlier. Only an entry that is still the one judged may be
    // cleared, or the refusals of a newer build would be lost.
    if ((fitting & kind) == 0 || m_refusedRequests[index] != refused[index]) continue;
    taken |= kind;
    m_refusedRequests[index] = nullptr;
  }
  m_refusedLabels &= ~taken;
  return taken;
}

bool KxMapTile::HasRefusedLabels() const {
  Shared lock(m_stateLock);
  return m_refusedLabels != 0;
}

// True in two cases: there are inputs but no geometry, or a rebuild is allowed and the geometry
// was made for another zoom. Labels built at 15 and wanted at 16 answer true until
// MarkRequestedTextZoomLevel(16), so the same build is not ordered in every frame.
bool KxMapTile::FlatLabelTextNeedsBuild(float zoom, bool rebuild) const {
  Shared lock(m_stateLock);
  if (m_flatLabelBuildData && !m_flatLabelRenderData && m_requestedTextZoomLevel != zoom) return true;
  if (rebuild && m_flatLabelBuildData && m_flatLabelRenderData && m_flatLabelTextZoomLevel != zoom)
    return m_requestedTextZoomLevel != zoom;
  return false;
}

void KxMapTile::MarkRequestedTextZoomLevel(float zoom) {
  Exclusive lock(m_stateLock);
  m_requestedTextZoomLevel = zoom;
}

float KxMapTile::GetRequestedTextZoomLevel() const {
  Shared lock(m_stateLock);
  return m_requestedTextZoomLevel;
}

// Views that share a tile may want different label zooms, and the largest wins, so they do not
// keep rebuilding it against each other: with claims of 14 and 16 both are told 16. The pointer is
// only a key and is never followed.
float KxMapTile::ClaimFlatLabelZoom(const void* view, float zoom) {
  Exclusive lock(m_stateLock);
  m_flatLabelClaims[view] = zoom;
  float largest = zoom;
  for (const auto& claim : m_flatLabelClaims) largest = std::max(largest, claim.second);
  return largest;
}

// A view has to withdraw when it lets go of the tile, as its claim would otherwise go on raising
// the zoom for the others.
void KxMapTile::WithdrawFlatLabelClaim(const void* view) {
  Exclusive lock(m_stateLock);
  m_flatLabelClaims.erase(view);
}

float KxMapTile::GetFlatLabelTextZoomLevel() const {
  Shared lock(m_stateLock);
  return m_flatLabelTextZoomLevel;
}

// Sets all three flags, so false clears a build that was due.
void KxMapTile::MarkTextDataForBuild(bool flat, bool point, bool billboard) {
  Exclusive lock(m_stateLock);
  m_flatLabelsRequireBuild = flat;
  m_pointLabelsRequireBuild = point;
  m_billboardLabelsRequireBuild = billboard;
}

bool KxMapTile::FlatLabelsRequireBuild() const {
  Shared lock(m_stateLock);
  return m_flatLabelsRequireBuild;
}

bool KxMapTile::PointLabelsRequireBuild() const {
  Shared lock(m_stateLock);
  return m_pointLabelsRequireBuild;
}

bool KxMapTile::BillboardLabelsRequireBuild() const {
  Shared lock(m_stateLock);
  return m_billboardLabelsRequireBuild;
}

// ---- Traffic ----

void KxMapTile::SetTrafficFlows(const std::shared_ptr<TrafficFlows>& flows) {
  std::lock_guard<std::mutex> lock(m_tileMutex);
  m_trafficFlows = flows;
  // The buffers are grouped by the style each flow has, so new flows need new indices even though
  // the vertices are unchanged.
  m_trafficIndexDue = true;
}

void KxMapTile::CreateTrafficIBOs(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface) const {
  std::lock_guard<std::mutex> lock(m_tileMutex);
  // When the interface or the flows are missing the due flag stays set, so a later call makes up
  // for it. Otherwise the work is done once per change, however often the tile is asked whether it
  // can be drawn.
  if (!renderInterface || !m_trafficFlows || !m_trafficIndexDue) return;
  // The indices are of the strips' vertices: strips that changed (new road
  // data) need them anew, from the flows the tile has.
  IndexTraffic(m_offsetTrafficRenderData, m_trafficIBOMap, m_showUnknownTraffic.GetOr(false), renderInterface);
  // Patterned strips draw only traffic whose flow is known.
  IndexTraffic(m_offsetPatternedTrafficRenderData, m_patternedTrafficIBOMap, false, renderInterface);
  m_trafficIndexDue = false;
}

// Makes one index buffer for each pair of traffic style and road style over the vertices that the
// strips already have. The caller holds m_tileMutex, which guards the flows read here.
template <typename B>
void KxMapTile::IndexTraffic(const RenderDataPtr<B>& rd, TrafficIBOMap& map, bool showUnknown,
                             const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface) const {
  // Emptied before the early returns, so a tile whose strips are gone does not keep buffers that
  // point into the old vertices.
  map.clear();
  if (!rd || !rd->GetVBO() || rd->GetVBO()->Count() == 0 || !rd->HasSegments()) return;
  const auto entry = rd->GetSegments().find(KxMapBaseEdgeBuilder::TrafficKey());
  if (entry == rd->GetSegments().end() || !entry->second) return;
  // The buffers' index lists, all made by this call.
  std::map<TrafficIBOMap::key_type, std::shared_ptr<std::vector<uint16_t> > > indexLists;
  for (const TrafficSegment& segment : *entry->second) {
    // Without a traffic id a segment can match no flow, so it is left out even when unknown
    // traffic is shown.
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
    // Whether a road shows traffic depends on its style and on the tile's zoom, so a known flow
    // alone is not enough.
    if (!m_styleFactory || !m_styleFactory->GetEdgeParams(segment.style, 0).TrafficEnabled(m_zoomLevel)) continue;

    const TrafficIBOMap::key_type key(trafficStyle, segment.style);
    std::shared_ptr<std::vector<uint16_t> >& indices = indexLists[key];
    const uint64_t held = indices ? indices->size() : 0;
    // The test against the maximum comes first because the subtraction is unsigned and would wrap
    // if the list already held more.
    const uint64_t added = held >= kMaxTrafficIndices ? 0 : std::min<uint64_t>(segment.count, kMaxTrafficIndices - held);
    // A 16-bit index past the last addressable vertex would wrap onto
    // unrelated vertices: such a segment is left out.
    const bool joins = held > 0;
    // A segment from vertex 65530 may have 6 vertices, the last being 65535; with 7 the last would
    // be 65536 and come out as vertex 0. The first vertex is tested separately because the join
    // uses it even when no further index is added.
    const bool wraps = ((added > 0 || joins) && segment.first > kLargestIndex) ||
                       (added > 0 && segment.first + added - 1 > kLargestIndex);
    if (!wraps) {
      // The list and its buffer are made at the first usable segment, so a style pair whose
      // segments are all left out gets no entry in the map. The buffer shares the list, which the
      // pushes below go on filling.
      if (!indices) {
        indices = std::make_shared<std::vector<uint16_t> >();
        map[key] = std::make_shared<KxMapIBO>(renderInterface, indices, KxMapGpuCopy::Free);
      }
      if (joins) {
        // A degenerate join between two strips.
        const uint16_t last = indices->back();
        // Repeating the last and the next first index gives triangles without area, which draw
        // nothing. A strip ending in 7 followed by one starting at 20 becomes 7, 7, 20, 20, 21.
        indices->push_back(last);
        indices->push_back(static_cast<uint16_t>(segment.first));
      }
      for (uint64_t k = 0; k < added; ++k) indices->push_back(static_cast<uint16_t>(segment.first + k));
    }
    // The order of this test matters: a segment left out may be the first of its pair, and then
    // there is no list to ask for its size.
    if (wraps || indices->size() >= kMaxTrafficIndices) {
      KX_LOG_HERE(Kx::Foundation::LogLevel_Error) << "Too much built traffic data for tile:" << m_tileId << "\n"
                                                  << "For traffic style:" << segment.style;
    }
  }
}

// ---- Cull objects ----

void KxMapTile::AddBillboardLabelCullObject(const std::shared_ptr<KxMapCullObject>& object) {
  // The place is the number of objects already in the list, so these labels keep the order in
  // which they are added.
  AddCullObject(*m_billboardLabelCullObjects, 0, static_cast<uint32_t>(m_billboardLabelCullObjects->size()), object);
}

void KxMapTile::AddBillboardIconCullObject(const std::shared_ptr<KxMapCullObject>& object, uint32_t kind,
                                           eKxMapLayer layer, uint32_t index) {
  // Kind in bit 27, the layer (from -1) in the eight bits below, then the
  // index.
  const uint32_t layerBits = static_cast<uint32_t>(std::clamp(int(layer) + 1, 0, 255));
  // Kind 1, layer 2 and index 3 give (1 << 27) + (3 << 19) + 3 = 135790595. The list's size would
  // not do as a place here, because ClearAnnotationLayer removes icons from the middle and places
  // would repeat. Each part is clamped so that it cannot spill into the bits of the next.
  const uint32_t place = (std::min(kind, 1u) << 27) | (layerBits << 19) | std::min(index, (1u << 19) - 1);
  AddCullObject(*m_billboardIconCullObjects, 1, place, object);
}

void KxMapTile::AddFlatLabelCullObject(const std::shared_ptr<KxMapCullObject>& object) {
  AddCullObject(*m_flatLabelCullObjects, 2, static_cast<uint32_t>(m_flatLabelCullObjects->size()), object);
}

void KxMapTile::AddPointLabelCullObject(const std::shared_ptr<KxMapCullObject>& object) {
  AddCullObject(*m_pointLabelCullObjects, 3, static_cast<uint32_t>(m_pointLabelCullObjects->size()), object);
}

void KxMapTile::AddCullObject(CullObjectList& list, uint32_t which, uint32_t place,
                              const std::shared_ptr<KxMapCullObject>& object) {
  // Views walk their objects by this place, so placement follows the
  // tile's data, not the order in which tiles arrive.
  constexpr uint32_t kPlaces = 1u << 28;
  // Each of the four lists has its own range of 2^28 places, so billboard labels come before
  // icons, icons before flat labels and those before point labels. Flat label number 5 gets 2 *
  // 268435456 + 5 = 536870917.
  if (object) object->SetTileOrder(which * kPlaces + std::min(place, kPlaces - 1));
  list.push_back(object);
}

// The objects are marked as removed for whoever still refers to them. The list is replaced instead
// of emptied, so a holder of the old one can finish walking it undisturbed.
std::shared_ptr<KxMapTile::CullObjectList> KxMapTile::ReplaceCullList(std::shared_ptr<CullObjectList>& list) {
  for (const auto& object : *list)
    if (object) object->SetRemoved(true);
  std::shared_ptr<CullObjectList> old = std::move(list);
  list = std::make_shared<CullObjectList>();
  return old;
}

void KxMapTile::ClearBillboardLabelCullObjects() { ReplaceCullList(m_billboardLabelCullObjects); }
void KxMapTile::ClearBillboardIconCullObjects() { ReplaceCullList(m_billboardIconCullObjects); }
void KxMapTile::ClearFlatLabelCullObjects() { ReplaceCullList(m_flatLabelCullObjects); }
void KxMapTile::ClearPointLabelCullObjects() { ReplaceCullList(m_pointLabelCullObjects); }

// Marks the objects but leaves the lists as they are, unlike the Clear methods, which also start
// new ones.
void KxMapTile::RetireCullObjects() {
  for (const auto* list : {&m_billboardLabelCullObjects, &m_billboardIconCullObjects, &m_flatLabelCullObjects,
                           &m_pointLabelCullObjects}) {
    for (const auto& object : **list)
      if (object) object->SetRemoved(true);
  }
}

size_t KxMapTile::GetCullObjectCount() const {
  return m_billboardLabelCullObjects->size() + m_billboardIconCullObjects->size() + m_flatLabelCullObjects->size() +
         m_pointLabelCullObjects->size();
}

// ---- Annotation layers ----

void KxMapTile::RequestAnnotationLayers(const std::set<eKxMapLayer>& layers) {
  // An empty set stands for all layers. The call leaves the annotations to be asked for again, and
  // widens or replaces the set of layers to fetch.
  const eTileDataType kind = eTileDataType_Annotation;
  Exclusive lock(m_stateLock);
  const eState stored = m_tileDataStates[kind];
  // In flight, or put back to not loaded for the builder to resume.
  const bool out = m_awaiting[kind] && (stored == eState_Pending || stored == eState_NotLoaded);
  const bool readsNotLoaded = StoredState(kind) == eState_NotLoaded;
  // A request that is due, or out, is widened: the layers it asks for are
  // still wanted.
  const bool widen = !layers.empty() && (readsNotLoaded || out);
  // Goes back to not loaded rather than to stale, because stale would withdraw a request that may
  // still ask for the right layers.
  if (!readsNotLoaded) SetStateLocked(kind, eState_NotLoaded, false);
  bool changed;
  {
    Exclusive layerLock(m_layerLock);
    const std::set<eKxMapLayer> before = m_requestedAnnotationLayers;
    if (layers.empty()) {
      // Asking for everything replaces any narrower set. In the same way, a widened request whose
      // set is already empty must not get layers inserted, as that would narrow it from all to a
      // few.
      m_requestedAnnotationLayers.clear();
    } else if (!widen) {
      m_requestedAnnotationLayers = layers;
    } else if (!m_requestedAnnotationLayers.empty()) {
      // Unless it already takes all layers.
      m_requestedAnnotationLayers.insert(layers.begin(), layers.end());
    }
    changed = m_requestedAnnotationLayers != before;
  }
  // A changed layer set is a new request: the one out asks for the old set.
  if (out && changed) WithdrawLocked(kind);
}

std::set<eKxMapLayer> KxMapTile::GetDirtyAnnotationLayers() const {
  Shared lock(m_layerLock);
  return m_requestedAnnotationLayers;
}

void KxMapTile::ClearAnnotationLayer(eKxMapLayer layer) {
  const auto empty = std::make_shared<KxMapRenderData<KxMapBillboardIconBuilder> >();
  CullObjectList& icons = *m_billboardIconCullObjects;
  for (auto it = icons.begin(); it != icons.end();) {
    if (*it && (*it)->GetAnnotationLayer() == layer) {
      // Dropped for good: every view's placement lets it go.
      (*it)->SetEnabled(false);
      (*it)->SetRemoved(true);
      // Erasing returns the next element, so the loop advances only in the other branch; doing
      // both would skip an icon.
      it = icons.erase(it);
    } else {
      ++it;
    }
  }
  // Empty render data, as the setters ignore null and would leave the old icons to be drawn.
  SetAnnotationIconRenderData(layer, empty);
  SetTextIconRenderData(layer, empty);
}

// ---- Dynamic textures ----

void KxMapTile::AddDynamicTexture(uint64_t id,
                                  const std::shared_ptr<KxMapBillboardIconBuilder::IconTextureInfo>& info) {
  if (id == 0 || !info) return;
  // Only weak references are kept, so the list does not hold an icon's data alive. Expired entries
  // are dropped while it is searched for a duplicate.
  auto& list = m_dynamicTextures[id];
  for (auto it = list.begin(); it != list.end();) {
    const auto held = it->lock();
    if (!held) {
      it = list.erase(it);
      continue;
    }
    if (held == info) return;
    ++it;
  }
  list.push_front(info);
}

// Icons that share a dynamic texture are changed in place: each entry still alive gets the new
// name and texture coordinates.
void KxMapTile::SetDynamicTextureInfo(uint64_t id, const KxMapAnnotationParams& params) {
  if (id == 0) return;
  auto& list = m_dynamicTextures[id];
  for (auto it = list.begin(); it != list.end();) {
    const auto info = it->lock();
    if (!info) {
      it = list.erase(it);
      continue;
    }
    info->iconName = params.GetIconName();
    info->left = static_cast<float>(params.GetTexCoordLeft());
    info->bottom = static_cast<float>(params.GetTexCoordBottom());
    info->right = static_cast<float>(params.GetTexCoordRight());
    info->top = static_cast<float>(params.GetTexCoordTop());
    ++it;
  }
}

// ---- Landmarks ----

void KxMapTile::AddLandmarks(const std::shared_ptr<KxMapLandmarks>& set) { AddLandmarks(set, m_landmarksTicket); }

void KxMapTile::AddLandmarks(const std::shared_ptr<KxMapLandmarks>& set, Ticket ticket) {
  // Sets that came with another ticket belong to an earlier answer, so they are dropped before the
  // first set of the new one is added. This happens even when the new set is null, which clears
  // the old landmarks.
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

// The caller holds m_stateLock exclusively. The same reference may arrive more than once and is
// kept once, so indices given to GetLandmarkRef do not count duplicates.
void KxMapTile::AddLandmarkRefLocked(int a, int b, int c) {
  for (const KxMapLandmarkRef& ref : m_landmarkRefs)
    if (ref.a == a && ref.b == b && ref.c == c) return;
  m_landmarkRefs.push_back(KxMapLandmarkRef{a, b, c});
}

bool KxMapTile::GetLandmarkRef(int index, int& a, int& b, int& c) const {
  Shared lock(m_stateLock);
  // The conversion to unsigned covers both ends in one test: -1 becomes the largest value and
  // fails like any index past the end. The outputs are not touched then.
  if (static_cast<unsigned>(index) >= m_landmarkRefs.size()) return false;
  const KxMapLandmarkRef& ref = m_landmarkRefs[static_cast<unsigned>(index)];
  a = ref.a;
  b = ref.b;
  c = ref.c;
  return true;
}

// ---- Elevation ----

float NormalizedValueToElevation(float value) { return static_cast<float>(static_cast<double>(value) * 4492.0 - 80.0); }

bool KxMapTile::GetMinAndMaxElevation(float& minimum, float& maximum) const {
  // The strict comparison rejects a range not found yet, where the minimum is above the maximum,
  // and also a flat one, where they are equal. ElevationRange accepts the flat one.
  if (!(m_minElevation < m_maxElevation)) return false;
  minimum = m_minElevation;
  maximum = m_maxElevation;
  return true;
}

void KxMapTile::CalculateMinAndMaxElevation() const {
  // Once found, the range stands: a flat heightmap's, which the range
  // reports as unknown, is not scanned again at every look.
  if (m_minElevation <= m_maxElevation) return;
  const auto texture = LoadedFirstTexture(GetRasterTileRenderData(KxMapRasterTileData::eProviderType_Heightmap));
  std::vector<float> values;
  // Without loaded pixels the range stays unset, so the next call tries again.
  if (!texture || !texture->GetNormalizedPixelVector(values) || values.empty()) return;
  const auto range = std::minmax_element(values.begin(), values.end());
  // Samples are turned into metres, a sample of 0 giving -80 and a sample of 1 giving 4412. The
  // scale rises with the sample, so the smallest one is also the lowest height.
  m_minElevation = NormalizedValueToElevation(*range.first);
  m_maxElevation = NormalizedValueToElevation(*range.second);
}

std::optional<std::pair<float, float>> KxMapTile::ElevationRange() const {
  CalculateMinAndMaxElevation();
  // Equal bounds pass here, so a flat heightmap gives a real range; only a tile whose heights are
  // not loaded yields nothing.
  if (!(m_minElevation <= m_maxElevation)) return std::nullopt;
  return std::make_pair(m_minElevation, m_maxElevation);
}

bool KxMapTile::HasHeights() const {
  return LoadedFirstTexture(GetRasterTileRenderData(KxMapRasterTileData::eProviderType_Heightmap)) != nullptr;
}

// Height at a map point, in the map's own units at that point's latitude. The result is 0 while no
// heightmap is loaded, which cannot be told from real ground at zero; HasHeights tells the two
// apart.
float KxMapTile::ElevationAtPoint(const Kx::math::Point3<double>& p) const {
  const auto texture = LoadedFirstTexture(GetRasterTileRenderData(KxMapRasterTileData::eProviderType_Heightmap));
  if (!texture) return 0;
  const float side = static_cast<float>(GetTileSize());
  // The position becomes a fraction of the tile's side: a point a quarter of the way across gives
  // 0.25. Points outside the tile give values below 0 or above 1 and are not clamped here.
  const float u = static_cast<float>(p[0] - m_origin[0]) / side;
  const float v = static_cast<float>(p[1] - m_origin[1]) / side;
  const float metres = NormalizedValueToElevation(texture->GetNormalizedPixelValue(u, v));
  return Kx::math::metersToGlobalAtLat(metres, Kx::math::globalToLat(p));
}

const std::shared_ptr<KxMapTile::ElevationVBO>& KxMapTile::GetElevationVBO(
    const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
    const std::shared_ptr<std::vector<ElevationVertex> >& grid) const {
  if (!grid) return m_elevationVBO;
  // The buffer is made once and reused for as long as the grid has the same number of vertices;
  // their positions are not compared.
  if (m_elevationVBO && m_elevationVBO->Count() == grid->size()) return m_elevationVBO;
  const auto rd = GetRasterTileRenderData(KxMapRasterTileData::eProviderType_Heightmap);
  // Until heights can be read the present buffer is returned, which is null on a tile that never
  // had one, and a later call tries again.
  if (!rd || !rd->HasSegments() || rd->GetSegments().empty() || !rd->GetSegments().front().texture)
    return m_elevationVBO;
  const std::shared_ptr<KxMapTexture>& texture = rd->GetSegments().front().texture;
  float minimum = 0;
  float maximum = 0;
  if (!GetMinAndMaxElevation(minimum, maximum)) {
    CalculateMinAndMaxElevation();
    // A flat heightmap's lowest and highest samples are equal, which the
    // range reports as unknown; its heights are known all the same.
    if (!(m_minElevation <= m_maxElevation)) return m_elevationVBO;
  }
  // Skirt vertices hang 3/128 of the tile side below the terrain.
  const float skirtDepth = static_cast<float>(3u * GetTileSize()) * 0.0078125f;
  // One scale, taken at the tile's centre, serves all vertices. ElevationAtPoint uses the latitude
  // of the point itself, so the two can differ slightly away from the centre.
  const float scale = Kx::math::metersToGlobalAtLat(1.0f, Kx::math::globalToLat(m_tileId.GetBounds().center));
  auto vertices = std::make_shared<std::vector<ElevationVertex> >();
  vertices->reserve(grid->size());
  for (const ElevationVertex& in : *grid) {
    // The grid's x and y serve both as the place to sample in the texture and as the coordinates
    // passed on, so only the third value changes.
    const float x = in.GetCoord(0);
    const float y = in.GetCoord(1);
    float height = NormalizedValueToElevation(texture->GetNormalizedPixelValue(x, y)) * scale;
    // In the input grid the third coordinate is no height but a mark: a value other than 0 means a
    // skirt vertex, which is lowered to hide gaps at the tile's edge.
    if (in.GetCoord(2) != 0) height -= skirtDepth;
    ElevationVertex out;
    out.SetCoord(0, x);
    out.SetCoord(1, y);
    out.SetCoord(2, height);
    vertices->push_back(out);
  }
  m_elevationVBO = std::make_shared<ElevationVBO>(renderInterface, vertices, KxMapGpuCopy::Free);
  return m_elevationVBO;
}

// ---- Text form ----

std::ostream& operator<<(std::ostream& os, const KxMapTile& tile) {
  // Prints states as they are read, not as stored: traffic shows as loaded while the vector data
  // are not, and a failure that is due shows as not loaded.
  return os << tile.GetTileId() << " State:"
            << " V:" << tile.GetTileDataState(eTileDataType_Vector)
            << " T:" << tile.GetTileDataState(eTileDataType_Traffic)
            << " A:" << tile.GetTileDataState(eTileDataType_Annotation);
}
