/*
 * Forwards each call to the wrapped request first and then records what prefetching needs, except
 * on completion, where the order is turned round. A route is recorded in one of two ways:
 * ShareRoute followed by NewRoute takes over finished lists at once, while otherwise NewSegment,
 * NewEdge and AddPoint fill new lists step by step. The map entry and the open route's members
 * point to the same lists, so points added later show up in the map. Completion ends the
 * recording.
 */
#include "GenericProxy/Prefetch/KxPrefetchRouteData.h"

#include <algorithm>

#include "GenericProxy/Prefetch/KxPrefetch.h"
#include "foundation/Log.h"

using Kx::Foundation::LogLevel_Error;
using Kx::math::LatLonHeight;

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("KxPrefetch");

KxPrefetchRouteData::KxPrefetchRouteData(const std::shared_ptr<IKxMapRouteData>& request,
                                         const std::shared_ptr<KxPrefetch>& prefetch)
    : m_routes(std::make_shared<Routes>()), m_request(request), m_prefetch(prefetch) {}

void KxPrefetchRouteData::ShareRoute(const KxGenericRouteProxy::SharedRoute& route) {
  m_shared = route;
  ShareWith(m_request.get(), route);
}

void KxPrefetchRouteData::SetRequestResult(eKxMapRequestResult result) {
  // Handed over first: the completion may wake a requester on another
  // thread, which must find the prefetcher following these routes.
  if (m_prefetch) m_prefetch->SetRoutes(m_routes);
  m_request->SetRequestResult(result);
  // Letting go here keeps later calls from changing lists already handed over: NewRoute then stops
  // at the missing map, AddPoint at the missing points.
  m_routes.reset();
  m_segments.reset();
  m_points.reset();
  m_shared.reset();
}

void KxPrefetchRouteData::NewRoute(const std::string& name, const std::string& style,
                                   const KxMapArrowParams& arrowParams) {
  m_request->NewRoute(name, style, arrowParams);
  // Taken for this route alone, so a following NewRoute without its own ShareRoute collects its
  // points itself.
  const KxGenericRouteProxy::SharedRoute shared = std::move(m_shared);
  m_shared.reset();
  if (!m_routes) return;  // completed already
  m_openShared = shared != nullptr;
  m_edgeAwaitsPoint = false;
  m_segments = std::make_shared<std::vector<std::vector<uint32_t>>>();
  if (shared) {
    // The store's points; each edge the store replays begins at the point
    // kept for its first point.
    m_points = shared->points;
    const std::vector<uint32_t>& numbers = *shared->pointNumbers;
    for (const KxGenericRouteProxy::Segment& segment : shared->segments) {
      if (segment.empty()) continue;
      m_segments->emplace_back();
      for (const KxGenericRouteProxy::Edge& edge : segment) {
        if (edge.count == 0) continue;
        // The numbers must ascend and start no higher than the edge's first point. The search
        // finds the last kept point at or before it: with numbers 0, 1, 3 and an edge starting at
        // 2, `after` is index 2 and the edge gets index 1.
        const auto after = std::upper_bound(numbers.begin(), numbers.end(), edge.first);
        m_segments->back().push_back(static_cast<uint32_t>(after - numbers.begin() - 1));
      }
    }
  } else {
    m_points = std::make_shared<std::deque<LatLonHeight>>();
  }
  // A name already in the map keeps its first lists; the new ones are still filled, but no map
  // entry refers to them.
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
  // NewRoute already built the segments of a shared route, so recording the replayed calls would
  // count them twice.
  if (m_openShared) return;
  m_segments->emplace_back();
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
  if (m_openShared) return;
  // Assumes the edge's first point will be new and so land at the current end; AddPoint corrects
  // the index if it is a repeat.
  m_segments->back().push_back(static_cast<uint32_t>(m_points->size()));
  m_edgeAwaitsPoint = true;
}

void KxPrefetchRouteData::AddPoint(double latitude, double longitude, double height) {
  m_request->AddPoint(latitude, longitude, height);
  if (!m_points || m_openShared) return;
  const LatLonHeight point(latitude, longitude, 0.0);
  // Heights are zeroed before comparing, so points differing only in height count as repeats. With
  // A and B kept, a new edge is noted at index 2; if its first point is B again the index becomes
  // 1, if it is C it stays 2 and C is appended.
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
