/*
 * Keeps the stored routes and answers tile requests from one quad tree per route name. Clearing
 * routes or calling CompleteRoute raises a dirty flag; the next RequestTile lowers it, copies the
 * routes under the mutex and picks a tree for each, then walks every tree down to the tile's node
 * and hands over its edges. Reordering changes only the store and the drawing order, because the
 * trees are found by name. Picking reads the routes' full edges, not the trees.
 */
#include "RenderEngine/Proxy/KxMapTileRouteProxy.h"

#include <cfloat>
#include <cmath>

#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/Camera/KxMapPickableRoute.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Overlays/KxMapRoute.h"
#include "RenderEngine/Proxy/KxMapRouteAnswers.h"
#include "RenderEngine/Proxy/KxMapRouteMarks.h"
#include "RenderEngine/Proxy/KxMapTileRouteData.h"
#include "foundation/Math/GlobalGrid.h"
#include "foundation/Math/Matrix.h"

namespace {
// The built-in document's smoothing values, for documents without them.
const double kDefaultSmoothingTolerance = 0.5;
const double kDefaultSmoothingThreshold = 0.5;

// A global position relative to the camera origin, in single precision.
Kx::math::Point<3, float> Relative(const Kx::math::Point3<double>& p, const Kx::math::Point3<double>& origin) {
  // The subtraction must happen in double: 20000001.5 - 20000000 gives 1.5, but narrowing first
  // would round the left side to 20000002 and give 2.
  return Kx::math::Point<3, float>(static_cast<float>(p[0] - origin[0]), static_cast<float>(p[1] - origin[1]),
                                   static_cast<float>(p[2] - origin[2]));
}
}  // namespace

KxMapTileRouteProxy::KxMapTileRouteProxy(const std::shared_ptr<KxMapConf>& conf, uint32_t baseTileSize,
                                         std::shared_ptr<KxMapRouteMarks> marks)
    : m_smoothingTolerance(conf->GetParam<double>("view.route.smoothing_tolerance")),
      m_smoothingThreshold(conf->GetParam<double>("view.route.smoothing_threshold")),
      m_baseTileSize(baseTileSize),
      m_answers(std::make_shared<KxMapRouteAnswers>()),
      m_marks(marks ? std::move(marks) : std::make_shared<KxMapRouteMarks>()) {}

void KxMapTileRouteProxy::BuildRouteOrder() {
  m_routeOrder.clear();
  // Adding each route at the front reverses the store, so the back of m_routes is what leads the
  // drawing order.
  for (const std::shared_ptr<KxMapRoute>& route : m_routes)
    m_routeOrder.emplace_front(KxMapCRC(route->GetName()), route);
}

KxMapTileRouteProxy::Smoothing KxMapTileRouteProxy::CurrentSmoothing() const {
  return Smoothing{m_smoothingTolerance.GetOr(kDefaultSmoothingTolerance),
                   m_smoothingThreshold.GetOr(kDefaultSmoothingThreshold)};
}

KxMapRouteQuadTree KxMapTileRouteProxy::NewRoot(const KxMapRoute& route, const Smoothing& smoothing) const {
  KxMapRouteEdgesPtr edges = route.GetEdges();
  // A route without edges still gets a root, over an empty list, so callers need no null check.
  if (!edges) edges = std::make_shared<KxMapRouteEdges>();
  return std::make_shared<KxMapRouteQuadNode>(edges, smoothing.tolerance, smoothing.threshold, m_baseTileSize);
}

KxMapRouteQuadTree KxMapTileRouteProxy::Prepare(const KxMapRoute& route, const Smoothing& smoothing,
                                                const std::function<bool()>& stop) const {
  KxMapRouteQuadTree root = NewRoot(route, smoothing);
  if (!root->Prepare(kPreparedPoints, stop)) return nullptr;
  return root;
}

void KxMapTileRouteProxy::AddRoute(const std::shared_ptr<KxMapRoute>& route, const KxMapRouteQuadTree& tree) {
  if (!route) return;
  // Must precede ClearRoutes, while the routes being replaced are still in the list. The mutex is
  // not recursive and both GetRoutes and ClearRoutes take it, so it is locked here only after
  // them.
  route->KeepHostSwitches(GetRoutes());
  ClearRoutes(route->GetName());
  std::lock_guard<std::mutex> lock(m_mutex);
  m_routes.push_back(route);
  if (tree) m_prepared[route.get()] = tree;
  BuildRouteOrder();
}

