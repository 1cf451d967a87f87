/*
 * Tracks for each data kind of a tile whether it is to be asked for, awaited or answered, and
 * turns away answers to requests that no longer count. ClaimForRequest makes a kind pending and
 * issues a ticket; the answer comes back with that ticket, and Land writes it only while the kind
 * still holds the same one. A failure starts a growing retry delay, after which the kind reads not
 * loaded and can be claimed again. m_stateLock guards the states, tickets and retry data, and the
 * methods ending in Locked rely on their caller holding it. The later methods work out from these
 * states what is still awaited and what can be drawn.
 */
#include "RenderEngine/Engine/KxMapTile.h"

#include <algorithm>
#include <cassert>
#include <limits>

#include "RenderEngine/Builders/KxMapFlatFeatureLabelBuilder.h"
#include "RenderEngine/Builders/KxMapOffsetEdgeBuilder.h"
#include "RenderEngine/Builders/KxMapPolygonBuilder.h"
#include "RenderEngine/Builders/KxMapRasterTileBuilder.h"
#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Builders/KxMapRouteEdgeBuilder.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Proxy/KxMapNetworkReturns.h"
#include "foundation/Time.h"

namespace {

using Shared = std::shared_lock<std::shared_mutex>;
using Exclusive = std::unique_lock<std::shared_mutex>;

// The end marker is no kind. Builds without asserts rely on this test to keep the per-kind arrays
// from being indexed out of range.
bool ValidKind(eTileDataType type) { return type >= 0 && type < eTileDataType_End; }

int64_t SaturatingAdd(int64_t a, int64_t b) {
  int64_t sum;
  // A sum can overflow only when both numbers have the same sign, so the sign of b alone tells the
  // direction.
  if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? std::numeric_limits<int64_t>::max()
                                                       : std::numeric_limits<int64_t>::min();
  return sum;
}

int64_t SaturatingMultiply(int64_t a, int64_t b) {
  int64_t product;
  // An overflowing product has no zero factor, so equal signs mean it was too large and unequal
  // signs too small.
  if (__builtin_mul_overflow(a, b, &product)) return (a > 0) == (b > 0) ? std::numeric_limits<int64_t>::max()
                                                                        : std::numeric_limits<int64_t>::min();
  return product;
}

}  // namespace

// Only the reading changes: the stored state stays failed until something writes it. With a retry
// time of 15000 ms the kind reads failed at 15000 and not loaded from 15001.
KxMapTile::eState KxMapTile::AdjustLocked(eTileDataType type, eState state) const {
  if (state != eState_Failed) return state;
  if (m_time->steadyTimeInMs() > m_retryTime[type]) return eState_NotLoaded;
  // No answer came: the network has come back since, so the rest of the
  // back-off would only keep the tile from it.
  const std::optional<uint64_t>& unanswered = m_unanswered[type];
  // The value kept is the count at the failure: 3 then and 4 now ends the wait early. Without a
  // kept value the whole delay applies.
  return unanswered && KxMapNetworkReturns::Count() > *unanswered ? eState_NotLoaded : eState_Failed;
}

KxMapTile::eState KxMapTile::GetTileDataState(eTileDataType type) const {
  assert(ValidKind(type) && "size_t(dataType) < m_tileDataStates.size()");
  if (!ValidKind(type)) return eState_NotLoaded;
  Shared lock(m_stateLock);
  return ReadLocked(type);
}

KxMapTile::eState KxMapTile::ReadLocked(eTileDataType type) const {
  // Traffic cannot be used before the vector data whose roads it refers to. Reading it as loaded
  // until then keeps ClaimForRequest from asking for it and WaitsFor from waiting for it; the
  // stored state is not touched.
  if (type == eTileDataType_Traffic && StoredState(eTileDataType_Vector) != eState_Loaded) return eState_Loaded;
  return StoredState(type);
}

