/*
 * Carries a host's route actions to the route store and the engine, and records in the model what
 * they leave standing there. The verb picks the calls: a commit or a clear rewrites the store and
 * has the view reload, while the other verbs speak to the engine alone. A commit puts its route
 * last in the model, and a clear relies on that list to fill the emptied store again. The model
 * counts points along the town route; they become a segment and a place in it only for the engine.
 */
#include "HostLifeRoutes.h"

#include <algorithm>
#include <array>
#include <vector>

#include "GenericProxy/KxGenericProxyFactoryTSI.h"
#include "GenericProxy/Routes/KxGenericRouteProxy.h"
#include "support/HostRoute.h"

namespace Kx {
namespace Test {

HostLifeRoutes::HostLifeRoutes(Tools::SceneHost& host, HostLifeModel& model, const Tools::TownManifest& town)
    : m_host(host), m_model(model), m_town(town) {}

// With from=10, turn=100 and to=200, point 100 gives segment 0, point 90, and point 120 gives
// segment 1, point 20. Point 5 is first clamped to 10 and gives segment 0, point 0.
void HostLifeRoutes::RoutePlace(const HostLifeModel::Route& route, unsigned point, unsigned& segment,
                                unsigned& pointInSegment) {
  // The turn point ends the first segment and starts the second.
  point = std::clamp(point, route.from, route.to);
  if (point <= route.turn) {
    segment = 0;
    pointInSegment = point - route.from;
  } else {
    segment = 1;
    pointInSegment = point - route.turn;
  }
}

void HostLifeRoutes::CommitRoute(const HostLifeModel::Route& route) {
  std::vector<std::array<double, 2>> points;
  for (unsigned i = route.from; i <= route.to && i < m_town.route.size(); ++i)
    points.push_back({m_town.route[i].lat, m_town.route[i].lon});
  // The turn goes in as an index into `points`, which starts at `from`: 100 with from=10 is 90.
  // The qualifier is needed, as the member of the same name hides the free function.
  Test::CommitRoute(*m_host.Sources()->GetGenericRouteProxy(), route.name, points, route.turn - route.from);
  m_host.Engine().Notify(m_host.View(), IKxMapEngine::eEvent_ReloadRoutes);
}

bool HostLifeRoutes::Play(const HostAction& action, std::string& error) {
  IKxMapEngine& engine = m_host.Engine();
  const IKxMapEngine::View* view = m_host.View();
  const std::string& verb = action.Verb();
  const std::string name = action.Word("name", Tools::kTownRouteName);
  auto route = std::find_if(m_model.routes.begin(), m_model.routes.end(),
                            [&name](const HostLifeModel::Route& r) { return r.name == name; });
  if (verb == "route-commit") {
    HostLifeModel::Route committed;
    committed.name = name;
    // The clamps leave a point on either side of the turn, which needs a town route of at least
    // three points. With last=299, from=299 becomes 297, so `to` is 299 and the turn 298.
    const unsigned last = unsigned(m_town.route.size() - 1);
    committed.from = std::min(unsigned(action.Int("from")), last - 2);
    committed.to = std::clamp(unsigned(action.Int("to")), committed.from + 2, last);
    committed.turn = std::clamp(unsigned(action.Int("turn")), committed.from + 1, committed.to - 1);
    CommitRoute(committed);
    // A route of the same geometry keeps its point ahead of the vehicle; a
    // new one (a re-route) has none until the host sets it.
    const bool same = route != m_model.routes.end() && route->SameGeometry(committed);
    // Compared before the old route is erased, since the erase ends the iterator `route`.
    if (!same) m_model.ahead.erase(name);
    // The store keeps the new route of a name after the others.
    if (route != m_model.routes.end()) m_model.routes.erase(route);
    m_model.routes.push_back(committed);
  } else if (verb == "route-reload") {
    engine.Notify(view, IKxMapEngine::eEvent_ReloadRoutes);
  } else if (verb == "route-highlight") {
    const auto method = action.Word("method") == "full" ? IKxMapEngine::eHighlightMethod_FullBackground
                                                        : IKxMapEngine::eHighlightMethod_RouteOnly;
    engine.HighlightRoute(view, name, method);
    m_model.highlight = std::make_pair(name, method);
  } else if (verb == "route-unhighlight") {
    engine.UnhighlightRoute(view);
    m_model.highlight.reset();
  } else if (verb == "route-ahead") {
    if (route == m_model.routes.end()) return true;
    unsigned segment = 0, point = 0;
    RoutePlace(*route, unsigned(action.Int("point")), segment, point);
    engine.SetRoutePositionAheadOfVehicle(name, segment, 0, point);
    // Clamped as RoutePlace clamps it, so the model and the engine hold the same point.
    m_model.ahead[name] = std::clamp(unsigned(action.Int("point")), route->from, route->to);
  } else if (verb == "route-clear") {
    if (route == m_model.routes.end()) return true;
    m_model.routes.erase(route);
    m_model.ahead.erase(name);
    // The store is emptied of every route, so those the model still has are committed again, in
    // its order.
    m_host.Sources()->GetGenericRouteProxy()->Clear();
    for (const HostLifeModel::Route& kept : m_model.routes) CommitRoute(kept);
    // CommitRoute notifies for each route kept; with none kept, this is the only notice the view
    // gets.
    engine.Notify(view, IKxMapEngine::eEvent_ReloadRoutes);
  } else {
    error = "no route verb \"" + verb + "\"";
    return false;
  }
  return true;
}

}  // namespace Test
}  // namespace Kx
