/*
 * Turns a point and a radius, or a stretch of a route, into tile ids and asks the vector and
 * traffic sources to fetch them. Both PrefetchRoute forms check their arguments, find a start
 * position and hand it to Walk, which calls PrefetchArea at each stop; PrefetchArea works out a
 * block of columns and rows and sends its tiles through RequestPrefetch. Route requests go on to
 * the next proxy inside a recorder, which later hands its routes back through SetRoutes. Those
 * routes are the one state that changes after construction, and m_mutex guards them.
 */
#include "GenericProxy/KxPrefetch.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "RenderEngine/Proxy/IKxMapTrafficProxy.h"
#include "RenderEngine/Proxy/IKxMapVectorDataProxy.h"
#include "RenderEngine/Proxy/KxMapTileId.h"
#include "foundation/Log.h"
#include "foundation/Math/QuadCoord.h"

using Kx::Foundation::LogLevel_Error;
using Kx::Foundation::LogLevel_Info;
using Kx::Foundation::LogLevel_Warning;
using Kx::math::LatLonHeight;
using Kx::math::QuadCoord;
using Kx::math::RoutePos;

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("KxPrefetch");

namespace {

constexpr double kEarthRadius = 6371010.0;  // metres
// Deeper levels have no tile ids.
constexpr uint32_t kDeepestLevel = 25;

// The whole tiles beyond the point's own tile on one side: trunc(reach -
// fraction), never negative and never more than the grid holds.
int64_t TilesBeyond(double reach, double fraction, uint32_t span) {
  // Both arguments are in tiles, `fraction` being the point's distance to its tile's edge on that
  // side. A reach of 2.5 with a fraction of 0.25 leaves 2.25, so 2 tiles; a tile covered only in
  // part is not counted.
  const double n = std::trunc(reach - fraction);
  if (!(n > 0)) return 0;  // also NaN, from a tile of no width
  // Capped while still a double: the reach can be infinite when a tile has no width, and
  // converting a value too large for int64_t is undefined.
  return static_cast<int64_t>(std::min(n, static_cast<double>(span)));
}

// Shrinks the two sides so that the tiles of one axis cover the grid at most once.
void FitSpan(int64_t& before, int64_t& after, uint32_t span) {
  // The 1 is the point's own tile. With a span of 8 and 5 tiles on both sides, 11 exceeds 8, so
  // the sides become 3 and 4 and no column comes twice.
  if (before + after + 1 <= span) return;
  before = (span - 1) / 2;
  after = span - 1 - before;
}

// The walk ends only for a positive step and a distance that runs out.
bool SoundWalk(double radius, double distance) {
  if (!std::isfinite(radius) || radius <= 0) {
    KX_LOG(s_topic, LogLevel_Warning) << "PrefetchRoute: refused radius " << radius;
    return false;
  }
  // A zero or negative distance passes: Walk then requests the area at the start and stops.
  if (!std::isfinite(distance)) {
    KX_LOG(s_topic, LogLevel_Warning) << "PrefetchRoute: refused distance " << distance;
    return false;
  }
  return true;
}

}  // namespace

std::shared_ptr<KxPrefetch> KxPrefetch::Create(const std::shared_ptr<IKxMapRouteProxy>& next,
                                               const std::shared_ptr<IKxMapVectorDataProxy>& vectorData,
                                               const std::shared_ptr<IKxMapTrafficProxy>& traffic) {
  return std::shared_ptr<KxPrefetch>(new KxPrefetch(next, vectorData, traffic));
}

KxPrefetch::KxPrefetch(const std::shared_ptr<IKxMapRouteProxy>& next,
                       const std::shared_ptr<IKxMapVectorDataProxy>& vectorData,
                       const std::shared_ptr<IKxMapTrafficProxy>& traffic)
    : m_next(next), m_vectorData(vectorData), m_traffic(traffic) {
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
  // The recorder holds a shared reference to this object and so keeps it alive. shared_from_this
  // needs an owning shared_ptr, which Create provides.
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

std::string KxPrefetch::QuotedRouteNames() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return QuotedRouteNamesLocked();
}

// The caller must hold m_mutex. PrefetchRoute already holds it when it lists the names, and
// locking a std::mutex twice in one thread is undefined.
std::string KxPrefetch::QuotedRouteNamesLocked() const {
  if (!m_routes || m_routes->empty()) return "<no routes>";
  std::string names;
  for (const auto& route : *m_routes) names += " \"" + route.first + "\"";
  return names;
}

void KxPrefetch::RequestPrefetch(const KxMapTileId& id) {
  KX_LOG(s_topic, LogLevel_Info) << "prefetching tile: " << id << std::endl;
  if (m_vectorData) m_vectorData->RequestTilePrefetch(id);
  if (m_traffic) m_traffic->RequestTilePrefetch(id);
}