// Takes the state lock itself, so code already holding it must call AdjustLocked instead.
KxMapTile::eState KxMapTile::AdjustStateForRetry(eTileDataType type, eState state) const {
  if (!ValidKind(type)) return state;
  Shared lock(m_stateLock);
  return AdjustLocked(type, state);
}

// Writes without a ticket test, so it also overrides a kind whose request is still out. Answers to
// requests go through SetAnswer.
void KxMapTile::SetTileDataState(eTileDataType type, eState state) { SetState(type, state, false); }

void KxMapTile::SetTileDataFailed(eTileDataType type, bool refusedByServer) {
  SetState(type, eState_Failed, refusedByServer);
}

void KxMapTile::SetState(eTileDataType type, eState state, bool refusedByServer) {
  assert(ValidKind(type) && "size_t(dataType) < m_tileDataStates.size()");
  if (!ValidKind(type)) return;
  Exclusive lock(m_stateLock);
  SetStateLocked(type, state, refusedByServer);
}

void KxMapTile::SetStateLocked(eTileDataType type, eState state, bool refusedByServer,
                               std::optional<uint64_t> unanswered) {
  m_tileDataStates[type] = state;
  // A reload asks anew: what the request out now answers is not taken.
  if (state == eState_Stale) WithdrawLocked(type);
  // Must run on every change of state: this is where failures are counted and where an answer
  // clears them.
  SetRetryTimeForState(type, state, refusedByServer, unanswered);
  if (type == eTileDataType_Annotation && state >= eState_Loaded) {
    // The layer lock is taken inside the state lock. Code that needs both must keep this order, or
    // two threads could block each other.
    Exclusive layers(m_layerLock);
    m_requestedAnnotationLayers.clear();
  }
  // CancelAllPendingData and ClaimForRequest write the states directly, so a route put back or
  // claimed through them keeps its data.
  if (type == eTileDataType_Route && (state == eState_NotLoaded || state == eState_Stale)) ClearRouteData();
}

// In seconds. With a first delay of 5, an increase of 10 and a maximum of 30, the waits are 5, 15,
// 25, 30 and then 30 again.
int64_t KxMapTile::NextRetryDelay(int64_t delay) {
  // 64-bit and saturating: host settings near the 32-bit limit neither wrap
  // nor retry at once.
  return std::min<int64_t>(SaturatingAdd(delay, m_retryDelayIncrease.load()), m_maxRetryDelayTime.load());
}

// Pending, not loaded and stale change nothing here, so a retry in flight keeps its failure
// history and WaitsFor can still report it as failing.
void KxMapTile::SetRetryTimeForState(eTileDataType type, eState state, bool refusedByServer,
                                     std::optional<uint64_t> unanswered) {
  if (state == eState_Failed) {
    // On the steady clock, so that setting the device's clock neither holds
    // a retry for hours nor makes it due now.
    const int64_t delay = m_retryDelay[type];
    // The delay in force is used first and raised afterwards, so the first failure waits just the
    // initial delay. The factor turns seconds into milliseconds.
    m_retryTime[type] = SaturatingAdd(m_time->steadyTimeInMs(), SaturatingMultiply(delay, 1000));
    m_retryDelay[type] = NextRetryDelay(delay);
    m_unanswered[type] = unanswered;
    if (m_failures[type] < std::numeric_limits<uint32_t>::max()) ++m_failures[type];
    // Never more refusals than failures, so the count saturates with them.
    if (!refusedByServer) {
      // Refusals count only in a row: two refusals and then another kind of failure leave 3
      // failures and 0 refusals.
      m_refusals[type] = 0;
    } else if (m_refusals[type] < m_failures[type]) {
      ++m_refusals[type];
    }
  } else if (state == eState_Loaded || state == eState_NotFound) {
    // Not found is an answer as well and ends the back-off. The initial delay is read anew, so a
    // changed setting takes effect from here.
    m_unanswered[type].reset();
    m_failures[type] = 0;
    m_refusals[type] = 0;
    m_retryTime[type] = 0;
    m_retryDelay[type] = m_initRetryDelayTime.load();
  }
}

