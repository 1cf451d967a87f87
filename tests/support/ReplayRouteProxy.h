#pragma once
#include <memory>
#include <string>
#include <vector>

#include "RenderEngine/Config/KxMapArrowParams.h"
#include "RenderEngine/Proxy/IKxMapRouteProxy.h"
#include "RenderEngine/Proxy/KxMapDataRequest.h"
#include "foundation/Math/LatLonHeight.h"

namespace Kx {
namespace Test {

// A route source that replays the routes a test gives it into a receiver
// on the calling thread, call by call, as the engine's route store does:
// NewRoute, then per segment holding edges NewSegment(), per edge holding
// points NewEdge(style) and its points, and one completion at the end.
class ReplayRouteProxy : public IKxMapRouteProxy {
 public:
  struct Edge {
    std::string style;  // empty: the route's current style
    std::vector<math::LatLonHeight> points;
  };
  struct Route {
    std::string name;
    std::string style;
    KxMapArrowParams arrowParams;
    std::vector<std::vector<Edge>> segments;
  };

  void Add(const Route& route) { m_routes.push_back(route); }
  void Clear() { m_routes.clear(); }
  // The result the next replays complete with; Complete at first.
  void SetResult(eKxMapRequestResult result) { m_result = result; }

  void RequestRoute(const std::shared_ptr<IKxMapRouteData>& receiver) override;
  void RequestRoute(const std::string& name, const std::shared_ptr<IKxMapRouteData>& receiver) override;

 private:
  void Replay(const Route& route, IKxMapRouteData& receiver) const;

  std::vector<Route> m_routes;
  eKxMapRequestResult m_result = eKxMapRequestResult_Complete;
};

}  // namespace Test
}  // namespace Kx
