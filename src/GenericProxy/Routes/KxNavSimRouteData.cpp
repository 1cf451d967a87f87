/*
 * Records a route replay as it passes through to the wrapped request. The pieces of a route go
 * first to that request and then into the lists of m_open. NewRoute puts a copy of m_open into
 * m_routes at once, and since copies share their lists, what is recorded later shows up there too.
 * A route announced by ShareRoute has its lists complete from NewRoute on, so its later pieces are
 * only forwarded. SetRequestResult hands m_routes over and empties the recorder.
 */
#include "GenericProxy/Routes/KxNavSimRouteData.h"

#include "GenericProxy/Routes/KxNavSimulator.h"
#include "foundation/Log.h"

using Kx::Foundation::LogLevel_Error;
using Kx::math::LatLonHeight;

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("KxNavSimulator");

KxNavSimRouteData::KxNavSimRouteData(const std::shared_ptr<IKxMapRouteData>& request,
                                     const std::shared_ptr<KxNavSimulator>& simulator)
    : m_simulator(simulator), m_request(request) {
  if (!m_request) KX_LOG(s_topic, LogLevel_Error) << "KxNavSimRouteData created with null route data pointer";
  if (!m_simulator) KX_LOG(s_topic, LogLevel_Error) << "KxNavSimRouteData created with null KxNavSimulator pointer";
}

void KxNavSimRouteData::ShareRoute(const KxGenericRouteProxy::SharedRoute& route) {
  m_shared = route;
  ShareWith(m_request.get(), route);
}

void KxNavSimRouteData::SetRequestResult(eKxMapRequestResult result) {
  // Handed over first: the completion may wake a requester on another
  // thread, which must find the simulator holding these routes.
  if (m_simulator) m_simulator->SetRoutes(m_routes);
  if (m_request) m_request->SetRequestResult(result);
  m_routes.clear();
  m_open = Data();
  m_shared.reset();
}

void KxNavSimRouteData::NewRoute(const std::string& name, const std::string& style,
                                 const KxMapArrowParams& arrowParams) {
  if (m_request) m_request->NewRoute(name, style, arrowParams);
  // Remembered apart because m_shared is reset below. While it is set, the recording calls must
  // not write: the points belong to the store, which lets replays read them without a lock.
  m_openShared = m_shared != nullptr;
  if (m_shared) {
    // The store's points and numbers; the edges and segments as its replay
    // numbers them, counting only those it replays.
    auto edgeStarts = std::make_shared<std::vector<uint32_t>>();
    auto segmentStarts = std::make_shared<std::vector<uint32_t>>();
    // Segments of edges (first 0, count 3) and (first 3, count 0), then an empty one, then one of
    // edge (first 3, count 2) give edge starts 0, 3 and segment starts 0, 1.
    for (const KxGenericRouteProxy::Segment& segment : m_shared->segments) {
      if (segment.empty()) continue;
      segmentStarts->push_back(static_cast<uint32_t>(edgeStarts->size()));
      for (const KxGenericRouteProxy::Edge& edge : segment) {
        if (edge.count != 0) edgeStarts->push_back(edge.first);
      }
    }
    m_open = Data{m_shared->points, m_shared->pointNumbers, edgeStarts, segmentStarts};
    m_shared.reset();
  } else {
    m_open = Data{std::make_shared<std::deque<LatLonHeight>>(), std::make_shared<std::vector<uint32_t>>(),
                  std::make_shared<std::vector<uint32_t>>(), std::make_shared<std::vector<uint32_t>>()};
  }
  // For a name already present emplace changes nothing, and the pieces that follow go into lists
  // that only m_open holds.
  m_routes.emplace(name, m_open);
  m_pointCount = 0;
  m_edgeCount = 0;
}

void KxNavSimRouteData::NewSegment() {
  if (m_request) m_request->NewSegment();
  RecordSegment();
}

void KxNavSimRouteData::NewSegment(const KxMapArrowParams& arrowParams) {
  if (m_request) m_request->NewSegment(arrowParams);
  RecordSegment();
}

void KxNavSimRouteData::RecordSegment() {
  if (!m_open.points) {
    KX_LOG(s_topic, LogLevel_Error) << "NewSegment called without route." << std::endl;
    return;
  }
  if (!m_openShared) m_open.segmentStarts->push_back(m_edgeCount);
}

void KxNavSimRouteData::NewEdge() {
  if (m_request) m_request->NewEdge();
  RecordEdge();
}

void KxNavSimRouteData::NewEdge(const std::string& style) {
  if (m_request) m_request->NewEdge(style);
  RecordEdge();
}

void KxNavSimRouteData::RecordEdge() {
  if (!m_open.points || m_openShared) return;
  // Taken before the edge has points, so it is the number its first point will get.
  m_open.edgeStarts->push_back(m_pointCount);
  ++m_edgeCount;
}

void KxNavSimRouteData::AddPoint(double latitude, double longitude, double height) {
  if (m_request) m_request->AddPoint(latitude, longitude, height);
  if (!m_open.points || m_openShared) return;
  const LatLonHeight point(latitude, longitude, 0.0);
  // Heights are zeroed before the comparison, so points differing only in height count as equal.
  // The count below rises for dropped points too: A, B, B, C keeps A, B, C with numbers 0, 1, 3.
  if (m_open.points->empty() || m_open.points->back() != point) {
    m_open.points->push_back(point);
    m_open.pointNumbers->push_back(m_pointCount);
  }
  ++m_pointCount;
}

void KxNavSimRouteData::SetStyle(const std::string& style) {
  if (m_request) m_request->SetStyle(style);
}

void KxNavSimRouteData::SetStart(double latitude, double longitude, double height) {
  if (m_request) m_request->SetStart(latitude, longitude, height);
}

void KxNavSimRouteData::SetFinish(double latitude, double longitude, double height) {
  if (m_request) m_request->SetFinish(latitude, longitude, height);
}
