/*
 * Turns a host's scripted actions into engine calls and notes in the model what the host asked
 * for. Play chooses by verb and hands pins, routes, camera calls and fingers to their own players.
 * Time passes through the frame function, which the frames verb and a few others call and which
 * the touch player is given too. Step does a frame's own work: faults, pin moves, then the car's
 * next fix. Where a fault withholds a call, the model still records it, so model and engine
 * differ. Finger events pass through TouchSink, which works out the tilt they should cause before
 * the engine sees them.
 */
#include "HostLifePlayer.h"


#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "foundation/Math/GlobalGrid.h"
#include "tileserver/TileServer.h"

namespace Kx {
namespace Test {

namespace {

// Metres in a degree of latitude. A degree of longitude is this times the cosine of the latitude,
// about 55660 at 60 degrees.
constexpr double kMetresPerDegree = 111320.0;
constexpr double kRadiansPerDegree = 3.14159265358979 / 180.0;

const std::map<std::string, IKxMapEngine::eInteractionMode>& InteractionModes() {
  static const std::map<std::string, IKxMapEngine::eInteractionMode> modes = {
      {"none", IKxMapEngine::eInteractionMode_None},
      {"pan", IKxMapEngine::eInteractionMode_PanAndZoom},
      {"follow", IKxMapEngine::eInteractionMode_FollowVehicle},
      {"rotate", IKxMapEngine::eInteractionMode_RotateAroundPt},
      {"freelook", IKxMapEngine::eInteractionMode_FreeLook}};
  return modes;
}

const std::map<std::string, IKxMapEngine::eRenderingMode>& RenderingModes() {
  static const std::map<std::string, IKxMapEngine::eRenderingMode> modes = {
      {"3d", IKxMapEngine::eRenderingMode_3D},
      {"3d-north", IKxMapEngine::eRenderingMode_3DNorthUp},
      {"3d-heading", IKxMapEngine::eRenderingMode_3DHeadingUp},
      {"2d", IKxMapEngine::eRenderingMode_2D},
      {"2d-north", IKxMapEngine::eRenderingMode_2DNorthUp},
      {"2d-heading", IKxMapEngine::eRenderingMode_2DHeadingUp}};
  return modes;
}

// RasterName reads this table backwards, so a mode given two names would come back as the
// alphabetically first.
const std::map<std::string, IKxMapEngine::eRasterEnable>& RasterModes() {
  static const std::map<std::string, IKxMapEngine::eRasterEnable> modes = {
      {"none", IKxMapEngine::eRasterEnable_None},
      {"aerial", IKxMapEngine::eRasterEnable_Aerial},
      {"terrain-aerial", IKxMapEngine::eRasterEnable_TerrainAerial},
      {"terrain-road", IKxMapEngine::eRasterEnable_TerrainRasterRoad}};
  return modes;
}

// The modes in which one finger can tilt. Rotate is here and in TakesPairs, follow is here alone,
// pan and freelook are in TakesPairs alone, and none is in neither.
bool Orbits(IKxMapEngine::eInteractionMode mode) {
  return mode == IKxMapEngine::eInteractionMode_FollowVehicle || mode == IKxMapEngine::eInteractionMode_RotateAroundPt;
}

bool TakesPairs(IKxMapEngine::eInteractionMode mode) {
  return mode != IKxMapEngine::eInteractionMode_None && mode != IKxMapEngine::eInteractionMode_FollowVehicle;
}

// On an unknown name the mode is left as it was, and callers declare it without a value, so they
// must return on false.
template <class Mode>
bool Lookup(const std::map<std::string, Mode>& modes, const std::string& name, Mode& mode, std::string& error) {
  const auto it = modes.find(name);
  if (it == modes.end()) {
    error = "no mode \"" + name + "\"";
    return false;
  }
  mode = it->second;
  return true;
}

}  // namespace

HostLifePlayer::HostLifePlayer(Tools::SceneHost& host, HostLifeModel& model, const Tools::TownManifest& town,
                               FrameFunction frame)
    : m_host(host),
      m_model(model),
      m_town(town),
      m_frame(std::move(frame)),
      m_pins(host, model),
      m_routes(host, model, town),
      m_faults(host, model) {}

HostLifePlayer::~HostLifePlayer() = default;

// Zero while the host has no canvas.
unsigned HostLifePlayer::Width() const { return m_host.Canvas() ? m_host.Canvas()->Width() : 0; }

unsigned HostLifePlayer::Height() const { return m_host.Canvas() ? m_host.Canvas()->Height() : 0; }

std::string HostLifePlayer::RasterName(IKxMapEngine::eRasterEnable mode) {
  for (const auto& entry : RasterModes())
    if (entry.second == mode) return entry.first;
  return "none";
}

// Each name needs an entry in DocumentText; one without would come back empty and make its merge
// fail.
const std::vector<std::string>& HostLifePlayer::DocumentNames() {
  static const std::vector<std::string> names = {"alpha",     "water",         "no-3d-text",
                                                 "landmarks", "incidents-off", "group-text"};
  return names;
}

// An empty result means there is no such document, so no document here may have an empty text.
std::string HostLifePlayer::DocumentText(const std::string& name) {
  static const std::map<std::string, std::string> documents = {
      {"alpha", R"({"view": {"overlay_alpha": 0.4}})"},
      {"water", R"({"polygon": {"water": {"color": "#3050a0ff"}, "park": {"color": "#60a050ff"}}})"},
      {"no-3d-text", R"({"view": {"defaults": {"show_3d_text": false}}})"},
      {"landmarks", R"({"view": {"defaults": {"show_landmarks": true}}})"},
      {"incidents-off", R"({"view": {"defaults": {"show_traffic_incidents": false}}})"},
      {"group-text", R"({"traffic_annotation_group": {"text": "+"}})"},
  };
  const auto it = documents.find(name);
  return it == documents.end() ? std::string() : it->second;
}


// Adds up the segments by the same flat measure as AlongRoute, so the distance at which Step ends
// a drive is the one at which AlongRoute reaches the last point. A route of fewer than two points
// has length 0.
double HostLifePlayer::RouteLength() const {
  double length = 0.0;
  for (size_t i = 1; i < m_town.route.size(); ++i) {
    const double dy = (m_town.route[i].lat - m_town.route[i - 1].lat) * kMetresPerDegree;
    const double dx = (m_town.route[i].lon - m_town.route[i - 1].lon) * kMetresPerDegree *
                      std::cos(m_town.route[i].lat * kRadiansPerDegree);
    length += std::hypot(dx, dy);
  }
  return length;
}

// Uses up the distance segment by segment. With segments of 100 m and 50 m, 120 leaves 20 for the
// second, so t is 0.4 there. A negative distance gives the first point, one past the end the last
// point. A single point gives its place without heading or neighbours, and an empty route an
// untouched fix.
HostLifeModel::Fix HostLifePlayer::AlongRoute(double metres) const {
  HostLifeModel::Fix fix;
  const auto& route = m_town.route;
  if (route.empty()) return fix;
  fix.lat = route.front().lat;
  fix.lon = route.front().lon;
  for (size_t i = 1; i < route.size(); ++i) {
    const double dy = (route[i].lat - route[i - 1].lat) * kMetresPerDegree;
    const double dx = (route[i].lon - route[i - 1].lon) * kMetresPerDegree * std::cos(route[i].lat * kRadiansPerDegree);
    const double length = std::hypot(dx, dy);
    // East comes first in atan2, so the angle is measured from north and grows clockwise: due east
    // is 90, due west -90.
    fix.heading = static_cast<float>(std::atan2(dx, dy) / kRadiansPerDegree);
    fix.before = std::make_pair(route[i - 1].lat, route[i - 1].lon);
    fix.after = std::make_pair(route[i].lat, route[i].lon);
    if (metres <= length || i + 1 == route.size()) {
      // Two route points at the same place give a length of 0, and t stays 0 instead of dividing
      // by it.
      const double t = length > 0.0 ? std::clamp(metres / length, 0.0, 1.0) : 0.0;
      fix.lat = route[i - 1].lat + t * (route[i].lat - route[i - 1].lat);
      fix.lon = route[i - 1].lon + t * (route[i].lon - route[i - 1].lon);
      return fix;
    }
    metres -= length;
  }
  return fix;
}

// The model takes the fix before the fault is looked at, so with fixNotSent it expects the car
// where the engine was never told. A fix lacking either route point goes by the plain overload.
void HostLifePlayer::Fix(const HostLifeModel::Fix& fix) {
  m_model.vehicle = fix;
  if (m_model.faults.fixNotSent) return;
  IKxMapEngine& engine = m_host.Engine();
  if (!fix.before || !fix.after) {
    engine.SetVehiclePosition(fix.lat, fix.lon, fix.heading, fix.accuracy);
    return;
  }
  using Kx::math::LatLonHeight;
  // The route point ahead of the car first, then the one behind it.
  engine.SetVehiclePosition(LatLonHeight(fix.lat, fix.lon, 0), fix.heading, fix.accuracy,
                            LatLonHeight(fix.after->first, fix.after->second, 0),
                            LatLonHeight(fix.before->first, fix.before->second, 0));
}

void HostLifePlayer::Step(float dt) {
  // A frame of fingers that tilt and rest is judged too.
  if (TiltHeld() && !m_model.fingerTilts) m_model.fingerTilts.emplace();
  m_faults.Play();
  m_pins.Step();
  if (m_model.drive) {
    // At 10 m/s and a frame of 1/30 s the car gains a third of a metre.
    m_model.drive->along += m_model.drive->speed * dt;
    Fix(AlongRoute(m_model.drive->along));
    // The fix at the route's end has just been sent, as AlongRoute does not go beyond it. The
    // standing fixes Stop asks for start with the next frame.
    if (m_model.drive->along >= RouteLength()) Stop();
  } else if (m_model.standingFixes > 0 && m_model.vehicle) {
    // Sends the last fix again, one a frame, until the count is used up. A drive takes the branch
    // above, so the count waits while one runs.
    --m_model.standingFixes;
    Fix(*m_model.vehicle);
  }
}

// Without a drive this changes nothing: standing fixes still owed from an earlier stop go on.
void HostLifePlayer::Stop() {
  // The car's speed is the mean of this many samples, by default.
  constexpr int kSpeedSamples = 60;
  // A car that got no fix yet has no speed to bring to rest: the end
  // would wait for standing fixes never sent.
  if (m_model.drive && m_model.vehicle) m_model.standingFixes = kSpeedSamples + 1;
  m_model.drive.reset();
}



bool HostLifePlayer::Play(const HostAction& action, std::string& error) {
  IKxMapEngine& engine = m_host.Engine();
  const IKxMapEngine::View* view = m_host.View();
  const std::string& verb = action.Verb();
  if (verb == "frames") {
    const float dt = float(action.Number("dt", 1.0 / 30));
    // Each pass is a whole frame: n=30 at the default dt plays one second.
    for (int i = 0; i < action.Int("n", 1); ++i) m_frame(dt);
    return true;
  }
  if (verb == "touch" || verb.rfind("finger-", 0) == 0) {
    Touch(action);
    return true;
  }
  if (verb.rfind("pin-", 0) == 0 || verb.rfind("layer-", 0) == 0 || verb == "fleet") return m_pins.Play(action, error);
  if (verb == "look" || verb == "fit" || verb == "zoom" || verb == "heading" || verb == "tilt" ||
      verb == "route-pan" || verb == "route-fit")
    return PlayCamera(action, error);
  // route-pan and route-fit carry this prefix too but move the camera, so the test above must stay
  // ahead of this one.
  if (verb.rfind("route-", 0) == 0) return m_routes.Play(action, error);
  if (verb == "mode") {
    IKxMapEngine::eInteractionMode mode;
    if (!Lookup(InteractionModes(), action.Word("interaction"), mode, error)) return false;
    if (!m_model.faults.modeNotSent) engine.SetInteractionMode(view, mode);
    m_model.interaction = mode;
    // A change of interaction or rendering mode is noted as a camera call, like a look or a zoom;
    // a raster change is not.
    Called(action);
    return true;
  }
  if (verb == "render") {
    IKxMapEngine::eRenderingMode mode;
    if (!Lookup(RenderingModes(), action.Word("mode"), mode, error)) return false;
    engine.SetRenderingMode(view, mode);
    m_model.rendering = mode;
    Called(action);
    return true;
  }
  if (verb == "raster") {
    IKxMapEngine::eRasterEnable mode;
    if (!Lookup(RasterModes(), action.Word("mode"), mode, error)) return false;
    engine.EnableRasterType(view, mode);
    m_model.raster = mode;
    // The raster call goes to the main view, so its time alone is stamped.
    m_model.inputsChangedAt[0] = m_model.clock;
    return true;
  }
  if (verb == "vehicle") {
    const std::string kind = action.Word("kind");
    // Any vehicle action first ends the drive under way. If that leaves standing fixes to send,
    // they repeat whatever fix the model holds by then, which after a park is the parked one.
    Stop();
    if (kind == "drive") {
      // Nothing is sent yet: the first fix goes out in the next Step, already one frame's distance
      // past the start.
      m_model.drive = HostLifeModel::Drive{action.Number("from"), action.Number("speed", 10.0)};
    } else if (kind == "park") {
      // A parked car's fix has no route points: it heads nowhere.
      HostLifeModel::Fix fix = AlongRoute(action.Number("at"));
      fix.before.reset();
      fix.after.reset();
      Fix(fix);
    } else if (kind != "stop") {
      error = "no vehicle kind \"" + kind + "\"";
      return false;
    }
    return true;
  }
  if (verb == "merge") {
    const std::string text = DocumentText(action.Word("doc"));
    if (text.empty()) {
      error = "no document \"" + action.Word("doc") + "\"";
      return false;
    }
    if (!engine.AddConfig(m_host.Conf(), std::vector<char>(text.begin(), text.end()))) {
      error = "document \"" + action.Word("doc") + "\" refused";
      return false;
    }
    // Noted once the engine has accepted it, so the list holds the merged documents in the order
    // they took effect.
    m_model.documents.push_back(action.Word("doc"));
    // The overview is created from this same Conf, so both views count as changed.
    m_model.inputsChangedAt[0] = m_model.inputsChangedAt[1] = m_model.clock;
    return true;
  }
  if (verb == "pause") {
    // The host's next frame after the pause measures the time it lasted.
    m_frame(float(action.Number("seconds", 5.0)));
    return true;
  }
  if (verb == "context") {
    // One frame is played with no context, flagged in the model for just that frame. The flag is
    // cleared before the context is made again, so it does not stay set if that fails.
    m_host.DropContext();
    m_model.withoutContext = true;
    m_frame(1.0f / 30);
    m_model.withoutContext = false;
    if (!m_host.MakeContext(error)) return false;
    m_model.inputsChangedAt[0] = m_model.inputsChangedAt[1] = m_model.clock;
    return true;
  }
  if (verb == "view-add") {
    // At most one overview stands at a time; a second view-add plays as nothing.
    if (!m_model.overview) AddView();
    return true;
  }
  if (verb == "view-delete") {
    if (m_model.overview) DeleteView();
    return true;
  }
  if (verb == "server") {
    const std::string state = action.Word("state");
    // Any word other than refuse or hang ends the outage.
    const Tools::TileServer::Outage outage = state == "refuse" ? Tools::TileServer::Outage::Refused
                                             : state == "hang" ? Tools::TileServer::Outage::Hanging
                                                               : Tools::TileServer::Outage::None;
    if (!m_host.Server()->SetOutage(outage)) {
      error = "the server did not take the outage " + state;
      return false;
    }
    m_model.outage = state;
    return true;
  }
  error = "no verb \"" + verb + "\"";
  return false;
}

// Keeps the latest call alone, with its time. A finger-cancel compares that time with when the
// fingers came down.
void HostLifePlayer::Called(const HostAction& action) { m_model.cameraCall = HostLifeModel::CameraCall{action, m_model.clock}; }

void HostLifePlayer::AddView() {
  IKxMapEngine& engine = m_host.Engine();
  const unsigned width = m_host.Canvas()->Width();
  const unsigned height = m_host.Canvas()->Height();
  const unsigned half = width / 2;
  // The main view keeps the left half and the overview gets the rest: 800 pixels become 400 and
  // 400.
  engine.ResizeView(m_host.View(), 0, 0, half, height);
  m_model.overview = engine.CreateView(m_host.Conf(), 2.0f, half, 0, width - half, height, 160, 1);
  if (m_model.overview) engine.SetRenderingMode(m_model.overview, IKxMapEngine::eRenderingMode_2DNorthUp);
  m_model.inputsChangedAt[0] = m_model.inputsChangedAt[1] = m_model.clock;
  // The resize shows at the next frame; the pixels the host works with
  // follow it at once.
  m_frame(1.0f / 30);
}

void HostLifePlayer::DeleteView() {
  IKxMapEngine& engine = m_host.Engine();
  const unsigned width = m_host.Canvas()->Width() * 2;
  // The pins leave the model while their view still stands, so no later step asks the engine about
  // a pin on a deleted view.
  m_pins.OverviewDeleted();
  engine.DeleteView(m_model.overview);
  // A null overview is how the other actions know there is none, so it is cleared before the frame
  // below runs.
  m_model.overview = nullptr;
  engine.ResizeView(m_host.View(), 0, 0, width, m_host.Canvas()->Height());
  m_model.inputsChangedAt[0] = m_model.clock;
  m_frame(1.0f / 30);
}

bool HostLifePlayer::PlayCamera(const HostAction& action, std::string& error) {
  IKxMapEngine& engine = m_host.Engine();
  const IKxMapEngine::View* view = m_host.View();
  const std::string& verb = action.Verb();
  // Set ahead of the camera call it is meant for; an action without a time leaves the engine's
  // setting alone.
  if (action.Has("time")) engine.SetTransitionTime(view, float(action.Number("time")));
  HostAction called = action;
  // A zoom or a region fit gives the tilt back to the zoom's levels: the
  // host's own tilt holds until then.
  if (verb == "zoom" || verb == "fit" || verb == "route-fit") m_model.tilt.reset();
  if (verb == "look") {
    // With this fault the look is still recorded at the end, so the model expects a camera move
    // the engine was not asked for.
    if (!m_model.faults.lookNotSent)
      engine.LookAt(view, action.Number("lat"), action.Number("lon"), float(action.Number("heading")));
  } else if (verb == "fit") {
    engine.ShowRegion(view, action.Number("lat1"), action.Number("lon1"), action.Number("lat2"), action.Number("lon2"),
                      0, 0, Width(), Height());
  } else if (verb == "zoom") {
    // A level of its own, or one step from the zoom the camera goes to.
    const double level = action.Has("by") ? m_host.Canvas()->CameraManager()->GetTargetZoom() + action.Number("by")
                                          : action.Number("level");
    // A relative step is recorded as the level it came to, since the target moves once the call is
    // made: from a target of 14, by=-1 is noted as level 13.
    called.Set("level", level);
    if (action.Has("x")) {
      double lat = 0.0, lon = 0.0;
      engine.SetZoomLevel(view, float(level), unsigned(action.Int("x")), unsigned(action.Int("y")), lat, lon);
    } else {
      engine.SetZoomLevel(view, float(level));
    }
  } else if (verb == "heading") {
    // Looks at the point the camera already looks at, so the heading is what changes.
    const Kx::math::Point3<double> at = m_host.Canvas()->CameraManager()->GetLookAtPoint();
    engine.LookAt(view, Kx::math::globalToLat(at), Kx::math::globalToLon(at), float(action.Number("deg")));
  } else if (verb == "route-pan") {
    engine.PanAlongRoute(view, action.Word("name", Tools::kTownRouteName));
  } else if (verb == "route-fit") {
    std::set<std::string> names;
    for (const HostLifeModel::Route& route : m_model.routes) names.insert(route.name);
    engine.ShowRegionForRoutes(view, names, 0, 0, Width(), Height());
  } else if (verb == "tilt") {
    // The 3-D tilt of every zoom level at once, as a host sets its own.
    engine.SetDoubleArray(view, IKxMapEngine::eParameterDouble_Declination3D, {{-1, action.Number("deg")}});
    m_model.tilt = action.Number("deg");
  } else {
    error = "no camera call \"" + verb + "\"";
    return false;
  }
  // Reached by known verbs alone; an unknown one has returned above and leaves the last camera
  // call in place.
  Called(called);
  return true;
}


// Lifts as lift=hold does, not as a fling. With no finger down it does nothing, so it may be
// called before every gesture.
void HostLifePlayer::LiftFingers() {
  if (!m_touch || !m_touch->IsDown()) return;
  m_touch->Lift(true);
  m_touch.reset();
  m_model.touchingSince.reset();
  m_model.liftedAt = m_model.clock;
  GestureEnded();
}

// Must follow the gesture's last event, because PairTilt and TiltHeld read the multi-touch mode
// while events still come. When the mode is already plain zoom the engine is not called again.
void HostLifePlayer::GestureEnded() {
  if (m_model.multiTouch == IKxMapEngine::eMultiTouchMode_Zoom) return;
  m_model.multiTouch = IKxMapEngine::eMultiTouchMode_Zoom;
  m_host.Engine().SetMultiTouchMode(m_host.View(), m_model.multiTouch);
}

// Wraps the engine's own sink so that each event is measured first and then passed on. The lambdas
// hold this player, so a touch made with the sink must not outlive it.
HostLifeTouch::Sink HostLifePlayer::TouchSink() {
  const HostLifeTouch::Sink engine = HostLifeTouch::EngineSink(m_host.Engine(), m_host.View());
  HostLifeTouch::Sink sink;
  sink.one = [this, engine](unsigned long long stamp, HostLifeTouch::Event event, const HostLifeTouch::Point& finger) {
    // The engine takes whole pixels of one finger.
    OneFingerTilt(event, float(std::lround(finger[1])));
    engine.one(stamp, event, finger);
  };
  sink.pair = [this, engine](unsigned long long stamp, HostLifeTouch::Event event, const HostLifeTouch::Point& first,
                             const HostLifeTouch::Point& second) {
    const bool tilts = PairTilt(event, Kx::math::midpoint(first, second)[1]);
    // Withholds just the moves that tilt, after their tilt has been noted; the pair's begin and
    // end still reach the engine.
    if (tilts && m_model.faults.tiltNotSent) return;
    engine.pair(stamp, event, first, second);
  };
  return sink;
}

// A list that is present but empty means fingers that could tilt are resting, as Step sets it up;
// no list at all means no such fingers. A tilt of 0 leaves the host's own tilt standing.
void HostLifePlayer::NoteTilt(double degrees) {
  if (!m_model.fingerTilts) m_model.fingerTilts.emplace();
  m_model.fingerTilts->push_back(degrees);
  // The tilt the fingers leave stands where no mode pulls it back: a pair's
  // becomes the 3-D tilt of every level, an orbit's holds until a
  // transition. The host's own tilt no longer tells what is drawn.
  if (degrees != 0.0) m_model.tilt.reset();
}

// True for a pair down in a multi-touch mode that tilts, or for a single anchored finger in an
// orbiting mode.
bool HostLifePlayer::TiltHeld() const {
  const bool pairTilts = (m_model.multiTouch & IKxMapEngine::eMultiTouchMode_Tilt) != 0;
  return (m_fingers.pair && pairTilts && TakesPairs(m_model.interaction)) ||
         (m_fingers.anchored && Orbits(m_model.interaction));
}

void HostLifePlayer::OneFingerTilt(HostLifeTouch::Event event, float y) {
  // One finger orbits following and around the point: a pixel down steepens
  // the tilt by the declination sensitivity. It measures from its own
  // events: from where it came down, or, left down when a pair lifted,
  // from its next move.
  Fingers& f = m_fingers;
  switch (event) {
    case IKxMapEngine::eTouchEvent_Begin:
      f = Fingers{true, true, false, y, f.pairY};
      return;
    case IKxMapEngine::eTouchEvent_Move:
    case IKxMapEngine::eTouchEvent_End:
      if (f.anchored && Orbits(m_model.interaction)) {
        const double sensitivity =
            m_host.Canvas()->Configuration()->GetParamNoLog<double>("touch.declination_sensitivity").GetOr(0.25);
        // With a sensitivity of 0.25, a finger going from y 100 to 140 notes -10 degrees.
        NoteTilt(-float(sensitivity) * (y - f.y));
      }
      // A finger left down by a lifted pair is down but not anchored: its first move tilts nothing
      // and only sets the y that the next one is measured from. An end clears both flags.
      if (f.down) {
        f.anchored = event == IKxMapEngine::eTouchEvent_Move;
        f.down = f.anchored;
        f.y = y;
      }
      return;
    default:
      f = Fingers{};
      return;
  }
}

// Returns true for a move made while the multi-touch mode tilts and false for every other event,
// which tells the sink what the tilt fault may withhold.
bool HostLifePlayer::PairTilt(HostLifeTouch::Event event, float middleY) {
  // A pair whose multi-touch mode tilts: its middle a screen's height up
  // tilts 90 degrees towards the horizon. Following or with no interaction
  // it moves nothing, and only its lift ends it; it still breaks the first
  // finger's measure.
  Fingers& f = m_fingers;
  if (!TakesPairs(m_model.interaction) && !(event == IKxMapEngine::eTouchEvent_End && f.pair)) {
    if (event == IKxMapEngine::eTouchEvent_Begin) f.anchored = false;
    if (event == IKxMapEngine::eTouchEvent_Cancel) f = Fingers{};
    return false;
  }
  switch (event) {
    case IKxMapEngine::eTouchEvent_Begin:
      f.pair = true;
      f.anchored = false;
      f.pairY = middleY;
      return false;
    case IKxMapEngine::eTouchEvent_Move: {
      // A pair that came down while following was never marked as down, so its moves stay without
      // effect even if the mode changes under it.
      if (!f.pair) return false;
      const bool tilts = (m_model.multiTouch & IKxMapEngine::eMultiTouchMode_Tilt) != 0;
      // On a screen 600 high, a middle going from y 400 to 300 notes 100 * 90 / 600 = 15 degrees.
      if (tilts) NoteTilt((f.pairY - middleY) * 90.0f / m_host.Canvas()->CameraManager()->GetScreenHeight());
      // Follows the middle even when the mode does not tilt, so a later tilt counts from the last
      // move and not from where the pair came down.
      f.pairY = middleY;
      return tilts;
    }
    case IKxMapEngine::eTouchEvent_End:
      // The down flag is left alone: a finger still on the screen is measured again from its next
      // move.
      f.pair = f.anchored = false;
      return false;
    default:
      f = Fingers{};
      return false;
  }
}

// The touch verb plays a whole gesture at once, while the finger verbs leave it open so that other
// actions can come between. Down and move return early; whole touches, lifts and cancels share the
// ending at the bottom.
void HostLifePlayer::Touch(const HostAction& action) {
  const std::string& verb = action.Verb();
  const auto down = [&] {
    // A host never has two gestures at once: fingers still down lift first.
    LiftFingers();
    // A pair that tilts turns too, as a host's user's hand does.
    if (action.Word("pair") == "tilt") {
      // Set after LiftFingers, which puts the mode back to plain zoom, and before the first finger
      // event, which is already judged by it.
      m_model.multiTouch = IKxMapEngine::eMultiTouchMode(
          IKxMapEngine::eMultiTouchMode_Zoom | IKxMapEngine::eMultiTouchMode_Rotate | IKxMapEngine::eMultiTouchMode_Tilt);
      m_host.Engine().SetMultiTouchMode(m_host.View(), m_model.multiTouch);
    }
    m_touch = std::make_unique<HostLifeTouch>(TouchSink(), Width(), Height(), m_frame);
    // Stamped before Down, which is handed the frame function, so that frames played inside the
    // gesture find it under way. The lift clears touchingSince, but gestureBegunAt stays.
    m_model.touchingSince = m_model.gestureBegunAt = m_model.clock;
    m_touch->Down(action, m_model.clock);
  };
  if (verb == "touch") {
    down();
    m_touch->Move(action);
    m_touch->Lift(action.Word("lift") == "hold");
  } else if (verb == "finger-down") {
    down();
    return;
  } else if (verb == "finger-move") {
    // A move or lift without a gesture under way plays as nothing.
    if (m_touch) m_touch->Move(action);
    return;
  } else if (verb == "finger-up") {
    if (!m_touch) return;
    m_touch->Lift(action.Word("lift") == "hold");
  } else if (verb == "finger-cancel") {
    if (!m_touch) return;
    // With no camera call under the fingers, they leave the camera where
    // it stands.
    if (!(m_model.cameraCall && m_model.touchingSince && m_model.cameraCall->at >= *m_model.touchingSince))
      m_model.takenBackAt = m_model.clock;
    // One fault lifts the fingers with a fling in place of the cancel, the other sends the engine
    // nothing at all. The model has noted the cancel by now in either case.
    if (m_model.faults.takeBackFlings) {
      m_touch->Lift(false);
    } else if (!m_model.faults.takeBackNotSent) {
      m_touch->TakeBack(m_model.clock);
    }
  }
  // The touch goes after its last event, and the multi-touch mode is put back last of all.
  m_touch.reset();
  m_model.touchingSince.reset();
  m_model.liftedAt = m_model.clock;
  GestureEnded();
}

}  // namespace Test
}  // namespace Kx
