#pragma once
// The host's routes, as the player plays them: committed to the route
// store (a re-route is a route of the same name with another geometry),
// reloaded, highlighted, positioned ahead of the vehicle and cleared; each
// kept in the model, which keeps what the engine keeps: an unchanged route
// committed again keeps its point ahead, a re-route starts without one.
//
//   route-commit name=trip from=10 to=200 turn=100
//   route-reload | route-unhighlight
//   route-highlight name=trip method=full|route
//   route-ahead name=trip point=120
//   route-clear name=trip
#include <string>

#include "HostAction.h"
#include "HostLifeModel.h"
#include "render/RenderScene.h"
#include "support/TownManifest.h"

namespace Kx {
namespace Test {

class HostLifeRoutes {
 public:
  HostLifeRoutes(Tools::SceneHost& host, HostLifeModel& model, const Tools::TownManifest& town);

  // Plays a route- action other than a pan or a fit along routes (camera
  // calls); a route that is not there plays as nothing.
  bool Play(const HostAction& action, std::string& error);
  // Commits a route to the store as the host does (the store replaces one of
  // the same name) and has the views reload their routes.
  void CommitRoute(const HostLifeModel::Route& route);
  // Where the route of the model stands on the town's route: segment and
  // point within it of town point `point`.
  static void RoutePlace(const HostLifeModel::Route& route, unsigned point, unsigned& segment,
                         unsigned& pointInSegment);

 private:
  Tools::SceneHost& m_host;
  HostLifeModel& m_model;
  const Tools::TownManifest& m_town;
};

}  // namespace Test
}  // namespace Kx
