/*
 * Turns a point or a stretch of route into distinct quad tiles and asks the vector and traffic
 * sources for them. Both route overloads end in Walk, which collects its tiles before asking for
 * the first; it and PrefetchArea then take one budget for the whole count and keep its scope open
 * while RequestPrefetch runs tile by tile. One mutex guards the routes, another the sources and
 * the cache. ReleaseSources also sets an atomic flag, which the loops check so that a long call
 * ends early.
 */
#include "GenericProxy/Prefetch/KxPrefetch.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <unordered_set>

#include "GenericProxy/Cache/KxCache.h"
#include "GenericProxy/Prefetch/KxPrefetchArea.h"
#include "RenderEngine/Proxy/IKxMapTrafficProxy.h"
#include "RenderEngine/Proxy/IKxMapVectorDataProxy.h"
#include "RenderEngine/Proxy/KxMapTileId.h"
#include "foundation/Log.h"

using Kx::Foundation::LogLevel_Error;
using Kx::Foundation::LogLevel_Info;
using Kx::Foundation::LogLevel_Warning;
using Kx::math::LatLonHeight;
using Kx::math::QuadCoord;
using Kx::math::RoutePos;

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("KxPrefetch");

namespace {

// Deeper levels have no tile ids.
constexpr uint32_t kDeepestLevel = 25;
// A walk takes at most this many steps a tile: a tiny radius still meets
// each tile along the route without taking millions of steps in one.
constexpr double kStepsPerTile = 4.0;

// The walk ends only for a positive step and a distance that runs out.
bool SoundWalk(double radius, double distance) {
  // NaN compares false with `radius <= 0`, so the isfinite test is needed to catch it. Zero is
  // refused because it is the walk's fallback step and would never use up the distance.
  if (!std::isfinite(radius) || radius <= 0) {
    KX_LOG(s_topic, LogLevel_Warning) << "PrefetchRoute: refused radius " << radius;
    return false;
  }
  // A zero or negative distance passes: the walk then covers the one area around its start and
  // ends.
  if (!std::isfinite(distance)) {
    KX_LOG(s_topic, LogLevel_Warning) << "PrefetchRoute: refused distance " << distance;
    return false;
  }
  return true;
}

// Each kind of data of a tile is one entry of the download cache.
void RefuseOverEntries(const std::string& call, const std::string& count, uint64_t entries, uint32_t level,
                       uint32_t kinds, uint64_t limit) {
  // `count` is text because a walk stopped at the limit knows only a lower bound, such as "at
  // least 501", while an area knows its exact number.
  KX_LOG(s_topic, LogLevel_Error) << call << ": " << count << " tiles of level " << level << ", " << entries
                                  << " entries of " << kinds << (kinds == 1 ? " kind" : " kinds")
                                  << " of data, more than the " << limit
                                  << " the download cache holds; nothing prefetched";
}

}  // namespace

std::shared_ptr<KxPrefetch> KxPrefetch::Create(const std::shared_ptr<IKxMapRouteProxy>& next,
                                               const std::shared_ptr<IKxMapVectorDataProxy>& vectorData,
                                               const std::shared_ptr<IKxMapTrafficProxy>& traffic,
                                               const std::shared_ptr<KxCache>& cache) {
  // std::make_shared cannot reach the private constructor. The object must be owned by a
  // shared_ptr, since RequestRoute calls shared_from_this.
  return std::shared_ptr<KxPrefetch>(new KxPrefetch(next, vectorData, traffic, cache));
}

KxPrefetch::KxPrefetch(const std::shared_ptr<IKxMapRouteProxy>& next,
                       const std::shared_ptr<IKxMapVectorDataProxy>& vectorData,
                       const std::shared_ptr<IKxMapTrafficProxy>& traffic, const std::shared_ptr<KxCache>& cache)
    : m_next(next), m_vectorData(vectorData), m_traffic(traffic), m_cache(cache) {
  // Neither warning stops the construction: a null source is skipped when tiles are asked for, and
  // one without prefetch support is not counted as a kind in CurrentLimits.
  if (!m_vectorData || !m_vectorData->PrefetchSupported()) {
    KX_LOG(s_topic, LogLevel_Warning) << "Vector Data Proxy is either null or doesn't support prefetch" << std::endl;
  }
  if (!m_traffic || !m_traffic->PrefetchSupported()) {
    KX_LOG(s_topic, LogLevel_Warning) << "Traffic Proxy is either null or doesn't support prefetch" << std::endl;
  }
}

KxPrefetch::~KxPrefetch() = default;