// Tickets and waiting flags stay as they are. An answer still on its way can therefore land, and
// ClaimForRequest can resume the request instead of sending a second one.
void KxMapTile::CancelAllPendingData() {
  Exclusive lock(m_stateLock);
  for (eState& state : m_tileDataStates)
    if (state == eState_Pending) state = eState_NotLoaded;
}

// Decides whether a kind needs a request: keep what is there, resume the request the caller still
// holds (kept), or start a new one. If ticket 7 was put back by a cancel, a claim with kept 7
// resumes it; with another ticket or none, a new ticket is issued and the answer to 7 no longer
// lands.
KxMapTile::Claim KxMapTile::ClaimForRequest(eTileDataType type, std::optional<Ticket> kept) {
  assert(ValidKind(type) && "size_t(dataType) < m_tileDataStates.size()");
  if (!ValidKind(type)) return {eClaim_Keep, kNoTicket, kNoTicket};
  // One step under the lock: an answer that lands while the builder decides
  // comes either before it, and is kept, or after it, and counts.
  Exclusive lock(m_stateLock);
  // Read as others see it, with retry times and the traffic rule applied; putBack below needs the
  // stored state instead.
  const eState read = ReadLocked(type);
  if (read != eState_NotLoaded && read != eState_Stale) return {eClaim_Keep, kNoTicket, kNoTicket};
  // A failure past its retry time reads not loaded, yet was answered: its
  // request is done, and it is asked anew.
  const bool putBack = m_tileDataStates[type] == eState_NotLoaded;
  m_tileDataStates[type] = eState_Pending;
  if (putBack && kept && *kept == m_tickets[type]) return {eClaim_Resume, m_tickets[type], kNoTicket};
  // One counter serves all kinds, so two kinds hold the same number only where one request answers
  // both.
  const Ticket ticket = ++m_lastTicket;
  m_tickets[type] = ticket;
  m_awaiting[type] = true;
  // The mark is used up by a new request only. A resumed one returns above and leaves it for the
  // next.
  const bool revalidate = m_revalidate[type];
  m_revalidate[type] = false;
  Ticket alsoTicket = kNoTicket;
  const eTileDataType alsoType = AlsoAnswers(type);
  if (ValidKind(alsoType)) {
    // A kind without a request of its own waits for this one's answer.
    if (m_tickets[alsoType] == kNoTicket) {
      m_tickets[alsoType] = ticket;
      m_awaiting[alsoType] = true;
    }
    // Remembered as it stands now, so that SetAnswer can tell whether the second kind was claimed
    // or withdrawn in the meantime.
    alsoTicket = m_tickets[alsoType];
  }
  return {eClaim_New, ticket, alsoTicket, revalidate};
}

// One way only: a traffic answer covers annotations too. The end marker stands for no second kind
// and fails ValidKind.
eTileDataType KxMapTile::AlsoAnswers(eTileDataType type) {
  return type == eTileDataType_Traffic ? eTileDataType_Annotation : eTileDataType_End;
}

// Runs write only if the ticket is still the kind's, with test and write under one exclusive lock
// so that no claim or withdrawal falls between them. Returns false with nothing written otherwise.
// The lock is not recursive, so write must use the Locked methods and not the public ones.
template <typename Write>
bool KxMapTile::Land(eTileDataType type, Ticket ticket, const Write& write) {
  assert(ValidKind(type) && "size_t(dataType) < m_tileDataStates.size()");
  if (!ValidKind(type)) return false;
  Exclusive lock(m_stateLock);
  if (m_tickets[type] != ticket) return false;
  write();
  return true;
}

