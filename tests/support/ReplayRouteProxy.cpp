/*
 * Answers route requests from a stored list, either at once on the caller's thread or later in one
 * batch. Both RequestRoute overloads check m_holding under the mutex and either queue the receiver
 * or go through Answer, which replays the matching routes and then completes.
 */
#include "support/ReplayRouteProxy.h"

#include "RenderEngine/Proxy/IKxMapRouteData.h"

namespace Kx {
namespace Test {

void ReplayRouteProxy::Replay(const Route& route, IKxMapRouteData& receiver) const {
  receiver.NewRoute(route.name, route.style, route.arrowParams);
  for (const std::vector<Edge>& segment : route.segments) {
    if (segment.empty()) continue;
    receiver.NewSegment();
    for (const Edge& edge : segment) {
      if (edge.points.empty()) continue;
      receiver.NewEdge(edge.style);
      for (const math::LatLonHeight& p : edge.points) receiver.AddPoint(p.Latitude(), p.Longitude(), p.HeightMeters());
    }
  }
}

void ReplayRouteProxy::Answer(const std::optional<std::string>& name, IKxMapRouteData& receiver) const {
  for (const Route& route : m_routes) {
    if (!name || route.name == *name) Replay(route, receiver);
  }
  // Sent even when no route has the name, so a receiver is completed in either case.
  receiver.SetRequestResult(m_result);
}

void ReplayRouteProxy::Hold() {
  std::lock_guard<std::mutex> lock(m_heldMutex);
  m_holding = true;
}

void ReplayRouteProxy::AnswerHeld() {
  std::vector<HeldRequest> held;
  {
    // The requests are taken out under the lock and answered after its release: a receiver that
    // asks again while being answered would otherwise lock the same mutex twice. With m_holding
    // already false, such a request is answered directly.
    std::lock_guard<std::mutex> lock(m_heldMutex);
    held.swap(m_held);
    m_holding = false;
  }
  for (const HeldRequest& request : held) Answer(request.name, *request.receiver);
}

void ReplayRouteProxy::RequestRoute(const std::shared_ptr<IKxMapRouteData>& receiver) {
  {
    std::lock_guard<std::mutex> lock(m_heldMutex);
    if (m_holding) {
      m_held.push_back({std::nullopt, receiver});
      return;
    }
  }
  Answer(std::nullopt, *receiver);
}

void ReplayRouteProxy::RequestRoute(const std::string& name, const std::shared_ptr<IKxMapRouteData>& receiver) {
  {
    std::lock_guard<std::mutex> lock(m_heldMutex);
    if (m_holding) {
      m_held.push_back({name, receiver});
      return;
    }
  }
  Answer(name, *receiver);
}

}  // namespace Test
}  // namespace Kx
