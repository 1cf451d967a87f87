/*
 * Records the geometry of a route request while passing each call on to the wrapped request.
 * NewRoute opens fresh lists, NewSegment and NewEdge add index entries, AddPoint fills the points,
 * and SetRequestResult hands the recorded routes to the prefetcher. The order of calls matters: a
 * segment without a route, or an edge without a segment, is forwarded and logged but not recorded.
 */
#include "GenericProxy/KxPrefetchRouteData.h"

#include "GenericProxy/KxPrefetch.h"
#include "foundation/Log.h"

using Kx::Foundation::LogLevel_Error;
using Kx::math::LatLonHeight;

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("KxPrefetch");

KxPrefetchRouteData::KxPrefetchRouteData(const std::shared_ptr<IKxMapRouteData>& request,
                                         const std::shared_ptr<KxPrefetch>& prefetch)
    : m_routes(std::make_shared<Routes>()), m_request(request), m_prefetch(prefetch) {}

void KxPrefetchRouteData::SetRequestResult(eKxMapRequestResult result) {
  m_request->SetRequestResult(result);
  if (m_prefetch) m_prefetch->SetRoutes(m_routes);
  // The prefetcher may read the lists from now on, so recording ends here: with these pointers
  // null, later calls are only forwarded.
  m_routes.reset();
  m_segments.reset();
  m_points.reset();
}

void KxPrefetchRouteData::NewRoute(const std::string& name, const std::string& style,
                                   const KxMapArrowParams& arrowParams) {
  m_request->NewRoute(name, style, arrowParams);
  if (!m_routes) return;  // completed already
  m_points = std::make_shared<std::deque<LatLonHeight>>();
  m_segments = std::make_shared<std::vector<std::vector<uint32_t>>>();
  m_edgeAwaitsPoint = false;
  // The map shares the two lists, so points added later show up in it. emplace keeps the first
  // route of a name; a second one of that name is not stored.
  m_routes->emplace(name, Data{m_points, m_segments});
}

void KxPrefetchRouteData::NewSegment() {
  m_request->NewSegment();
  RecordSegment();
}

void KxPrefetchRouteData::NewSegment(const KxMapArrowParams& arrowParams) {
  m_request->NewSegment(arrowParams);
  RecordSegment();
}

void KxPrefetchRouteData::RecordSegment() {
  if (!m_segments) {
    KX_LOG(s_topic, LogLevel_Error) << "NewSegment called without route." << std::endl;
    return;
  }
  m_segments->emplace_back();
  // The new segment has no edge yet, and AddPoint would otherwise call back() on an empty list.
  m_edgeAwaitsPoint = false;
}

void KxPrefetchRouteData::NewEdge() {
  m_request->NewEdge();
  RecordEdge();
}

void KxPrefetchRouteData::NewEdge(const std::string& style) {
  m_request->NewEdge(style);
  RecordEdge();
}

void KxPrefetchRouteData::RecordEdge() {
  if (!m_segments || m_segments->empty()) {
    KX_LOG(s_topic, LogLevel_Error) << "NewEdge called without route or segment." << std::endl;
    return;
  }
  m_segments->back().push_back(static_cast<uint32_t>(m_points->size()));
  m_edgeAwaitsPoint = true;
}

void KxPrefetchRouteData::AddPoint(double latitude, double longitude, double height) {
  m_request->AddPoint(latitude, longitude, height);
  if (!m_points) return;
  // Points that differ only in height count as repeated, because the height is dropped here. With
  // A and B kept, an edge that starts at B again is first noted as 2 and then corrected to 1.
  const LatLonHeight point(latitude, longitude, 0.0);
  const bool repeated = !m_points->empty() && m_points->back() == point;
  // Hosts repeat the joint as each edge's first point; the edge then starts
  // at the point already kept, not one past it.
  if (m_edgeAwaitsPoint && repeated) m_segments->back().back() = static_cast<uint32_t>(m_points->size() - 1);
  m_edgeAwaitsPoint = false;
  if (!repeated) m_points->push_back(point);
}

void KxPrefetchRouteData::SetStyle(const std::string& style) { m_request->SetStyle(style); }

void KxPrefetchRouteData::SetStart(double latitude, double longitude, double height) {
  m_request->SetStart(latitude, longitude, height);
}

void KxPrefetchRouteData::SetFinish(double latitude, double longitude, double height) {
  m_request->SetFinish(latitude, longitude, height);
}