void KxPrefetch::RequestRoute(const std::shared_ptr<IKxMapRouteData>& request) {
  if (!request) return;
  m_next->RequestRoute(std::make_shared<KxPrefetchRouteData>(request, shared_from_this()));
}

void KxPrefetch::RequestRoute(const std::string& name, const std::shared_ptr<IKxMapRouteData>& request) {
  if (!request) return;
  m_next->RequestRoute(name, std::make_shared<KxPrefetchRouteData>(request, shared_from_this()));
}

void KxPrefetch::SetRoutes(const std::shared_ptr<KxPrefetchRouteData::Routes>& routes) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_routes = routes;
}

std::shared_ptr<const KxPrefetchRouteData::Routes> KxPrefetch::GetRoutes() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The caller shares ownership, so the set it got stays alive when SetRoutes puts another in its
  // place.
  return m_routes;
}

std::string KxPrefetch::QuotedRouteNames() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return QuotedRouteNamesLocked();
}

// The caller must hold m_mutex. RouteStart lists the names while it already has the lock, and
// std::mutex may not be locked twice by one thread.
std::string KxPrefetch::QuotedRouteNamesLocked() const {
  if (!m_routes || m_routes->empty()) return "<no routes>";
  std::string names;
  for (const auto& route : *m_routes) names += " \"" + route.first + "\"";
  return names;
}

bool KxPrefetch::RequestPrefetch(const KxMapTileId& id) {
  // Held across both source calls, so ReleaseSources cannot take the sources away in the middle of
  // a tile. A source must not call back on this thread into anything that takes this mutex, such
  // as ReleaseSources or CurrentLimits.
  std::lock_guard<std::mutex> lock(m_sourcesMutex);
  if (m_released) return false;
  KX_LOG(s_topic, LogLevel_Info) << "prefetching tile: " << id << std::endl;
  if (m_vectorData) m_vectorData->RequestTilePrefetch(id);
  if (m_traffic) m_traffic->RequestTilePrefetch(id);
  return true;
}

void KxPrefetch::ReleaseSources() {
  // Set before the mutex is taken: a prefetch between two tiles, or a walk still collecting them
  // without the lock, sees the flag and stops instead of going on while the release waits.
  m_released = true;
  if (m_stopHook) m_stopHook();
  std::shared_ptr<IKxMapVectorDataProxy> vectorData;
  std::shared_ptr<IKxMapTrafficProxy> traffic;
  std::shared_ptr<KxCache> cache;
  {
    std::lock_guard<std::mutex> lock(m_sourcesMutex);
    vectorData.swap(m_vectorData);
    traffic.swap(m_traffic);
    cache.swap(m_cache);
  }
  // Let go of here, on the releasing thread, outside the lock.
}

bool KxPrefetch::Released(const std::string& call) const {
  if (!m_released) return false;
  KX_LOG(s_topic, LogLevel_Warning) << call << ": the data sources are released; nothing prefetched";
  return true;
}

// Copies the pointers under the lock and queries them outside it. The copies keep the sources and
// the cache alive if a release happens meanwhile.
KxPrefetch::Limits KxPrefetch::CurrentLimits() {
  std::shared_ptr<IKxMapVectorDataProxy> vectorData;
  std::shared_ptr<IKxMapTrafficProxy> traffic;
  std::shared_ptr<KxCache> cache;
  {
    std::lock_guard<std::mutex> lock(m_sourcesMutex);
    vectorData = m_vectorData;
    traffic = m_traffic;
    cache = m_cache;
  }
  Limits limits;
  // The two conditions add up to 0, 1 or 2. The floor of 1 keeps Limits::Tiles from dividing by
  // zero when no source prefetches; with 2 kinds, 1000 entries allow 500 tiles.
  limits.kinds = std::max<uint32_t>((vectorData && vectorData->PrefetchSupported()) +
                                        (traffic && traffic->PrefetchSupported()),
                                    1);
  limits.capacity.entries = cache ? cache->GetCapacityObjects() : KxCache::kDefaultCapacityObjects;
  limits.capacity.bytes = cache ? cache->GetCapacityBytes() : KxCache::kDefaultCapacityBytes;
  return limits;
}

