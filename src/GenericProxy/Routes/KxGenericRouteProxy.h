#pragma once
// Where the host's routes enter the engine. The host writes a batch of routes
// piece by piece (route, segment, edge, point) and ends it with a request
// result: Complete commits the batch, replacing committed routes of the same
// names; any other result drops it. Route requests replay the committed
// routes, call by call, into the requester's route data.
//
// A committed route is kept once, as the route chain's tees follow it (its
// points with heights 0, a point equal to the one before it kept once), and
// is never changed: replays read it without the store's lock, and the tees
// share it (KxSharedRouteReceiver) rather than collecting copies of it.
//
// The writing calls and the commit come from one host thread at a time and
// touch only the staged batch; commits and Clear hold the store's mutex, and
// a replay takes the committed routes under it. A store given a worker
// answers every request later, on the worker's thread, in the order asked.
// The worker's owner ends it without waiting for the replay under way, which
// stops soon after, unanswered: a replay holds the route chain, and with it
// the store, which may therefore go on the worker's thread. A request its
// requester withdrew (IKxMapRouteData::Withdrawn) is let go, unanswered, at
// the worker's next look whether or not the worker ends: a requester that
// ends waits for that, and the next one finds the worker free.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "RenderEngine/Config/KxMapArrowParams.h"
#include "RenderEngine/Proxy/IKxMapRouteProxy.h"
#include "RenderEngine/Proxy/KxMapDataRequest.h"
#include "foundation/Math/RoutePos.h"

class KxGenericRouteProxy : public IKxMapRouteProxy {
 public:
  // A thread taking replays in the order asked. Going, it drops the replays
  // not begun (their requests go unanswered) and has the one under way stop
  // unanswered at its next look, without waiting for it. At each look of a
  // replay it also lets go of the replays waiting whose requests were
  // withdrawn.
  class Worker;
  static std::shared_ptr<Worker> NewWorker();

  // An edge: its points are the route's points first to first + count - 1.
  struct Edge {
    std::string style;  // empty: the route's current style
    uint32_t first = 0;
    uint32_t count = 0;
  };
  using Segment = std::vector<Edge>;
  // One committed route.
  struct Route {
    std::string name;
    std::string style;
    KxMapArrowParams arrowParams;
    std::vector<Segment> segments;
    // The points in order over all segments and edges, latitude and
    // longitude in degrees as the host gave them and heights 0; a point equal
    // to the one kept before it is kept once.
    Kx::math::RoutePtr points;
    // Per point kept, its number among all the route's points.
    std::shared_ptr<std::vector<uint32_t>> pointNumbers;
    // Per point, its height in metres; empty while every height is 0.
    std::vector<double> heights;
    uint32_t pointCount = 0;
  };
  using SharedRoute = std::shared_ptr<const Route>;

  // Without a worker, or once it is gone, requests are answered before
  // RequestRoute returns.
  explicit KxGenericRouteProxy(const std::shared_ptr<Worker>& worker = nullptr);
  ~KxGenericRouteProxy() override;
  KxGenericRouteProxy(const KxGenericRouteProxy&) = delete;
  KxGenericRouteProxy& operator=(const KxGenericRouteProxy&) = delete;

  // Writing. A piece with nothing to hold it (a segment before any route, an
  // edge before any segment, a point before any edge) is ignored with a
  // warning: the calls come from the host. So is a point that is not finite
  // or lies outside the latitude and longitude ranges, counted in one
  // warning when the batch ends.
  void NewRoute(const std::string& name, const std::string& style, const KxMapArrowParams& arrowParams);
  void NewSegment();
  void NewEdge();
  void NewEdge(const std::string& style);
  void AddPoint(double latitude, double longitude, double height);
  // Complete commits the staged routes; anything else drops them.
  void SetRequestResult(eKxMapRequestResult result);
  // Forgets every committed route; a batch being written stays.
  void Clear();

  // Replays every committed route, in commit order, and completes with Complete.
  void RequestRoute(const std::shared_ptr<IKxMapRouteData>& request) override;
  // Replays the committed routes of that name; completes with Complete even
  // when there is none.
  void RequestRoute(const std::string& name, const std::shared_ptr<IKxMapRouteData>& request) override;

  // Whether a replay is to stop; looked at before a route and every few
  // thousand points.
  using Look = std::function<bool()>;
  // Replays one route: its segments holding edges, their edges holding
  // points. A request that can share the route (KxSharedRouteReceiver) is
  // handed it first. False when `stop` cut the replay short.
  static bool ProcessRoute(const SharedRoute& route, IKxMapRouteData& request, const Look& stop = nullptr);

  // For tests: called on the replaying thread before each replay, with the
  // request replayed into. Set before the first request.
  using ReplayHook = std::function<void(const IKxMapRouteData& request)>;
  void SetReplayHook(ReplayHook hook) { m_replayHook = std::move(hook); }

 private:
  // The last staged edge, or null (with a warning naming `call`) when there is none.
  Edge* LastEdge(const char* call);
  // Replays the routes (of the name, when given) and completes the request,
  // on the caller's thread or the worker's.
  void Answer(std::vector<SharedRoute> routes, const std::shared_ptr<IKxMapRouteData>& request);

  std::deque<SharedRoute> m_routes;  // committed, in commit order
  std::deque<Route> m_staged;
  size_t m_droppedPoints = 0;  // in the staged batch
  std::mutex m_mutex;          // guards m_routes
  ReplayHook m_replayHook;
  std::weak_ptr<Worker> m_worker;
};
