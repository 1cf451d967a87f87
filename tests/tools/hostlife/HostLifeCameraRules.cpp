/*
 * Judges, once a frame is drawn, whether the cameras and the vehicle stand where the host's
 * recorded actions put them. AfterFrame checks ground, tilt and vehicle in the views handed in,
 * then runs the checks that read the main canvas; a breach goes to the fail function as a rule
 * name and a text. Some checks consume the model's entries, such as the finger tilts and the lift
 * time, and some compare with what they kept from an earlier frame, so AfterFrame has to run once
 * per drawn frame with the model's clock current.
 */
#include "HostLifeCameraRules.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <utility>

#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/Camera/KxMapViewingAlgorithm.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Engine/KxMapLoadedCriteria.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Overlays/KxMapVehicle.h"
#include "foundation/Math/GlobalGrid.h"
#include "foundation/Math/Wrap.h"
#include "render/RenderScene.h"

namespace Kx {
namespace Test {

namespace {

using Point3d = Kx::math::Point3<double>;
constexpr double kMetresPerDegree = 111320.0;
constexpr double kRadiansPerDegree = 3.14159265358979 / 180.0;

// Metres between two places, north and east alike.
double MetresApart(double lat1, double lon1, double lat2, double lon2) {
  const double north = (lat1 - lat2) * kMetresPerDegree;
  // Wrapping makes 179.9 and -179.9 lie 0.2 degrees apart rather than 359.8. The cosine narrows a
  // degree of longitude away from the equator: at latitude 60 it is half as long, 55660 m.
  const double east = Kx::math::wrapDeg(lon1 - lon2) * kMetresPerDegree * std::cos(lat1 * kRadiansPerDegree);
  return std::hypot(north, east);
}

double MetresApart(const Point3d& a, const Point3d& b) {
  return MetresApart(Kx::math::globalToLat(a), Kx::math::globalToLon(a), Kx::math::globalToLat(b),
                     Kx::math::globalToLon(b));
}

// The ground the view drew under a global point, in global units; under
// the eye, where its last frame drew none, the heightmap the view asks for
// there once it has come. Flat, the map's plane. A terrain tile without its
// heights draws no ground; one the cache holds that the view neither draws
// nor asks for is no ground of the view's.
std::optional<double> GroundUnder(const KxMapCanvas& canvas, const Point3d& point, bool eye) {
  // A flat map has its ground at height 0 everywhere, so this case has an answer even where no
  // tile is loaded.
  if (!canvas.ShowTerrain()) return 0.0;
  const eKxMapLoadedCriteria criteria = KxMapGetRasterRenderCriteria(canvas.GetRasterState());
  const auto& algorithm = *canvas.ViewingAlgorithm();
  std::shared_ptr<KxMapTile> tile =
      algorithm.RenderableTileAtPoint(criteria, point, KxMapViewingAlgorithm::Tiles::Ground);
  if (!tile && eye) tile = algorithm.EyeGroundTile(Kx::math::globalWrapPoint(point));
  if (!tile) return std::nullopt;
  return double(tile->ElevationAtPoint(point));
}

}  // namespace

HostLifeCameraRules::HostLifeCameraRules(Tools::SceneHost& host, HostLifeModel& model, FailFunction fail)
    : m_host(host), m_model(model), m_fail(std::move(fail)) {}

void HostLifeCameraRules::AfterFrame(const std::vector<HostLifeView>& views, float dt) {
  for (const HostLifeView& view : views) {
    CheckGround(view, dt);
    CheckTilt(view);
    CheckVehicle(view);
  }
  CheckGestureTilt();
  CheckFollow();
  CheckLastCall();
  CheckTakenBack();
}

// Takes the latest of the clock and the deadlines still open. The sums repeat the waits in
// CheckFollow, CheckLastCall and CheckTakenBack, so a wait changed there has to change here too,
// or a run that ends at this time stops before the judgement.
double HostLifeCameraRules::JudgedBy() const {
  double by = m_model.clock;
  const auto manager = m_host.Canvas()->CameraManager();
  if (m_model.liftedAt && m_model.Following()) by = std::max(by, *m_model.liftedAt + manager->TransitionTime() + 2.0);
  // A call is known by its clock time alone: once the call made at that time is judged, it adds no
  // more waiting.
  if (m_model.cameraCall && !(m_callJudged && *m_callJudged == m_model.cameraCall->at)) {
    const double decided = std::max(m_model.cameraCall->at, m_model.liftedAt.value_or(m_model.cameraCall->at));
    by = std::max(by, decided + std::max(m_model.cameraCall->action.Number("time", 0.0), manager->TransitionTime()) + 2.0);
  }
  if (m_model.takenBackAt) by = std::max(by, *m_model.takenBackAt + 2.0);
  return by;
}

void HostLifeCameraRules::CheckGround(const HostLifeView& view, float dt) {
  // Keyed by the view's name, so two views need two names. A new name starts with no places known
  // and no grace.
  GroundWatch& watch = m_ground[view.name];
  watch.grace -= dt;
  const KxMapCanvas& canvas = *view.canvas;
  const KxMapCamera& camera = canvas.CameraManager()->GetMasterCamera();
  // The eye of the camera the frame drew with: its matrix's origin.
  const Point3d lookAt = camera.GetOrigin().Raw();
  // The matrix gives the eye relative to the camera's origin in floats. Adding that small offset
  // to the origin in doubles keeps the precision a float could not hold for a global position.
  const Kx::math::Point3<float> offset =
      Kx::math::transform(camera.GetInverseCameraMatrix(), Kx::math::Point3<float>(0.0f, 0.0f, 0.0f));
  const Point3d eye(lookAt[0] + offset[0], lookAt[1] + offset[1], lookAt[2] + offset[2]);
  const double lat = Kx::math::globalToLat(eye);
  // Global units per metre at the eye's latitude; heights are compared in global units and divided
  // by this for the message.
  const double perMetre = Kx::math::metersToGlobalAtLat(1.0f, lat);
  // New heights under places that stood still: the terrain's own ease
  // carries the camera onto them.
  const auto moved = [&canvas, perMetre](const std::optional<Point3d>& place, const std::optional<double>& was,
                                         bool eye) {
    // Nothing was recorded before the first frame, which counts as a change and so starts with
    // grace.
    if (!place) return true;
    const std::optional<double> now = GroundUnder(canvas, *place, eye);
    // Compares one place at two times, so a camera that merely flies over a hill earns no grace.
    // Ground appearing or vanishing counts as a change, and so does a height that differs by more
    // than a centimetre.
    return now.has_value() != was.has_value() || (now && std::fabs(*now - *was) > 0.01 * perMetre);
  };
  // Has to come before the watch is overwritten below, since it asks for today's ground under the
  // last frame's places. The added dt makes up for the countdown at the top of the next frame:
  // with an ease of 1 s and frames of 0.1 s, grace is set to 1.1 and is 1.0 when next tested.
  if (moved(watch.eye, watch.eyeGround, true) || moved(watch.lookAt, watch.lookAtGround, false))
    watch.grace = float(KxMapCanvas::kElevationEaseSeconds) + dt;
  watch.eye = eye;
  watch.lookAt = lookAt;
  watch.eyeGround = GroundUnder(canvas, eye, true);
  watch.lookAtGround = GroundUnder(canvas, lookAt, false);
  // No verdict without a known ground or while grace is left. The watch is already updated by now,
  // so the next frame still has something to compare with.
  if (!watch.eyeGround || watch.grace > 0.0f) return;
  // The fault switch raises the ground by that many metres, which lets a test make the rule fail
  // on a sound camera.
  const double ground = *watch.eyeGround + m_model.faults.groundRaised * perMetre;
  if (eye[2] >= ground) return;
  std::ostringstream text;
  text.precision(6);
  text << view.name << ": the eye at " << eye[2] / perMetre << " m, the ground under it at " << ground / perMetre
       << " m (" << lat << ", " << Kx::math::globalToLon(eye) << "; tilt " << camera.GetDeclination() << ", zoom "
       << camera.GetZoom() << ", the vehicle at " << canvas.GetVehicle()->GetSpeed() << " km/h)";
  if (m_model.cameraCall)
    text << ", " << m_model.clock - m_model.cameraCall->at << " s after \"" << m_model.cameraCall->action.Text()
         << "\"";
  m_fail("ground", text.str());
}

void HostLifeCameraRules::CheckTilt(const HostLifeView& view) {
  const KxMapConf& conf = *view.canvas->Configuration();
  const double lower = conf.GetParamNoLog<double>("view.default_declination_lower_bound").GetOr(-90.0);
  const double upper = conf.GetParamNoLog<double>("view.default_declination_upper_bound").GetOr(-1.0);
  const KxMapCamera& camera = view.canvas->CameraManager()->GetMasterCamera();
  // The fault switch shifts the judged value, not the camera: a drawn tilt of -30 with a shift of
  // 120 is judged as -150, below a lower bound of -90.
  const double tilt = camera.GetDeclination() - m_model.faults.tiltShifted;
  // The small margin absorbs rounding, so a camera resting exactly on a bound passes.
  if (tilt >= lower - 1e-3 && tilt <= upper + 1e-3) return;
  std::ostringstream text;
  text << view.name << ": drawn at tilt " << tilt << " outside the view's bounds " << lower << " to " << upper
       << " (the vehicle at " << view.canvas->GetVehicle()->GetSpeed() << " km/h)";
  m_fail("tilt-bounds", text.str());
}

void HostLifeCameraRules::CheckGestureTilt() {
  const std::shared_ptr<KxMapCanvas> canvas = m_host.Canvas();
  const KxMapCamera& camera = canvas->CameraManager()->GetMasterCamera();
  // The host's own tilt, which the fingers move: the speed's part stays on
  // top of it, and so does what keeps the eye in bounds and above the
  // ground.
  const double speedPart = camera.GetAttributes().GetPredictiveDeclination();
  const double own = double(camera.GetDeclination()) - speedPart;
  // Stored before the early returns, so that a frame without finger tilts still leaves a starting
  // value for the first one that has them.
  const std::optional<double> before = std::exchange(m_ownTilt, own);
  if (!m_model.fingerTilts) return;
  // Taken out of the model even if no verdict follows; moves left there would be counted again in
  // the next frame.
  const std::vector<double> moves = std::move(*m_model.fingerTilts);
  m_model.fingerTilts.reset();
  // Judged while the fingers alone move it: down through the frame, no
  // camera call or mode since they came down (one at the same moment came
  // before them: the host's actions at one clock run in order).
  const bool called =
      m_model.cameraCall && (!m_model.gestureBegunAt || m_model.cameraCall->at > *m_model.gestureBegunAt);
  // Needs a tilt from the frame before, no camera call since the fingers came down, and fingers
  // still down; otherwise something else may have moved the tilt.
  if (!before || called || !m_model.touchingSince) return;
  const KxMapConf& conf = *canvas->Configuration();
  const double lower = conf.GetParamNoLog<double>("view.default_declination_lower_bound").GetOr(-90.0);
  const double upper = conf.GetParamNoLog<double>("view.default_declination_upper_bound").GetOr(-1.0);
  double expected = *before, asked = 0.0;
  for (double move : moves) {
    // Clamped after each event, because the order matters at a bound. From -85 with a lower bound
    // of -90, moves of -10 and +10 go to -90 and then -80, while their plain sum would leave -85.
    expected = std::clamp(expected + move, lower, upper);
    asked += move;
  }
  if (std::fabs(own - expected) <= 1e-3) return;
  std::ostringstream text;
  text << "main view: the fingers asked " << asked << " degrees of tilt in " << moves.size() << " events from "
       << *before << ", the tilt drawn less the speed's part (" << speedPart << ") moved " << own - *before
       << " to " << own << " (the vehicle at " << canvas->GetVehicle()->GetSpeed() << " km/h)";
  m_fail("gesture-tilt", text.str());
}

void HostLifeCameraRules::CheckVehicle(const HostLifeView& view) {
  // Until the host has given a fix there is nothing to compare with.
  if (!m_model.vehicle) return;
  const HostLifeModel::Fix& fix = *m_model.vehicle;
  IKxMapEngine::EngineState state;
  if (!m_host.Engine().GetViewState(view.view, state)) return;
  // Drawn where its position stands; reported in whole grid units (a
  // metre or so).
  const Point3d drawn = view.canvas->GetVehicle()->GetPositionDM5().Raw();
  const double reported = MetresApart(state.m_vehicleLatitude, state.m_vehicleLongitude, fix.lat, fix.lon);
  const double away = MetresApart(Kx::math::globalToLat(drawn), Kx::math::globalToLon(drawn), fix.lat, fix.lon);
  // Wrapped so that headings of 359 and 1 differ by 2 degrees, not 358.
  const double turned = std::fabs(Kx::math::wrapDeg(double(state.m_vehicleHeading) - double(fix.heading)));
  // The reported position gets the wider margin because it is rounded to whole grid units; the
  // drawn one is not.
  if (reported <= 1.5 && away <= 0.5 && turned <= 0.5) return;
  std::ostringstream text;
  text << view.name << ": the vehicle reported " << reported << " m and drawn " << away
       << " m from the host's last fix (" << fix.lat << ", " << fix.lon << "), headed " << state.m_vehicleHeading
       << " against " << fix.heading;
  m_fail("vehicle", text.str());
}

void HostLifeCameraRules::CheckFollow() {
  // The lift stays pending while fingers are down again.
  if (!m_model.liftedAt || m_model.touchingSince) return;
  const double lifted = *m_model.liftedAt;
  const bool called = m_model.cameraCall && m_model.cameraCall->at >= lifted;
  // A camera call at or after the lift, or the end of following, means the camera no longer has to
  // return to the vehicle, so the lift is dropped without a verdict.
  if (called || !m_model.Following()) {
    m_model.liftedAt.reset();
    return;
  }
  const std::shared_ptr<KxMapCanvas> canvas = m_host.Canvas();
  // With a transition time of 1 s, a lift at 10 s is judged in the first frame at or after 13 s.
  if (m_model.clock < lifted + canvas->CameraManager()->TransitionTime() + 2.0) return;
  // Cleared before the comparison, so one lift gives at most one failure.
  m_model.liftedAt.reset();
  IKxMapEngine::EngineState s;
  if (!m_host.Engine().GetViewState(m_host.View(), s)) return;
  const double off = MetresApart(s.m_latitude, s.m_longitude, s.m_vehicleLatitude, s.m_vehicleLongitude);
  const bool headingUp = m_model.rendering == IKxMapEngine::eRenderingMode_3DHeadingUp ||
                         m_model.rendering == IKxMapEngine::eRenderingMode_2DHeadingUp;
  const double turned = std::fabs(Kx::math::wrapDeg(double(s.m_heading) - double(s.m_vehicleHeading)));
  // The heading counts in the two heading-up modes only; in the others the camera need not turn
  // with the vehicle.
  if (off <= 3.0 && (!headingUp || turned <= 3.0)) return;
  std::ostringstream text;
  text << "lifted at " << lifted << " s while following: the camera " << off << " m from the vehicle";
  if (headingUp) text << ", its heading " << s.m_heading << " against the vehicle's " << s.m_vehicleHeading;
  m_fail("follow-lift", text.str());
}

void HostLifeCameraRules::CheckLastCall() {
  if (!m_model.cameraCall || m_model.touchingSince) return;
  const HostLifeModel::CameraCall& call = *m_model.cameraCall;
  const HostAction& action = call.action;
  if (m_callJudged && *m_callJudged == call.at) return;
  const bool look = action.Verb() == "look", zoom = action.Verb() == "zoom" && !action.Has("x");
  // Not the host's alone to decide: following, the vehicle places the
  // camera; fingers that came down after the call moved the map since.
  if (!(look || zoom) || m_model.Following() || (m_model.gestureBegunAt && *m_model.gestureBegunAt > call.at)) {
    // Marked as judged although nothing was compared, so that JudgedBy stops waiting for this call
    // and later frames skip it.
    m_callJudged = call.at;
    return;
  }
  const double decided = std::max(call.at, m_model.liftedAt.value_or(call.at));
  const auto manager = m_host.Canvas()->CameraManager();
  // The longer of the call's own "time" and the manager's transition: with time=3 and a transition
  // of 1 s, a call at 10 s is judged from 15 s on.
  const double flight = std::max(action.Number("time", 0.0), manager->TransitionTime());
  if (m_model.clock < decided + flight + 2.0) return;
  // Set before the comparison, so a call that misses is reported once and not in every later
  // frame.
  m_callJudged = call.at;
  std::ostringstream text;
  if (look) {
    const Point3d at = manager->GetLookAtPoint();
    const double off = MetresApart(Kx::math::globalToLat(at), Kx::math::globalToLon(at), action.Number("lat"),
                                   action.Number("lon"));
    if (off <= 1.0) return;
    text << "the camera looks at a point " << off << " m from";
  } else {
    const KxMapConf& conf = *m_host.Canvas()->Configuration();
    // The level is held to the view's zoom bounds first: with an upper bound of 20, a call for
    // level=25 is met by a camera at 20.
    const double asked = std::clamp(action.Number("level"),
                                    conf.GetParamNoLog<double>("view.default_zoom_lower_bound").GetOr(-3.0),
                                    conf.GetParamNoLog<double>("view.default_zoom_upper_bound").GetOr(20.0));
    const double now = manager->GetZoom();
    if (std::fabs(now - asked) <= 0.01) return;
    text << "the camera at zoom " << now << " against " << asked << " asked by";
  }
  text << " the host's last call \"" << action.Text() << "\" made at " << call.at << " s";
  if (m_model.liftedAt && *m_model.liftedAt >= call.at) text << ", fingers lifted at " << *m_model.liftedAt << " s";
  text << "; " << m_model.clock - decided << " s since";
  m_fail("last-call", text.str());
}

void HostLifeCameraRules::CheckTakenBack() {
  if (!m_model.takenBackAt || m_model.Following()) return;
  const double at = *m_model.takenBackAt;
  // A camera call or a gesture since, or no more to watch.
  const bool called = m_model.cameraCall && m_model.cameraCall->at >= at;
  const bool touched = m_model.gestureBegunAt && *m_model.gestureBegunAt > at;
  const Point3d lookAt = m_host.Canvas()->CameraManager()->GetLookAtPoint();
  // The first frame that sees a new taken-back time only records where the camera looks; the
  // frames after it are measured against that point.
  if (!m_takenBackWatched || *m_takenBackWatched != at) {
    m_takenBackWatched = at;
    m_restingAt = lookAt;
    return;
  }
  // An empty resting point means the watch for this gesture is over. A camera call, new fingers or
  // 2 s passing end it, since the camera may then move for other reasons.
  if (!m_restingAt || called || touched || m_model.clock > at + 2.0) {
    m_restingAt.reset();
    return;
  }
  const KxMapCamera& camera = m_host.Canvas()->CameraManager()->GetMasterCamera();
  // A width of at least 1 keeps the division valid for a screen of no size. A view 800 m across on
  // 400 pixels gives 2 m per pixel, and that one pixel is the movement allowed below.
  const double metresPerPixel = camera.GetMetersHorizontal() / std::max(1.0f, camera.GetScreenWidth());
  const double moved = MetresApart(lookAt, *m_restingAt);
  if (moved <= metresPerPixel) return;
  std::ostringstream text;
  text << "the camera glides " << moved << " m (" << moved / metresPerPixel
       << " px) after the system took the gesture back at " << at << " s";
  m_fail("taken-back", text.str());
  // Ends the watch, so one glide is reported once.
  m_restingAt.reset();
}

}  // namespace Test
}  // namespace Kx