std::shared_ptr<KxPrefetchBudget> KxPrefetch::Budget(const std::string& call, uint64_t tiles, uint32_t level,
                                                     const Limits& limits) {
  // Compares with entries divided by kinds, rounded down: 1001 entries and 2 kinds allow 500
  // tiles, as 501 would need 1002. Passing this test also bounds `tiles * limits.kinds` below by
  // the entry capacity.
  if (tiles > limits.Tiles()) {
    RefuseOverEntries(call, std::to_string(tiles), tiles * limits.kinds, level, limits.kinds,
                      limits.capacity.entries);
    return nullptr;
  }
  // Once answers have shown the tiles' sizes, their bytes must fit too.
  const uint64_t average = m_sizes->Average();
  // Dividing the capacity avoids a product that could overflow, and the test for 0 guards the
  // division. With 1000 bytes and an average of 300 the quotient is 3, so 2 tiles of 2 kinds, 4
  // entries, are refused.
  if (average > 0 && tiles * limits.kinds > limits.capacity.bytes / average) {
    KX_LOG(s_topic, LogLevel_Error) << call << ": " << tiles << " tiles of level " << level << ", about "
                                    << tiles * limits.kinds * average << " bytes at " << average
                                    << " an entry, more than the " << limits.capacity.bytes
                                    << " bytes the download cache holds; nothing prefetched";
    return nullptr;
  }
  // Every budget shares the one m_sizes, so sizes learnt during one call count in the check of the
  // next.
  return std::make_shared<KxPrefetchBudget>(call, tiles, level, limits.capacity, m_sizes);
}

void KxPrefetch::PrefetchArea(uint32_t baseTileSize, const LatLonHeight& point, double radius, uint32_t level) {
  // Unlike in a route walk, a radius of 0 is accepted, since nothing here steps by it.
  if (!std::isfinite(radius) || radius < 0 || !std::isfinite(point.Latitude()) ||
      !std::isfinite(point.Longitude()) || level > kDeepestLevel) {
    KX_LOG(s_topic, LogLevel_Warning) << "PrefetchArea: refused radius " << radius << " at " << point.Latitude()
                                      << ", " << point.Longitude() << " level " << level;
    return;
  }
  if (Released("PrefetchArea")) return;
  const KxPrefetchArea area(point, radius, level);
  const std::shared_ptr<KxPrefetchBudget> budget = Budget("PrefetchArea", area.Count(), level, CurrentLimits());
  if (!budget) return;
  // Must stay a named local: a temporary would be destroyed before the first request, while this
  // one lasts until the loop is done or left early.
  const KxPrefetchBudget::Scope scope(budget);
  for (uint64_t i = 0; i < area.Count(); ++i) {
    // False means the sources were released, so no later tile could be asked for either.
    if (!RequestPrefetch(KxMapTileId(area.Tile(i), baseTileSize))) return;
  }
}

void KxPrefetch::PrefetchRoute(uint32_t baseTileSize, const Kx::math::RoutePtr& points, double radius,
                               uint32_t level, uint32_t startIndex, double distance) {
  if (!SoundWalk(radius, distance)) return;
  const RoutePos start(points, startIndex, 0.0);
  if (!start.valid()) {
    KX_LOG(s_topic, LogLevel_Error) << "PrefetchRoute: invalid route data" << std::endl;
    return;
  }
  Walk(baseTileSize, start, radius, level, distance, "PrefetchRoute");
}

void KxPrefetch::PrefetchRoute(uint32_t baseTileSize, const std::string& name, double radius, uint32_t level,
                               uint32_t beginSegmentIndex, uint32_t beginEdgeIndex, double distance) {
  if (!SoundWalk(radius, distance)) return;
  // Taken under the lock and walked without it: the route set may change
  // meanwhile, and the walk goes on along the points it holds.
  if (const std::optional<RoutePos> start = RouteStart(name, beginSegmentIndex, beginEdgeIndex)) {
    Walk(baseTileSize, *start, radius, level, distance, "PrefetchRoute(\"" + name + "\")");
  }
}

std::optional<RoutePos> KxPrefetch::RouteStart(const std::string& name, uint32_t beginSegmentIndex,
                                               uint32_t beginEdgeIndex) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto refuse = [&name](const std::string& reason) {
    KX_LOG(s_topic, LogLevel_Error) << "PrefetchRoute(\"" << name << "\"): " << reason << std::endl;
    return std::nullopt;
  };
  if (!m_routes) return refuse("no routes set");
  if (m_routes->empty()) return refuse("route set is empty");
  const auto found = m_routes->find(name);
  if (found == m_routes->end()) {
    // Called for its log line alone, since the list of existing names has to follow before the
    // return.
    refuse("no such route");
    KX_LOG(s_topic, LogLevel_Error) << "  Existing routes: " << QuotedRouteNamesLocked() << std::endl;
    return std::nullopt;
  }
  // Refers into the shared route set, so it may be used only while the lock is held.
  const KxPrefetchRouteData::Data& route = found->second;
  // Only the first segment is tested for being empty here. A later empty one is caught by the edge
  // check below, where even index 0 is not less than size 0.
  if (!route.points || !route.segments || route.segments->empty() || route.segments->front().empty()) {
    return refuse("invalid route data");
  }
  if (beginSegmentIndex >= route.segments->size()) {
    return refuse("invalid beginSegmentIndex: " + std::to_string(beginSegmentIndex));
  }
  // Each entry is the index of the point where an edge begins: with segments {{0, 4}, {9}},
  // segment 1 and edge 0 start the walk at point 9.
  const std::vector<uint32_t>& edges = (*route.segments)[beginSegmentIndex];
  if (beginEdgeIndex >= edges.size()) return refuse("invalid beginEdgeIndex: " + std::to_string(beginEdgeIndex));
  // A route of one distinct point, or an edge whose points all repeated the
  // one before, has no position to start from.
  const RoutePos start(route.points, edges[beginEdgeIndex], 0.0);
  if (!start.valid()) return refuse("invalid route data");
  return start;
}

