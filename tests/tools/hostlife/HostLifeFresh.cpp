#include "HostLifeFresh.h"

#include <cmath>
#include <sstream>

#include "HostLifePlayer.h"
#include "HostLifeRunner.h"
#include "HostLifeTouch.h"
#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "foundation/Math/GlobalGrid.h"
#include "foundation/Math/Wrap.h"

namespace Kx {
namespace Test {

namespace {

// The interaction modes in which two fingers move the map.
bool TakesPairs(IKxMapEngine::eInteractionMode mode) {
  return mode != IKxMapEngine::eInteractionMode_None && mode != IKxMapEngine::eInteractionMode_FollowVehicle;
}

}  // namespace

std::string HostLifeFresh::Text(const IKxMapEngine::EngineState& s) {
  std::ostringstream text;
  text.precision(9);
  text << s.m_latitude << ", " << s.m_longitude << ", " << s.m_height << " m, heading " << s.m_heading << ", tilt "
       << s.m_declination << ", zoom " << s.m_zoom;
  return text.str();
}

HostLifeFresh::Camera HostLifeFresh::CameraOf(Tools::SceneHost& host) {
  Camera camera;
  const Kx::math::Point3<double> at = host.Canvas()->CameraManager()->GetLookAtPoint();
  camera.lat = Kx::math::globalToLat(at);
  camera.lon = Kx::math::globalToLon(at);
  host.Engine().GetViewState(host.View(), camera.state);
  camera.heading = camera.state.m_heading;
  camera.zoom = camera.state.m_zoom;
  return camera;
}

HostLifeFresh::HostLifeFresh(HostLifeRunner& runner, const Tools::TownManifest& town)
    : m_runner(runner), m_town(town) {}

void HostLifeFresh::Check(const HostLifeModel& given, const Camera& camera, const HostLifePicture& expected) {
  Tools::SceneHost host;
  HostLifeModel model;
  HostLifePlayer player(host, model, m_town, [&host](float dt) { host.Frame(dt); });
  // Started as the driven engine ended: its raster mode and views.
  HostAction world = m_runner.Sequence().world;
  world.Set("raster", HostLifePlayer::RasterName(given.raster)).Set("views", given.overview ? 2 : 1);
  if (!m_runner.Open(host, model, player, world, m_town)) return;
  IKxMapEngine& engine = host.Engine();
  const IKxMapEngine::View* view = host.View();
  std::string error;
  for (const std::string& document : given.documents) {
    HostAction merge("merge");
    merge.Set("doc", document);
    player.Play(merge, error);
  }
  // Every camera call and mode at once: the tilt comes after them all.
  engine.SetTransitionTime(view, 0.0f);
  engine.SetRenderingMode(view, given.rendering);
  for (const HostLifeModel::Route& route : given.routes) player.Routes().CommitRoute(route);
  if (given.highlight) engine.HighlightRoute(view, given.highlight->first, given.highlight->second);
  for (const auto& ahead : given.ahead) {
    for (const HostLifeModel::Route& route : given.routes) {
      if (route.name != ahead.first) continue;
      unsigned segment = 0, point = 0;
      HostLifeRoutes::RoutePlace(route, ahead.second, segment, point);
      engine.SetRoutePositionAheadOfVehicle(route.name, segment, 0, point);
    }
  }
  if (given.vehicle) player.Fix(*given.vehicle);
  const size_t pins = given.pins.size() - (given.faults.freshWithoutAPin && !given.pins.empty() ? 1 : 0);
  for (size_t i = 0; i < pins; ++i) {
    // Made afresh, a pin starts shown and enabled: what the host changed
    // since is read from the given state.
    HostLifeModel::Pin pin = given.pins[i];
    if (!player.Pins().Make(pin)) continue;
    if (given.pins[i].hidden) engine.HideAnnotation(pin.handle);
    if (given.pins[i].disabled) engine.DisableAnnotation(pin.handle);
  }
  // The camera where the driven one stands, then its mode: following, the
  // vehicle takes the camera's place and the heading stays.
  engine.LookAt(view, camera.lat, camera.lon, camera.heading);
  engine.SetZoomLevel(view, camera.zoom);
  engine.SetInteractionMode(view, given.interaction);
  // The host's tilt after the zoom, which gives it back to the zoom's
  // levels.
  if (given.tilt) engine.SetDoubleArray(view, IKxMapEngine::eParameterDouble_Declination3D, {{-1, *given.tilt}});
  const auto frame = [&host] { host.Frame(HostLifeRunner::kDt); };
  if (!m_runner.UntilComplete(host, model, frame, "a fresh engine was given the final state")) return;
  IKxMapEngine::EngineState fresh;
  engine.GetViewState(view, fresh);
  // A rendering mode that steers the heading steers the look-at's too; the
  // driven one's fingers left it where it is, and so do the fresh one's.
  const double turn = Kx::math::wrapDeg(double(camera.heading) - fresh.m_heading);
  if (std::fabs(turn) > 0.01 && TakesPairs(given.interaction)) {
    HostLifeTouch::Turn(engine, view, turn, model.clock, player.Width(), player.Height(),
                        [&host](float dt) { host.Frame(dt); });
    if (!m_runner.UntilComplete(host, model, frame, "a fresh engine turned by two fingers")) return;
    engine.GetViewState(view, fresh);
  }
  // A tilt fingers left, where no tilt of the host's holds: the fresh one
  // is given it as the host's, however little it differs (near the
  // horizon a few thousandths of a degree move the distant tiles).
  if (!given.tilt && camera.state.m_declination != fresh.m_declination) {
    engine.SetDoubleArray(view, IKxMapEngine::eParameterDouble_Declination3D, {{-1, camera.state.m_declination}});
    if (!m_runner.UntilComplete(host, model, frame, "a fresh engine tilted as fingers left the driven one")) return;
    engine.GetViewState(view, fresh);
  }
  std::ostringstream cameras;
  cameras << "a fresh engine given the final state (the camera " << Text(camera.state) << ", the fresh one's "
          << Text(fresh) << ")";
  m_runner.Agrees(HostLifePicture::Read(host, HostLifeRunner::Views(host, model)), expected, "fresh", cameras.str());
}

}  // namespace Test
}  // namespace Kx