void KxPrefetch::PrefetchArea(uint32_t baseTileSize, const LatLonHeight& given, double radius, uint32_t level) {
  // A radius of zero is taken and yields the point's own tile alone.
  if (!std::isfinite(radius) || radius < 0 || !std::isfinite(given.Latitude()) ||
      !std::isfinite(given.Longitude()) || level > kDeepestLevel) {
    KX_LOG(s_topic, LogLevel_Warning) << "PrefetchArea: refused radius " << radius << " at " << given.Latitude()
                                      << ", " << given.Longitude() << " level " << level;
    return;
  }
  // Bring the point into the grid, so that it lies in the tile found for it.
  LatLonHeight point = given;
  point.Wrap();
  const double south = QuadCoord::latitude(0.0, 1.0);
  const double north = QuadCoord::latitude(1.0, 1.0);
  // The northern limit is the next double below the grid's top edge, as a point exactly on that
  // edge lies in no row.
  point.SetLatitude(std::max(south, std::min(point.Latitude(), std::nextafter(north, south))));
  const double lat = point.Latitude();
  const double lon = point.Longitude();

  const QuadCoord q(lon, lat, level);
  const double bottom = q.latitudeBottom();
  const double top = q.latitudeTop();
  const double left = q.longitudeLeft();
  const double right = q.longitudeRight();
  // The angle times the earth's radius gives metres. Both sizes are measured through the point
  // itself, since tiles of one level get narrower towards the poles.
  const double height =
      Kx::math::sphericalDistance(LatLonHeight(bottom, lon, 0), LatLonHeight(top, lon, 0)) * kEarthRadius;
  const double width =
      Kx::math::sphericalDistance(LatLonHeight(lat, left, 0), LatLonHeight(lat, right, 0)) * kEarthRadius;
  const double rx = radius / width;
  const double ry = radius / height;
  int64_t toLeft = TilesBeyond(rx, (lon - left) / (right - left), q.span);
  int64_t toRight = TilesBeyond(rx, (right - lon) / (right - left), q.span);
  int64_t below = TilesBeyond(ry, (lat - bottom) / (top - bottom), q.span);
  int64_t above = TilesBeyond(ry, (top - lat) / (top - bottom), q.span);
  // Columns wrap at the date line; rows end at the grid's top and bottom,
  // as there is nothing beyond a pole.
  FitSpan(toLeft, toRight, q.span);
  // Row 0 is the southernmost, so q.y rows lie below the point's own and span - 1 - q.y above it:
  // in row 1 of 8, at most 1 below and 6 above.
  below = std::min<int64_t>(below, q.y);
  above = std::min<int64_t>(above, static_cast<int64_t>(q.span) - 1 - q.y);

  for (int64_t dy = -below; dy <= above; ++dy) {
    for (int64_t dx = -toLeft; dx <= toRight; ++dx) {
      RequestPrefetch(KxMapTileId(q.getClampedNeighbor(static_cast<int>(dy), static_cast<int>(dx)), baseTileSize));
    }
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
  Walk(baseTileSize, start, radius, level, distance);
}

void KxPrefetch::PrefetchRoute(uint32_t baseTileSize, const std::string& name, double radius, uint32_t level,
                               uint32_t beginSegmentIndex, uint32_t beginEdgeIndex, double distance) {
  if (!SoundWalk(radius, distance)) return;
  // Held until the walk is over, so SetRoutes cannot replace the routes while their points are
  // followed; a request that completes meanwhile waits.
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto refuse = [&name](const std::string& reason) {
    KX_LOG(s_topic, LogLevel_Error) << "PrefetchRoute(\"" << name << "\"): " << reason << std::endl;
  };
  if (!m_routes) return refuse("no routes set");
  if (m_routes->empty()) return refuse("route set is empty");
  const auto found = m_routes->find(name);
  if (found == m_routes->end()) {
    refuse("no such route");
    KX_LOG(s_topic, LogLevel_Error) << "  Existing routes: " << QuotedRouteNamesLocked() << std::endl;
    return;
  }
  const KxPrefetchRouteData::Data& route = found->second;
  // Only the first segment must have an edge here; a later one without edges is refused by the
  // edge index check, as no index is below a size of 0.
  if (!route.points || !route.segments || route.segments->empty() || route.segments->front().empty()) {
    return refuse("invalid route data");
  }
  if (beginSegmentIndex >= route.segments->size()) {
    return refuse("invalid beginSegmentIndex: " + std::to_string(beginSegmentIndex));
  }
  // Each entry is the index in route.points of an edge's first point, counted over the whole route
  // rather than per segment.
  const std::vector<uint32_t>& edges = (*route.segments)[beginSegmentIndex];
  if (beginEdgeIndex >= edges.size()) return refuse("invalid beginEdgeIndex: " + std::to_string(beginEdgeIndex));
  // A route of one distinct point, or an edge whose points all repeated the
  // one before, has no position to start from.
  const RoutePos start(route.points, edges[beginEdgeIndex], 0.0);
  if (!start.valid()) return refuse("invalid route data");
  Walk(baseTileSize, start, radius, level, distance);
}

void KxPrefetch::Walk(uint32_t baseTileSize, const RoutePos& start, double radius, uint32_t level,
                      double distance) {
  RoutePos position = start;
  double remaining = distance;
  for (;;) {
    PrefetchArea(baseTileSize, position.getLatLon(), radius, level);
    // With a radius of 100 and a distance of 250 the rest goes 150, 50, -50, so areas are
    // requested at 0, 100 and 200 metres.
    remaining -= radius;
    if (!(remaining > 0)) return;
    // At the route's end (or with a step too small to move) every further
    // area would be the same one.
    const RoutePos next = position + radius;
    if (next.getIndex() == position.getIndex() && next.getT() == position.getT()) return;
    position = next;
  }
}
