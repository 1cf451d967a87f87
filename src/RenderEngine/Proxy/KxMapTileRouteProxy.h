#pragma once
// The engine-side store of the route overlays of one view configuration,
// made with its tile cache and shared by its views and tiles, and the source
// of its tiles' route edges: it answers a tile's request at once, on the
// caller's thread, with the pieces of every route inside the tile, smoothed
// for the tile's zoom. It keeps the routes' drawing order and answers route
// picking.
//
// Route changes come from the thread that runs the views' queued calls,
// picking from host threads, the route order from the rendering thread; the
// mutex guards the store and the order. The quad trees are built and read
// by RequestTile alone, without a lock: it must not run on two threads at
// once (the engine has one tile builder). A route may come with its tree
// prepared on another thread (Prepare), so that no request has more than
// kPreparedPoints of it to cut or smooth; each route's tree lasts as long
// as the route.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "RenderEngine/Config/KxMapConfHandle.h"
#include "RenderEngine/IKxMapEngine.h"
#include "RenderEngine/Proxy/IKxMapTileRouteProxy.h"
#include "RenderEngine/Proxy/KxMapRouteQuadNode.h"
#include "foundation/Math/KxMapCRC.h"
#include "foundation/Math/Point.h"
#include "foundation/Math/QuadCoord.h"

class KxMapCamera;
class KxMapConf;
class KxMapRoute;
class KxMapRouteAnswers;
class KxMapRouteMarks;

class KxMapTileRouteProxy : public IKxMapTileRouteProxy {
 public:
  using Routes = std::deque<std::shared_ptr<KxMapRoute>>;
  // The drawing order: the routes by name, most recently added first unless
  // reordered.
  using RouteOrder = std::deque<std::pair<KxMapCRC, std::shared_ptr<KxMapRoute>>>;

  // How far Prepare works ahead: the most points of a route a tile request
  // cuts or smooths.
  static constexpr size_t kPreparedPoints = 4096;
  // The smoothing of the trees, read from the view configuration.
  struct Smoothing {
    double tolerance;  // pixels at a tile's own zoom
    double threshold;  // a ratio of point counts
  };

  // The marks are the engine's, which every configuration's store shares;
  // a store made alone keeps its own.
  KxMapTileRouteProxy(const std::shared_ptr<KxMapConf>& conf, uint32_t baseTileSize,
                      std::shared_ptr<KxMapRouteMarks> marks = nullptr);
  ~KxMapTileRouteProxy() override = default;
  KxMapTileRouteProxy(const KxMapTileRouteProxy&) = delete;
  KxMapTileRouteProxy& operator=(const KxMapTileRouteProxy&) = delete;

  uint32_t BaseTileSize() const { return m_baseTileSize; }
  // The answers to the route requests of the configuration's views, and the
  // route calls that wait for them.
  const std::shared_ptr<KxMapRouteAnswers>& Answers() const { return m_answers; }
  // The host's marks on its routes for every view (KxMapRouteMarks).
  const std::shared_ptr<KxMapRouteMarks>& Marks() const { return m_marks; }

  // The configuration's smoothing now; on the thread that changes it.
  Smoothing CurrentSmoothing() const;
  // The route's quad tree with `smoothing`, its nodes of more than
  // kPreparedPoints points cut and smoothed ahead; any thread. Empty when
  // `stop`, looked at before each node's work, ended it early.
  KxMapRouteQuadTree Prepare(const KxMapRoute& route, const Smoothing& smoothing,
                             const std::function<bool()>& stop = nullptr) const;

  // Replaces the routes of the route's name by it, which keeps what the
  // host switched on them (KxMapRoute::KeepHostSwitches); it heads the order. Its
  // prepared tree, if given, serves its tiles while the smoothing is as it
  // was prepared with.
  void AddRoute(const std::shared_ptr<KxMapRoute>& route, const KxMapRouteQuadTree& tree = nullptr);
  void ClearRoutes();
  // Removes the routes of that exact name.
  void ClearRoutes(const std::string& name);
  // The listed routes go first, in list order, then the others as they were
  // ordered by adding; unknown and repeated names change nothing.
  void ReorderRoutes(const std::list<std::string>& names);
  // The route geometry changed: the quad trees are rebuilt at the next
  // tile request.
  void CompleteRoute();
  Routes GetRoutes() const;
  RouteOrder GetRouteOrder() const;
  bool IsDirty() const { return m_dirty.load(); }

  // One result per stored route, in store order: the distance, in pixels
  // counted twice, between the touch and the route vertex nearest to it
  // (the short way round the world) as the camera projects them, beside it
  // on either side of the 180th meridian; FLT_MAX when that vertex
  // projects off screen.
  // touch is latitude, longitude (degrees) and height (metres).
  std::vector<IKxMapEngine::AnnotationSearchResult> Hit(const Kx::math::Point3<double>& touch,
                                                        const KxMapCamera& camera) const;

  // Completes the request before returning; an empty request is ignored.
  void RequestTile(const std::shared_ptr<KxMapTileRouteData>& request) override;
  // Nothing to withdraw: requests complete inside RequestTile.
  void CancelRequest(const std::shared_ptr<KxMapTileRouteData>&) override {}

  // Takes the quad trees of the routes stored when the routes changed: the
  // tree a route has, or its prepared one, or a new root.
  void BuildQuadTree();
  // The node of the tile, building nodes on the way; empty when the route
  // does not reach the tile.
  static KxMapRouteQuadTree FindNode(const KxMapRouteQuadTree& root, const Kx::math::QuadCoord& quad);

 private:
  // A route's tree, and the route it was made for.
  struct Tree {
    std::weak_ptr<const KxMapRoute> route;
    KxMapRouteQuadTree root;
  };

  // Under m_mutex.
  void BuildRouteOrder();
  KxMapRouteQuadTree NewRoot(const KxMapRoute& route, const Smoothing& smoothing) const;

  mutable std::mutex m_mutex;
  Routes m_routes;  // in the order added; names are unique
  std::map<const KxMapRoute*, KxMapRouteQuadTree> m_prepared;  // of stored routes, until taken
  std::atomic<bool> m_dirty{false};
  RouteOrder m_routeOrder;
  std::map<std::string, Tree> m_quadTrees;  // by route name; RequestTile's alone
  KxMapConfHandle<double> m_smoothingTolerance;  // pixels at a tile's own zoom
  KxMapConfHandle<double> m_smoothingThreshold;  // a ratio of point counts
  uint32_t m_baseTileSize;
  const std::shared_ptr<KxMapRouteAnswers> m_answers;
  const std::shared_ptr<KxMapRouteMarks> m_marks;
};
