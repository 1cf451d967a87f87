#pragma once
// Where the host's routes enter the engine. The host writes a batch of routes
// piece by piece (route, segment, edge, point) and ends it with a request
// result: Complete commits the batch, replacing committed routes of the same
// names; any other result drops it. Route requests replay the committed
// routes, call by call, into the requester's route data.
//
// The writing calls and the commit come from one host thread at a time and
// touch only the staged batch; commits, Clear and replays hold the store's
// mutex, so a route data must not call back into the store.
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "RenderEngine/Config/KxMapArrowParams.h"
#include "RenderEngine/Proxy/IKxMapRouteProxy.h"
#include "RenderEngine/Proxy/KxMapDataRequest.h"

class KxGenericRouteProxy : public IKxMapRouteProxy {
 public:
  // Latitude and longitude in degrees, height in metres, as the host gave them.
  struct RoutePoint {
    double latitude;
    double longitude;
    double height;
  };
  struct RouteEdge {
    std::string style;  // empty: the route's current style
    std::deque<RoutePoint> points;
  };
  using Segment = std::deque<RouteEdge>;
  struct Route {
    std::deque<Segment> segments;
    std::string name;
    std::string style;
    KxMapArrowParams arrowParams;
  };

  KxGenericRouteProxy();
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

  // Replays one route: its segments holding edges, their edges holding points.
  static void ProcessRoute(const Route& route, IKxMapRouteData& request);

 private:
  // The last staged edge, or null (with a warning naming `call`) when there is none.
  RouteEdge* LastEdge(const char* call);

  std::deque<Route> m_routes;  // committed, in commit order
  std::deque<Route> m_staged;
  size_t m_droppedPoints = 0;  // in the staged batch
  std::mutex m_mutex;  // guards m_routes
};
