/*
 * Stages the host's routes as they are written, commits them on Complete and replays them to
 * requesters, normally on one worker thread. A route numbers its points: edges are ranges of those
 * numbers, repeated positions are stored once, and heights are kept apart. A commit turns each
 * staged route into a shared const object, so a request copies pointers under the mutex and the
 * replay runs without it. The staged batch has no lock, so the writing calls and SetRequestResult
 * must not overlap one another.
 */
#include "GenericProxy/KxGenericRouteProxy.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "GenericProxy/KxSharedRouteReceiver.h"
#include "RenderEngine/Proxy/IKxMapRouteData.h"
#include "foundation/Log.h"
#include "foundation/Math/LatLonHeight.h"
#include "foundation/threadpool/thread_pool.h"
#include "foundation/threadpool/wait_for_active_tasks.h"

using Kx::Foundation::LogLevel_Info;
using Kx::Foundation::LogLevel_Verbose;
using Kx::Foundation::LogLevel_Warning;
using Kx::math::LatLonHeight;

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("GenericRouteProxy");

class KxGenericRouteProxy::Worker
    : public boost::threadpool::thread_pool<boost::threadpool::task_func, boost::threadpool::fifo_scheduler,
                                            boost::threadpool::static_size, boost::threadpool::resize_controller,
                                            boost::threadpool::wait_for_active_tasks> {
 public:
  // One thread and a first-in, first-out queue: replays run one at a time, in the order they were
  // asked for.
  Worker() : thread_pool(1) {}
};

// A request that also implements the receiver is handed the shared route itself; for another
// request the cast gives null and this does nothing.
void KxSharedRouteReceiver::ShareWith(IKxMapRouteData* request, const KxGenericRouteProxy::SharedRoute& route) {
  if (auto* receiver = dynamic_cast<KxSharedRouteReceiver*>(request)) receiver->ShareRoute(route);
}

std::shared_ptr<KxGenericRouteProxy::Worker> KxGenericRouteProxy::NewWorker() { return std::make_shared<Worker>(); }

KxGenericRouteProxy::KxGenericRouteProxy(const std::shared_ptr<Worker>& worker) : m_worker(worker) {}

KxGenericRouteProxy::~KxGenericRouteProxy() = default;

void KxGenericRouteProxy::NewRoute(const std::string& name, const std::string& style,
                                   const KxMapArrowParams& arrowParams) {
  KX_LOG(s_topic, LogLevel_Info) << "New route " << name << " style:" << style;
  Route route{name, style, arrowParams, {}, std::make_shared<std::deque<LatLonHeight>>(),
              std::make_shared<std::vector<uint32_t>>(), {}, 0};
  m_staged.push_back(std::move(route));
}

void KxGenericRouteProxy::NewSegment() {
  if (m_staged.empty()) {
    KX_LOG(s_topic, LogLevel_Warning) << "NewSegment without a route: ignored";
    return;
  }
  KX_LOG(s_topic, LogLevel_Verbose) << "New segment";
  m_staged.back().segments.emplace_back();
}

void KxGenericRouteProxy::NewEdge() {
  if (m_staged.empty() || m_staged.back().segments.empty()) {
    KX_LOG(s_topic, LogLevel_Warning) << "NewEdge without a segment: ignored";
    return;
  }
  KX_LOG(s_topic, LogLevel_Verbose) << "New edge";
  // The edge starts as an empty range at the next point number. Edges A-B and B-C become first 0,
  // count 2 and first 2, count 2.
  m_staged.back().segments.back().push_back(Edge{std::string(), m_staged.back().pointCount, 0});
}

void KxGenericRouteProxy::NewEdge(const std::string& style) {
  if (m_staged.empty() || m_staged.back().segments.empty()) {
    KX_LOG(s_topic, LogLevel_Warning) << "NewEdge(style) without a segment: ignored";
    return;
  }
  KX_LOG(s_topic, LogLevel_Verbose) << "New edge(style)";
  m_staged.back().segments.back().push_back(Edge{style, m_staged.back().pointCount, 0});
}

void KxGenericRouteProxy::AddPoint(double latitude, double longitude, double height) {
  Edge* edge = LastEdge("AddPoint");
  if (!edge) return;
  // Counted, and logged once with the batch's end: a host may send a whole
  // route of them.
  if (!Kx::math::IsPlaceable(LatLonHeight(latitude, longitude, height))) {
    // Leaving before a number is taken keeps the point numbers free of gaps, which the edges'
    // ranges and the heights rely on.
    ++m_droppedPoints;
    return;
  }
  KX_LOG(s_topic, LogLevel_Verbose) << "Add point Lat:" << latitude << " Long:" << longitude << " Height:" << height;
  Route& route = m_staged.back();
  const uint32_t number = route.pointCount++;
  ++edge->count;
  const LatLonHeight point(latitude, longitude, 0.0);
  // A position equal to the one before is not stored again, which saves the joint between two
  // edges. A, B, B, C gives the points A, B, C with the numbers 0, 1, 3. The compared height is
  // always 0, so points that differ only in height share one entry.
  if (route.points->empty() || route.points->back() != point) {
    route.points->push_back(point);
    route.pointNumbers->push_back(number);
  }
  // The heights are kept from the first that is not 0 (nor -0) on.
  if (route.heights.empty() && height == 0.0 && !std::signbit(height)) return;
  // Supplies the zeros passed over so far: heights 0, 0, 5 leave the vector empty twice, then make
  // it 0, 0, 5. From then on each point adds one entry, so index and point number agree.
  route.heights.resize(number, 0.0);
  route.heights.push_back(height);
}