// Suppose traffic was claimed with ticket 12. If annotations had no ticket they share 12, and both
// are answered here. If they held 9, they take this state but go on awaiting 9. If they were
// claimed anew since, only traffic is written.
bool KxMapTile::SetAnswer(eTileDataType type, Ticket ticket, eState state, bool refusedByServer, Ticket alsoTicket,
                          std::optional<uint64_t> unanswered) {
  return Land(type, ticket, [&] {
    // The second kind first, so that whoever sees the first one answered
    // sees the second too.
    const eTileDataType alsoType = AlsoAnswers(type);
    if (ValidKind(alsoType) && m_tickets[alsoType] == alsoTicket) {
      SetStateLocked(alsoType, state, refusedByServer, unanswered);
      // Its own request, if it has one, is still to answer.
      if (alsoTicket == ticket) m_awaiting[alsoType] = false;
    }
    SetStateLocked(type, state, refusedByServer, unanswered);
    // Only the waiting ends. The ticket stays unless the state is stale, so further data of the
    // same answer still lands.
    m_awaiting[type] = false;
  });
}

// Neither changes the state nor starts a request; the next new claim of the kind carries the mark
// in its result.
void KxMapTile::MarkRevalidate(eTileDataType type) {
  if (!ValidKind(type)) return;
  Exclusive lock(m_stateLock);
  m_revalidate[type] = true;
}

// Takes no state lock and checks nothing. Whether the ticket still counts is decided in
// TakeReplaced.
void KxMapTile::MarkReplaced(eTileDataType type, Ticket ticket) { m_replacedMarks->Add(type, ticket); }

// Empties the marks and returns the kinds as bits, kind n being 1 << n, so several marks of one
// kind count once.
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
    // The same version again must leave traffic alone, or each vector answer would cause a traffic
    // reload. Going from no version to one counts as a change.
    if (version == m_version) return;
    m_version = version;
    // The old version's traffic ids name other roads, or none.
    SetTrafficFlows(std::make_shared<TrafficFlows>());
    const eTileDataType traffic = eTileDataType_Traffic;
    const eState stored = m_tileDataStates[traffic];
    // Not loaded and failed are left as they are, since their next request comes after the change
    // anyway and a failed kind keeps its back-off.
    if (stored == eState_Loaded || stored == eState_NotFound || stored == eState_Pending) {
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
  return Land(type, ticket, [&] { SetFlatLabelsLocked(rd, buildData, textZoom, ticket); });
}

bool KxMapTile::SetLandmarkRef(eTileDataType type, Ticket ticket, int a, int b, int c) {
  return Land(type, ticket, [&] { AddLandmarkRefLocked(a, b, c); });
}

bool KxMapTile::SetTrafficContent(eTileDataType type, Ticket ticket, const std::shared_ptr<TrafficFlows>& flows,
                                  uint32_t flowContent, uint32_t incidentContent) {
  return Land(type, ticket, [&] {
    // Null flows leave the present ones in place, while both content values are replaced in any
    // case.
    if (flows) SetTrafficFlows(flows);
    m_trafficFlowContent = flowContent;
    m_trafficIncidentContent = incidentContent;
  });
}

// Traffic and landmarks both hang on the roads, so their content is dropped and what was answered
// or pending is made stale for a new request. The ticket tested is that of the kind whose answer
// calls for this, not those of the two kinds reset.
bool KxMapTile::ForgetRoads(eTileDataType type, Ticket ticket) {
  return Land(type, ticket, [&] {
    SetTrafficFlows(std::make_shared<TrafficFlows>());
    // Zero makes the traffic tests below report nothing to draw until new content arrives.
    m_trafficFlowContent = 0;
    m_trafficIncidentContent = 0;
    m_landmarkRefs.clear();
    for (eTileDataType kind : {eTileDataType_Traffic, eTileDataType_Landmark}) {
      const eState stored = m_tileDataStates[kind];
      if (stored == eState_Loaded || stored == eState_NotFound || stored == eState_Pending) {
        SetStateLocked(kind, eState_Stale, false);
      } else if (m_awaiting[kind]) {
        WithdrawLocked(kind);
      }
    }
  });
}

// The result can be outdated once the lock is released. It can spare work on an old answer, but
// the write itself still has to go through Land.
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