void KxPrefetch::Walk(uint32_t baseTileSize, const RoutePos& start, double radius, uint32_t level, double distance,
                      const std::string& call) {
  // Checked here for both route overloads, before any area is built at that level.
  if (level > kDeepestLevel) {
    KX_LOG(s_topic, LogLevel_Warning) << call << ": refused level " << level;
    return;
  }
  if (Released(call)) return;
  const Limits limits = CurrentLimits();
  uint64_t count = 0;
  const std::optional<std::vector<QuadCoord>> tiles = WalkTiles(start, radius, level, distance, limits.Tiles(), count);
  // No tiles means either a release or too many of them. Released is asked first and logs its own
  // line; `count` is filled in only when the limit was passed.
  if (!tiles) {
    if (!Released(call)) {
      RefuseOverEntries(call, "at least " + std::to_string(count), count * limits.kinds, level, limits.kinds,
                        limits.capacity.entries);
    }
    return;
  }
  // Uses the same limits as the walk, so the entry test passes again and only the byte test can
  // still refuse.
  const std::shared_ptr<KxPrefetchBudget> budget = Budget(call, tiles->size(), level, limits);
  if (!budget) return;
  const KxPrefetchBudget::Scope scope(budget);
  for (const QuadCoord& q : *tiles) {
    if (!RequestPrefetch(KxMapTileId(q, baseTileSize))) return;
  }
}

std::optional<std::vector<QuadCoord>> KxPrefetch::WalkTiles(const RoutePos& start, double radius, uint32_t level,
                                                             double distance, uint64_t limit, uint64_t& count) const {
  std::vector<QuadCoord> tiles;
  std::unordered_set<uint64_t> seen;  // row and column of each tile in `tiles`
  RoutePos position = start;
  double remaining = distance;
  for (;;) {
    if (m_released) return std::nullopt;
    const LatLonHeight point = position.getLatLon();
    // Stands when the point is not finite, so the walk moves on past a bad point instead of
    // stopping at it.
    double step = radius;
    // A point the host gave as no number has no tiles around it.
    if (std::isfinite(point.Latitude()) && std::isfinite(point.Longitude())) {
      const KxPrefetchArea area(point, radius, level);
      // An area too large by itself is refused from its count, without listing its tiles.
      if (area.Count() > limit) {
        count = std::max<uint64_t>(area.Count(), tiles.size());
        return std::nullopt;
      }
      for (uint64_t i = 0; i < area.Count(); ++i) {
        const QuadCoord q = area.Tile(i);
        // Packs the row into the high 32 bits and the column into the low ones: row 2, column 5
        // gives 2 * 2^32 + 5. The cast makes the shift a 64-bit one. Insertion fails for a tile
        // that an earlier, overlapping area already gave.
        if (!seen.insert(uint64_t(q.y) << 32 | q.x).second) continue;
        tiles.push_back(q);
        if (tiles.size() > limit) {
          count = tiles.size();
          return std::nullopt;
        }
      }
      // With tiles of 1000 metres, a radius of 10 steps 250 metres and a radius of 400 steps 400.
      step = std::max(radius, area.TileMetres() / kStepsPerTile);
    }
    // The area is taken before its step is paid for: a distance of 1000 with steps of 400 leaves
    // 600, 200 and -200, so areas lie at 0, 400 and 800 metres if the route is long enough.
    remaining -= step;
    if (!(remaining > 0)) return tiles;
    // At the route's end every further area would be the same one.
    const RoutePos next = position + step;
    if (next.getIndex() == position.getIndex() && next.getT() == position.getT()) return tiles;
    position = next;
  }
}
