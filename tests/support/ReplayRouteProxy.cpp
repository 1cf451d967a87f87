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

void ReplayRouteProxy::RequestRoute(const std::shared_ptr<IKxMapRouteData>& receiver) {
  for (const Route& route : m_routes) Replay(route, *receiver);
  receiver->SetRequestResult(m_result);
}

void ReplayRouteProxy::RequestRoute(const std::string& name, const std::shared_ptr<IKxMapRouteData>& receiver) {
  for (const Route& route : m_routes) {
    if (route.name == name) Replay(route, *receiver);
  }
  receiver->SetRequestResult(m_result);
}

}  // namespace Test
}  // namespace Kx
