#pragma once
// The receiver of all routes of one view. It stages the routes a source
// replays into it; its completion replaces the view's routes by the staged
// ones that have a start and a finish, each keeping what the host switched
// on the route of its name it replaces, marks the view's route quad trees
// stale and has the view's tiles reload their route data.
//
// The work a route's length costs (the points' conversion, the route
// overlays and their quad trees) is done on the thread the source replays
// on; what the completion changes in the view lands there as an answer the
// view takes in at its next Update (KxMapRouteAnswers), so that a source
// answering on a thread of its own leaves the host's frames alone.
//
// Stored edges: the first point after NewRoute or NewSegment, and after a
// style change, starts a new edge; after NewEdge a point that repeats the
// last stored point continues the last edge (so it holds that point twice),
// any other point starts a new one. Every point's index counts the points
// of its route before it.
//
// One thread drives a receiver: the one the source replays on. Once the
// views are gone it builds nothing and its answer is dropped; it may go on
// that thread, and whoever ends the views waits for that (Life).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "RenderEngine/Config/KxMapArrowParams.h"
#include "RenderEngine/Overlays/KxMapRoute.h"
#include "RenderEngine/Proxy/IKxMapRouteData.h"
#include "RenderEngine/Proxy/KxMapRouteEdges.h"
#include "RenderEngine/Proxy/KxMapTileRouteProxy.h"
#include "foundation/Math/Point.h"

class KxMapCanvas;
class KxMapRouteAnswers;
class KxMapStyleParamsFactory;
namespace Kx {
namespace Graphics {
class RenderInterface;
}
}  // namespace Kx

class KxMapRouteData : public IKxMapRouteData, public std::enable_shared_from_this<KxMapRouteData> {
 public:
  // One staged route. Copies share the three containers.
  struct Route {
    Route(const std::string& name, const std::string& style, const KxMapArrowParams& arrowParams);

    std::string m_name;
    std::string m_style;  // "route."-prefixed
    KxMapArrowParams m_arrowParams;
    KxMapRouteEdgesPtr m_edges;  // global points
    std::shared_ptr<std::vector<KxMapRoute::Segment>> m_segments;
    std::optional<Kx::math::Point3<double>> m_start;  // global
    std::optional<Kx::math::Point3<double>> m_finish;
    // Per NewEdge call, the index the next point received.
    std::shared_ptr<std::vector<uint32_t>> m_edgeStartIndices;
  };

  // The canvas must be given, and the receiver made on the thread that runs
  // the view's calls; it keeps no hold on the canvas. From its making until
  // the view took in its answer (or learnt it went unanswered) it counts as
  // a request the view waits for.
  KxMapRouteData(const std::shared_ptr<KxMapCanvas>& canvas,
                 const std::shared_ptr<KxMapStyleParamsFactory>& styleFactory);
  ~KxMapRouteData() override;
  KxMapRouteData(const KxMapRouteData&) = delete;
  KxMapRouteData& operator=(const KxMapRouteData&) = delete;

  // Whatever the result, the routes in this receiver's scope leave the view
  // first; only Complete adds the staged ones. A receiver completes once.
  // The view takes the answer in at its next Update.
  void SetRequestResult(eKxMapRequestResult result) override;
  void NewRoute(const std::string& name, const std::string& style, const KxMapArrowParams& arrowParams) override;
  void NewSegment() override;
  void NewSegment(const KxMapArrowParams& arrowParams) override;
  void NewEdge() override;
  void NewEdge(const std::string& style) override;
  void AddPoint(double latitude, double longitude, double height) override;
  void SetStyle(const std::string& style) override;
  void SetStart(double latitude, double longitude, double height) override;
  void SetFinish(double latitude, double longitude, double height) override;
  // Once the views are gone (their route answers cleared), or once
  // completed.
  bool Withdrawn() const override;
  // Removes from the view the routes this receiver replaces: all of them.
  virtual void ClearRoutes(KxMapCanvas& canvas) const;
  // Whether it replaces the view's routes of that name.
  virtual bool Replaces(const std::string& name) const;

  // The staged routes, in NewRoute order; completion keeps them.
  const std::vector<Route>& GetRoutes() const { return m_routes; }

 private:
  // A staged route as the view stores it.
  struct Answered {
    std::shared_ptr<KxMapRoute> route;
    KxMapRouteQuadTree tree;
  };

  // How the next AddPoint treats the stored edges.
  enum eEdgeMode : uint32_t {
    eEdgeMode_Append = 0,  // append to the last stored edge
    eEdgeMode_Join = 1,    // join the last stored edge when the point repeats its end
    eEdgeMode_New = 2,     // start a new stored edge
  };

  void AddSegment(const std::shared_ptr<KxMapArrowParams>& arrowParams);
  // True when the global point repeats the current route's last stored point.
  bool DuplicatesLastPoint(const Kx::math::Point3<double>& point) const;

  std::string m_style;
  std::shared_ptr<KxMapRouteAnswers> m_answers;
  std::vector<Route> m_routes;
  std::shared_ptr<KxMapStyleParamsFactory> m_styleFactory;
  // What the view's route overlays and their trees are made of.
  std::shared_ptr<Kx::Graphics::RenderInterface> m_renderInterface;
  std::shared_ptr<KxMapStyleParamsFactory> m_viewStyles;
  std::shared_ptr<KxMapTileRouteProxy> m_tileRoutes;
  KxMapTileRouteProxy::Smoothing m_smoothing{};
  // When the request was made, for the host's marks (KxMapRouteMarks).
  uint64_t m_asked = 0;
  uint32_t m_edgeMode = eEdgeMode_Append;
  uint32_t m_edgeCalls = 0;
  uint32_t m_pointCount = 0;
  bool m_completed = false;
};