void KxMapTileRouteProxy::ClearRoutes() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_routes.clear();
  m_prepared.clear();
  m_routeOrder.clear();
  m_dirty = true;
}

void KxMapTileRouteProxy::ClearRoutes(const std::string& name) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_dirty = true;
  for (auto it = m_routes.begin(); it != m_routes.end();) {
    if ((*it)->GetName() != name) {
      ++it;
      continue;
    }
    // The key is the route's raw address, so the entry goes before the route is released;
    // otherwise a later route at the same address could pick up this tree.
    m_prepared.erase(it->get());
    it = m_routes.erase(it);
  }
  BuildRouteOrder();
}

// Builds the store back to front, since its last route is drawn first. With a store of C, A, B, D
// and the names A, B, the first loop gives B, A; the rest, taken from the back, go in front as C,
// D, B, A, and the drawing order becomes A, B, D, C. A repeated name finds nothing the second
// time, as its route has already been moved out.
void KxMapTileRouteProxy::ReorderRoutes(const std::list<std::string>& names) {
  std::lock_guard<std::mutex> lock(m_mutex);
  Routes reordered;
  for (const std::string& name : names) {
    for (auto it = m_routes.begin(); it != m_routes.end();) {
      if ((*it)->GetName() == name) {
        reordered.push_front(*it);
        it = m_routes.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto it = m_routes.rbegin(); it != m_routes.rend(); ++it) reordered.push_front(*it);
  m_routes.swap(reordered);
  BuildRouteOrder();
}

void KxMapTileRouteProxy::CompleteRoute() { m_dirty = true; }

KxMapTileRouteProxy::Routes KxMapTileRouteProxy::GetRoutes() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_routes;
}

KxMapTileRouteProxy::RouteOrder KxMapTileRouteProxy::GetRouteOrder() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_routeOrder;
}

std::vector<IKxMapEngine::AnnotationSearchResult> KxMapTileRouteProxy::Hit(const Kx::math::Point3<double>& touch,
                                                                           const KxMapCamera& camera) const {
  using Kx::math::Point;
  const Kx::math::Matrix<float> m = *camera.GetProjectionMatrixPtr() * camera.GetCameraMatrix();
  const Kx::math::Point3<double> origin = camera.GetOrigin().Raw();
  const float width = camera.GetScreenWidth();
  const float height = camera.GetScreenHeight();
  // The touch is read as latitude, longitude, height. The touch and the
  // vertex are projected where the view draws them, beside the camera on
  // either side of the 180th meridian, and measured the short way round.
  const Kx::math::Point3<double> g = Kx::math::latLonToGlobal(touch[0], touch[1], touch[2]);
  const Point<3, float> t = Kx::math::transform(m, Relative(camera.WrapForCamera(g), origin));
  // The visible range of -1 to 1 is two units wide but is scaled by the full width, which doubles
  // distances: on an 800 pixel wide screen, points 0.25 apart measure 200 here and lie 100 pixels
  // apart.
  const float tx = t[0] * width;
  const float ty = t[1] * height;

  std::vector<IKxMapEngine::AnnotationSearchResult> results;
  // Works on a copy of the list, whose shared pointers keep the routes alive without holding the
  // mutex during the search.
  for (const std::shared_ptr<KxMapRoute>& route : GetRoutes()) {
    Kx::math::Point3<double> nearest;
    double best = DBL_MAX;
    if (const KxMapRouteEdgesPtr& edges = route->GetEdges()) {
      for (const KxMapRouteEdge& edge : *edges) {
        if (!edge.points) continue;
        for (const KxMapRoutePoint& p : *edge.points) {
          // Nearness is judged on the global x and y alone, ignoring height, and against vertices
          // rather than the segments between them. Of equally near vertices the first one wins.
          const double dx = Kx::math::globalShortDeltaX(g[0], p[0]);
          const double dy = p[1] - g[1];
          const double d = dx * dx + dy * dy;
          if (d < best) {
            best = d;
            nearest = p;
          }
        }
      }
    }
    const Point<3, float> s = Kx::math::transform(m, Relative(camera.WrapForCamera(nearest), origin));
    float distance = FLT_MAX;
    // Written so that a non-finite projection counts as off screen.
    if (s[0] > -1.0f && s[0] < 1.0f && s[1] > -1.0f && s[1] < 1.0f) {
      const float sx = s[0] * width - tx;
      const float sy = s[1] * height - ty;
      distance = std::sqrt(sx * sx + sy * sy);
    }
    IKxMapEngine::AnnotationSearchResult result;
    result.m_distance = distance;
    result.m_eyeDistance = FLT_MAX;
    result.m_texelX = 0.0f;
    result.m_texelY = 0.0f;
    result.m_fractionX = 0.0f;
    result.m_fractionY = 0.0f;
    result.m_layer = -1;
    result.m_annotation = nullptr;
    result.m_pickable = std::make_shared<KxMapPickableRoute>(route->GetName());
    results.push_back(result);
  }
  return results;
}

