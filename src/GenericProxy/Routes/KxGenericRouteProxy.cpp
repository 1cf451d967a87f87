#include "GenericProxy/Routes/KxGenericRouteProxy.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <system_error>
#include <thread>
#include <utility>

#include "GenericProxy/Routes/KxSharedRouteReceiver.h"
#include "RenderEngine/Proxy/IKxMapRouteData.h"
#include "foundation/Log.h"
#include "foundation/Math/LatLonHeight.h"

using Kx::Foundation::LogLevel_Info;
using Kx::Foundation::LogLevel_Verbose;
using Kx::Foundation::LogLevel_Warning;
using Kx::math::LatLonHeight;

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("GenericRouteProxy");

namespace {
// How many points a replay walks between looks at whether it is to stop.
constexpr uint32_t kPointsBetweenLooks = 4096;
}  // namespace

// One thread and the replays waiting for it. The thread holds the shared
// state, not the worker: a worker that goes lets it end by itself.
class KxGenericRouteProxy::Worker {
 public:
  // Runs a replay that stops where its look says.
  using Replay = std::function<void(const Look& stop)>;

  Worker() : m_state(std::make_shared<State>()) {
    try {
      m_thread = std::thread(&Worker::Run, m_state);
    } catch (const std::system_error& error) {
      KX_LOG(s_topic, Kx::Foundation::LogLevel_Error)
          << "no thread for the route store's replays (" << error.what() << "): requests are answered at once";
    }
  }

  // The replays not begun go unanswered, here; the one under way stops at
  // its next look and lets go of what it holds on its own thread, which is
  // not waited for: the host's thread ending its sources must not wait for
  // work no one will take. An idle thread is joined, which costs its waking.
  ~Worker() {
    std::deque<Waiting> dropped;
    bool replaying = false;
    {
      std::lock_guard<std::mutex> lock(m_state->mutex);
      m_state->ending = true;
      replaying = m_state->replaying;
      dropped.swap(m_state->waiting);
    }
    m_state->changed.notify_all();
    if (!m_thread.joinable()) return;
    if (replaying) {
      m_thread.detach();
    } else {
      m_thread.join();
    }
  }

  bool Started() const { return m_thread.joinable(); }

  void Schedule(const std::shared_ptr<IKxMapRouteData>& request, Replay replay) {
    {
      std::lock_guard<std::mutex> lock(m_state->mutex);
      m_state->waiting.push_back(Waiting{request, std::move(replay)});
    }
    m_state->changed.notify_one();
  }

 private:
  struct Waiting {
    std::shared_ptr<IKxMapRouteData> request;
    Replay replay;
  };
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Waiting> waiting;
    std::atomic<bool> ending{false};
    bool replaying = false;

    // On the thread: lets go of the replays waiting for a request that was
    // withdrawn, so that a requester that ends need not wait for the one
    // under way.
    void DropWithdrawn() {
      std::deque<Waiting> dropped;
      {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto it = waiting.begin(); it != waiting.end();) {
          if (it->request->Withdrawn()) {
            dropped.push_back(std::move(*it));
            it = waiting.erase(it);
          } else {
            ++it;
          }
        }
      }
    }
  };

  static void Run(const std::shared_ptr<State> state) {
    std::unique_lock<std::mutex> lock(state->mutex);
    for (;;) {
      state->changed.wait(lock, [&] { return state->ending || !state->waiting.empty(); });
      if (state->ending) return;
      Waiting next = std::move(state->waiting.front());
      state->waiting.pop_front();
      state->replaying = true;
      lock.unlock();
      const IKxMapRouteData& request = *next.request;
      next.replay([&] {
        state->DropWithdrawn();
        return state->ending || request.Withdrawn();
      });
      // What the replay holds goes before the worker may take this thread
      // for idle and join it.
      next = Waiting();
      lock.lock();
      state->replaying = false;
    }
  }

  std::shared_ptr<State> m_state;
  std::thread m_thread;
};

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
    ++m_droppedPoints;
    return;
  }
  KX_LOG(s_topic, LogLevel_Verbose) << "Add point Lat:" << latitude << " Long:" << longitude << " Height:" << height;
  Route& route = m_staged.back();
  const uint32_t number = route.pointCount++;
  ++edge->count;
  const LatLonHeight point(latitude, longitude, 0.0);
  if (route.points->empty() || route.points->back() != point) {
    route.points->push_back(point);
    route.pointNumbers->push_back(number);
  }
  // The heights are kept from the first that is not 0 (nor -0) on.
  if (route.heights.empty() && height == 0.0 && !std::signbit(height)) return;
  route.heights.resize(number, 0.0);
  route.heights.push_back(height);
}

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
      m_routes.erase(std::remove_if(m_routes.begin(), m_routes.end(),
                                    [&](const SharedRoute& kept) { return kept->name == name; }),
                     m_routes.end());
      m_routes.push_back(std::move(route));
    }
  }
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
  // A replay stopped by its worker's end or its request's withdrawal leaves
  // the request unanswered.
  auto replay = [routes = std::move(routes), request, hook = m_replayHook](const Look& stop) {
    if (hook) hook(*request);
    for (const SharedRoute& route : routes) {
      if (!ProcessRoute(route, *request, stop)) return;
    }
    if (!stop()) request->SetRequestResult(eKxMapRequestResult_Complete);
  };
  // A worker that is gone or could not start has the request answered here.
  const std::shared_ptr<Worker> worker = m_worker.lock();
  if (!worker || !worker->Started()) {
    replay([&request] { return request->Withdrawn(); });
    return;
  }
  worker->Schedule(request, std::move(replay));
}

bool KxGenericRouteProxy::ProcessRoute(const SharedRoute& route, IKxMapRouteData& request, const Look& stop) {
  KX_LOG(s_topic, LogLevel_Info) << "Processing route";
  if (stop && stop()) return false;
  KxSharedRouteReceiver::ShareWith(&request, route);
  request.NewRoute(route->name, route->style, route->arrowParams);
  const std::deque<LatLonHeight>& points = *route->points;
  const std::vector<uint32_t>& numbers = *route->pointNumbers;
  size_t kept = 0;  // the point kept for the point of each number
  for (const Segment& segment : route->segments) {
    if (segment.empty()) continue;
    request.NewSegment();
    for (const Edge& edge : segment) {
      if (edge.count == 0) continue;
      request.NewEdge(edge.style);
      for (uint32_t number = edge.first; number < edge.first + edge.count; ++number) {
        while (kept + 1 < numbers.size() && numbers[kept + 1] <= number) ++kept;
        if (stop && number % kPointsBetweenLooks == 0 && stop()) return false;
        const LatLonHeight& point = points[kept];
        request.AddPoint(point.Latitude(), point.Longitude(), route->heights.empty() ? 0.0 : route->heights[number]);
      }
    }
  }
  return true;
}
