#pragma once
// The navigation simulator's tee in a route request: passes every call on to
// the request it wraps, unchanged, and keeps each route's points with the
// host's numbering of points, edges and segments: those of a route the
// store shares (KxSharedRouteReceiver) as the store keeps them, those of
// other sources as a flat copy it collects. On completion it hands the
// routes it kept to the simulator before passing the completion on.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "GenericProxy/Routes/KxSharedRouteReceiver.h"
#include "RenderEngine/Proxy/IKxMapRouteData.h"
#include "foundation/Math/RoutePos.h"

class KxNavSimulator;

class KxNavSimRouteData : public IKxMapRouteData, public KxSharedRouteReceiver {
 public:
  // One route as the simulator keeps it; copies share the lists.
  struct Data {
    // The points over all segments and edges, heights 0, without
    // consecutive duplicates.
    Kx::math::RoutePtr points;
    // Per kept point: its number among all the route's AddPoint calls.
    std::shared_ptr<std::vector<uint32_t>> pointNumbers;
    // Per edge: the number of points added before it began.
    std::shared_ptr<std::vector<uint32_t>> edgeStarts;
    // Per segment: the number of edges begun before it.
    std::shared_ptr<std::vector<uint32_t>> segmentStarts;
  };
  using Routes = std::map<std::string, Data>;

  KxNavSimRouteData(const std::shared_ptr<IKxMapRouteData>& request, const std::shared_ptr<KxNavSimulator>& simulator);

  void ShareRoute(const KxGenericRouteProxy::SharedRoute& route) override;
  void SetRequestResult(eKxMapRequestResult result) override;
  // A second route of a name already kept is passed on but not kept.
  void NewRoute(const std::string& name, const std::string& style, const KxMapArrowParams& arrowParams) override;
  void NewSegment() override;
  void NewSegment(const KxMapArrowParams& arrowParams) override;
  void NewEdge() override;
  void NewEdge(const std::string& style) override;
  void AddPoint(double latitude, double longitude, double height) override;
  void SetStyle(const std::string& style) override;
  void SetStart(double latitude, double longitude, double height) override;
  void SetFinish(double latitude, double longitude, double height) override;
  // With the request it wraps.
  bool Withdrawn() const override { return m_request && m_request->Withdrawn(); }

 private:
  void RecordSegment();
  void RecordEdge();

  Routes m_routes;
  Data m_open;  // the route being received; no lists outside a route
  KxGenericRouteProxy::SharedRoute m_shared;  // for the next NewRoute
  bool m_openShared = false;  // the open route's lists are the store's
  std::shared_ptr<KxNavSimulator> m_simulator;
  std::shared_ptr<IKxMapRouteData> m_request;
  uint32_t m_pointCount = 0;  // AddPoint calls since NewRoute
  uint32_t m_edgeCount = 0;   // NewEdge calls since NewRoute
};