void KxMapTileRouteProxy::BuildQuadTree() {
  // The flag is lowered before the routes are copied, so a change arriving during the pass raises
  // it again and the next request makes another pass.
  if (!m_dirty.exchange(false)) return;
  const Smoothing smoothing = CurrentSmoothing();
  const auto current = [&smoothing](const KxMapRouteQuadTree& root) {
    return root && root->Tolerance() == smoothing.tolerance && root->Threshold() == smoothing.threshold;
  };
  Routes routes;
  std::map<const KxMapRoute*, KxMapRouteQuadTree> prepared;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    routes = m_routes;
    prepared.swap(m_prepared);
  }
  // A route keeps the tree it has, with the nodes its tiles made, while the
  // smoothing stays; a route that came without one gets a bare root.
  std::map<std::string, Tree> trees;
  for (const std::shared_ptr<KxMapRoute>& route : routes) {
    Tree& tree = trees[route->GetName()];
    tree.route = route;
    const auto kept = m_quadTrees.find(route->GetName());
    const auto ready = prepared.find(route.get());
    // The name alone is not enough: a replacement route has the same name but is another object,
    // and an expired weak pointer locks to null, so neither can inherit the old tree. A change in
    // either smoothing value also rules the tree out, here and for a prepared one.
    if (kept != m_quadTrees.end() && kept->second.route.lock() == route && current(kept->second.root)) {
      tree.root = kept->second.root;
    } else if (ready != prepared.end() && current(ready->second)) {
      tree.root = ready->second;
    } else {
      tree.root = NewRoot(*route, smoothing);
    }
  }
  // The old map is freed on return, along with the trees of routes no longer stored.
  m_quadTrees.swap(trees);
}

// Reads the tile's x and y bits from the highest down, one level per step. Level 3 with x = 5
// (101) and y = 2 (010) visits quadrants 2, 3, 2; level 0 returns the root itself. The walk ends
// early at an empty branch.
KxMapRouteQuadTree KxMapTileRouteProxy::FindNode(const KxMapRouteQuadTree& root, const Kx::math::QuadCoord& quad) {
  KxMapRouteQuadTree node = root;
  for (uint32_t depth = 0; node && depth < quad.level; ++depth) {
    const uint32_t shift = quad.level - 1 - depth;
    // Shifting a 32-bit value by 32 or more is undefined, so such steps use no bit and take
    // quadrant 1.
    const uint32_t bit = shift < 32 ? 1u << shift : 0u;
    const int quadrant = 1 + ((quad.x & bit) ? 1 : 0) + ((quad.y & bit) ? 2 : 0);
    node = node->GetBranch(static_cast<Kx::math::eQuadrant>(quadrant));
  }
  return node;
}

void KxMapTileRouteProxy::RequestTile(const std::shared_ptr<KxMapTileRouteData>& request) {
  if (!request) return;
  const Kx::math::QuadCoord quad = request->GetTileId().GetQuadCoord();
  BuildQuadTree();
  for (const auto& entry : m_quadTrees) {
    if (const KxMapRouteQuadTree node = FindNode(entry.second.root, quad)) {
      request->SetEdges(entry.first, node->GetEdges());
    }
  }
  // Complete is reported even when no route reaches the tile; the request then simply carries no
  // edges.
  request->SetRequestResult(eKxMapRequestResult_Complete);
}