// Clears the ticket, so that the answer no longer lands, and leaves the stored state alone.
void KxMapTile::WithdrawLocked(eTileDataType type) {
  const Ticket withdrawn = m_tickets[type];
  m_tickets[type] = kNoTicket;
  m_awaiting[type] = false;
  const eTileDataType alsoType = AlsoAnswers(type);
  // A second kind waiting on the same request would otherwise wait for an answer that cannot land.
  // With traffic and annotations both on 12, withdrawing traffic clears both, while withdrawing
  // annotations leaves traffic its 12.
  if (withdrawn != kNoTicket && ValidKind(alsoType) && m_tickets[alsoType] == withdrawn) {
    m_tickets[alsoType] = kNoTicket;
    m_awaiting[alsoType] = false;
  }
}

bool KxMapTile::Selects(eKxMapLoadedCriteria criteria, eTileDataType type) {
  const auto has = [criteria](uint32_t bits) { return (criteria & bits) != 0; };
  switch (type) {
    case eTileDataType_Vector:
      // Roads, regions and the vector criterion are all served by the one vector kind, so any of
      // them selects it.
      return has(eKxMapLoadedCriteria_Roads | eKxMapLoadedCriteria_Regions | eKxMapLoadedCriteria_VectorData);
    case eTileDataType_Traffic:
      return has(eKxMapLoadedCriteria_TrafficFlow | eKxMapLoadedCriteria_TrafficIncidents);
    case eTileDataType_Route:
      return has(eKxMapLoadedCriteria_Route);
    case eTileDataType_Annotation:
      // Selected whatever the criteria, so annotations still to be loaded make RequiresLoad true
      // even for a set naming only imagery.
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

// A pending kind does not count, nor does a failed one before its retry is due. Each state is read
// under its own lock, so the kinds may be seen at slightly different moments.
bool KxMapTile::RequiresLoad(eKxMapLoadedCriteria criteria) const {
  for (int kind = eTileDataType_Vector; kind < eTileDataType_End; ++kind) {
    const auto type = static_cast<eTileDataType>(kind);
    if (!Selects(criteria, type)) continue;
    const eState state = GetTileDataState(type);
    if (state == eState_NotLoaded || state == eState_Stale) return true;
  }
  return false;
}

// Sums up over the selected kinds whether data is still to come, which kinds have failed, and
// whether all of those were refused by the server.
KxMapDataWait KxMapTile::WaitsFor(eKxMapLoadedCriteria criteria,
                                  const std::function<bool(eTileDataType)>& served) const {
  // Whether a source has a kind reads the tile's states itself, so it is
  // asked before the states are read under one lock.
  std::array<bool, eTileDataType_End> selected{};
  std::array<bool, eTileDataType_End> fromSource{};
  for (int kind = eTileDataType_Vector; kind < eTileDataType_End; ++kind) {
    const auto type = static_cast<eTileDataType>(kind);
    selected[type] = Selects(criteria, type);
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
    // A pending kind counts whatever its source says. One still to be asked for counts only if a
    // source has it, or the wait would have no end.
    if (state != eState_Pending && !(toAsk && fromSource[type])) continue;
    wait.awaits = true;
    // One refusal is not enough: the run must reach kRefusalsInARow, and any other failure starts
    // it again from 0.
    const bool refused = m_failures[type] > 0 && m_refusals[type] >= kRefusalsInARow;
    if (m_failures[type] > 0) {
      wait.failedKinds |= 1u << type;
      everyFailureRefused = everyFailureRefused && refused;
    }
    // A refused kind's retry in flight or due is still an answer to come.
    if (!(refused && state == eState_Failed)) wait.awaitsMore = true;
  }
  // The flag starts out true, so the test for a failure is needed, or a tile without any would
  // read as refused. Aerial refused and traffic merely failed gives false.
  wait.refused = wait.Failed() && everyFailureRefused;
  return wait;
}

bool KxMapTile::AwaitsData(eKxMapLoadedCriteria criteria, const std::function<bool(eTileDataType)>& served) const {
  return WaitsFor(criteria, served).awaits;
}

// A kind that failed earlier still counts while its retry is pending, because only a loaded or not
// found answer clears the failure count.
KxMapTile::eFailure KxMapTile::Failure(eKxMapLoadedCriteria criteria,
                                       const std::function<bool(eTileDataType)>& served) const {
  const KxMapDataWait wait = WaitsFor(criteria, served);
  if (!wait.Failed()) return eFailure_None;
  return wait.refused ? eFailure_Refused : eFailure_Failed;
}

// The edges are required, but either sort of polygon is enough.
bool KxMapTile::RoadsAndAreasRenderable() const {
  return m_offsetEdgeRenderData && (m_plainPolygonRenderData || m_patternedPolygonRenderData);
}

bool KxMapTile::RouteRenderable() const {
  // Read before the tile mutex is taken, so the state lock is not acquired while that mutex is
  // held.
  const eState state = GetTileDataState(eTileDataType_Route);
  std::lock_guard<std::mutex> lock(m_tileMutex);
  // With no route parts there is nothing to draw, so the tile counts as ready once the route has
  // left not loaded, even while pending or failed.
  if (m_routeRenderMap.empty()) return state != eState_NotLoaded;
  for (const auto& entry : m_routeRenderMap)
    if (!entry.second) return false;
  return true;
}

// The switch answers single criteria and the pair of roads and regions. Other combinations are
// accepted only with terrain among them, and then each part tested below must be ready.
bool KxMapTile::IsRenderable(eKxMapLoadedCriteria criteria) const {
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
  bool renderable = true;
  if (has(eKxMapLoadedCriteria_Terrain))
    renderable &= TextureIsRenderable(KxMapRasterTileData::eProviderType_Heightmap);
  if (has(eKxMapLoadedCriteria_Aerial))
    renderable &= TextureIsRenderable(KxMapRasterTileData::eProviderType_AerialPhotos);
  if (has(eKxMapLoadedCriteria_RasterRoad))
    renderable &= TextureIsRenderable(KxMapRasterTileData::eProviderType_RasterRoad);
  if (has(eKxMapLoadedCriteria_AerialWithLabels))
    renderable &= TextureIsRenderable(KxMapRasterTileData::eProviderType_AerialPhotosWithLabels);
  // Here either bit asks for edges and polygons together, unlike the single criteria above, which
  // test just their own part.
  if (has(eKxMapLoadedCriteria_Roads | eKxMapLoadedCriteria_Regions)) renderable &= RoadsAndAreasRenderable();
  if (has(eKxMapLoadedCriteria_TrafficFlow)) renderable &= IsTrafficFlowRenderable(criteria);
  if (has(eKxMapLoadedCriteria_TrafficIncidents)) renderable &= IsTrafficIncidentRenderable(criteria);
  return renderable;
}

// Not a pure query: it has the traffic index buffers created before it looks at the content, even
// when the answer is then false. Criteria without flow pass at once.
bool KxMapTile::IsTrafficFlowRenderable(eKxMapLoadedCriteria criteria) const {
  if (!(criteria & eKxMapLoadedCriteria_TrafficFlow)) return true;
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

// Asks whether drawing must still wait for this imagery, not whether there is any: a kind that
// failed or was not found counts as ready, so it does not hold back the rest of the tile.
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
    // Stale imagery is still drawn while its replacement is on the way.
    case eState_Stale:
      break;
    default:
      return false;
  }
  const RenderDataPtr<KxMapRasterTileBuilder> rd = GetRasterTileRenderData(provider);
  // The state can say loaded before there is render data to draw, so the data is tested as well.
  if (!rd) return false;
  if (!rd->HasSegments()) return true;
  for (const KxMapRasterTileBuilder::Segment& segment : rd->GetSegments()) {
    if (!segment.texture) return false;
    // A failed texture is finished too. Two loaded segments and a failed one make the tile
    // renderable; one still loading does not.
    if (!segment.texture->IsLoaded() && !segment.texture->Failed()) return false;
  }
  return true;
}
