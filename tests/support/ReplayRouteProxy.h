#pragma once
#include <memory>
#include <mutex>
#include <optional>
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
// Held, it keeps the receivers unanswered until AnswerHeld, as a host
// whose routes come late.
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
  // Requests from now on wait for AnswerHeld, which replays into them the
  // routes then given (any thread; Add and Clear stay the test thread's
  // while none is answered).
  void Hold();
  void AnswerHeld();

  void RequestRoute(const std::shared_ptr<IKxMapRouteData>& receiver) override;
  void RequestRoute(const std::string& name, const std::shared_ptr<IKxMapRouteData>& receiver) override;

 private:
  void Replay(const Route& route, IKxMapRouteData& receiver) const;
  // The routes of the name (all without one) and the completion.
  void Answer(const std::optional<std::string>& name, IKxMapRouteData& receiver) const;

  struct HeldRequest {
    std::optional<std::string> name;
    std::shared_ptr<IKxMapRouteData> receiver;
  };
  std::mutex m_heldMutex;
  bool m_holding = false;
  std::vector<HeldRequest> m_held;

  std::vector<Route> m_routes;
  eKxMapRequestResult m_result = eKxMapRequestResult_Complete;
};

}  // namespace Test
}  // namespace Kx