// The pointer leads into the staged containers, so use it before another piece is added or the
// batch ends.
KxGenericRouteProxy::Edge* KxGenericRouteProxy::LastEdge(const char* call) {
  if (m_staged.empty() || m_staged.back().segments.empty() || m_staged.back().segments.back().empty()) {
    KX_LOG(s_topic, LogLevel_Warning) << call << " without an edge: ignored";
    return nullptr;
  }
  return &m_staged.back().segments.back().back();
}

void KxGenericRouteProxy::SetRequestResult(eKxMapRequestResult result) {
  if (m_droppedPoints != 0) {
    KX_LOG(s_topic, LogLevel_Warning) << "dropped " << m_droppedPoints
                                      << " route points that are not finite or lie outside the latitude and "
                                         "longitude ranges";
    m_droppedPoints = 0;
  }
  if (result == eKxMapRequestResult_Complete) {
    // Made ready outside the lock: a replay under way is not held up.
    std::vector<SharedRoute> committed;
    for (Route& staged : m_staged) {
      staged.pointNumbers->shrink_to_fit();
      if (!staged.heights.empty()) staged.heights.resize(staged.pointCount, 0.0);
      staged.heights.shrink_to_fit();
      committed.push_back(std::make_shared<const Route>(std::move(staged)));
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    for (SharedRoute& route : committed) {
      const std::string& name = route->name;
      // A replaced route moves to the end: with A and B committed, a new A gives B, A. Of two
      // routes with one name in a batch, the later stays. A replay that already holds the old
      // pointer finishes with the old route.
      m_routes.erase(std::remove_if(m_routes.begin(), m_routes.end(),
                                    [&](const SharedRoute& kept) { return kept->name == name; }),
                     m_routes.end());
      m_routes.push_back(std::move(route));
    }
  }
  // Cleared for every result, so the next batch starts empty even after a failed one.
  m_staged.clear();
}

void KxGenericRouteProxy::Clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_routes.clear();
}

void KxGenericRouteProxy::RequestRoute(const std::shared_ptr<IKxMapRouteData>& request) {
  if (!request) return;
  std::vector<SharedRoute> routes;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    routes.assign(m_routes.begin(), m_routes.end());
  }
  Answer(std::move(routes), request);
}

void KxGenericRouteProxy::RequestRoute(const std::string& name, const std::shared_ptr<IKxMapRouteData>& request) {
  if (!request) return;
  KX_LOG(s_topic, LogLevel_Info) << "Request route";
  std::vector<SharedRoute> routes;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const SharedRoute& route : m_routes) {
      if (route->name == name) routes.push_back(route);
    }
  }
  Answer(std::move(routes), request);
}

void KxGenericRouteProxy::Answer(std::vector<SharedRoute> routes, const std::shared_ptr<IKxMapRouteData>& request) {
  // The task holds the routes, the request and the hook but not the store, so it can finish after
  // the store is cleared or gone.
  auto replay = [routes = std::move(routes), request, hook = m_replayHook] {
    if (hook) hook();
    for (const SharedRoute& route : routes) ProcessRoute(route, *request);
    request->SetRequestResult(eKxMapRequestResult_Complete);
  };
  // A worker that is gone or could not start has the request answered here.
  const std::shared_ptr<Worker> worker = m_worker.lock();
  if (!worker || worker->size() == 0) {
    // Here the request completes before RequestRoute returns, while on the worker it may complete
    // later; a requester must be ready for both.
    replay();
    return;
  }
  worker->schedule(std::move(replay));
}

void KxGenericRouteProxy::ProcessRoute(const SharedRoute& route, IKxMapRouteData& request) {
  KX_LOG(s_topic, LogLevel_Info) << "Processing route";
  // Shared before the first call, so a receiver already has the route when NewRoute arrives.
  KxSharedRouteReceiver::ShareWith(&request, route);
  request.NewRoute(route->name, route->style, route->arrowParams);
  const std::deque<LatLonHeight>& points = *route->points;
  const std::vector<uint32_t>& numbers = *route->pointNumbers;
  size_t kept = 0;  // the point kept for the point of each number
  for (const Segment& segment : route->segments) {
    // A segment without edges is left out, but one whose edges all lack points still gives a
    // NewSegment call.
    if (segment.empty()) continue;
    request.NewSegment();
    for (const Edge& edge : segment) {
      if (edge.count == 0) continue;
      request.NewEdge(edge.style);
      // Numbers rise through all edges of a route, so kept only moves forward and one pass serves
      // the whole route. With the numbers 0, 1, 3, point 2 stays at kept 1, as 3 <= 2 fails, and
      // point 3 moves it to 2.
      for (uint32_t number = edge.first; number < edge.first + edge.count; ++number) {
        while (kept + 1 < numbers.size() && numbers[kept + 1] <= number) ++kept;
        const LatLonHeight& point = points[kept];
        request.AddPoint(point.Latitude(), point.Longitude(), route->heights.empty() ? 0.0 : route->heights[number]);
      }
    }
  }
}
