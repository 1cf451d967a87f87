#include "HostLifeRunner.h"

#include <time.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

#include "GenericProxy/KxGenericProxyFactoryTSI.h"
#include "HostLifeFling.h"
#include "HostLifePlayer.h"
#include "HostLifeTouch.h"
#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "TownScene.h"
#include "foundation/Math/GlobalGrid.h"
#include "foundation/Math/Wrap.h"
#include "support/ImageCompare.h"
#include "support/TempDir.h"
#include "support/TimeLimit.h"
#include "support/TownFolder.h"
#include "tileserver/TileServer.h"

namespace Kx {
namespace Test {

namespace {

using Tools::RgbaImage;
constexpr float kDt = 1.0f / 30;

double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

std::string Text(const IKxMapEngine::EngineState& s) {
  std::ostringstream text;
  text.precision(9);
  text << s.m_latitude << ", " << s.m_longitude << ", " << s.m_height << " m, heading " << s.m_heading << ", tilt "
       << s.m_declination << ", zoom " << s.m_zoom;
  return text.str();
}

// The interaction modes in which two fingers move the map.
bool TakesPairs(IKxMapEngine::eInteractionMode mode) {
  return mode != IKxMapEngine::eInteractionMode_None && mode != IKxMapEngine::eInteractionMode_FollowVehicle;
}

}  // namespace

bool HostLifeRunner::Stopped() const {
  if (m_stopAt.empty() || !m_rules) return false;
  for (const auto& failure : m_rules->Failures())
    if (failure.rule == m_stopAt) return true;
  return false;
}

void HostLifeRunner::Fail(const std::string& rule, const std::string& text) {
  if (m_rules) {
    m_rules->Fail(rule, text);
  } else {
    m_failures.push_back(HostLifeRules::Failure{rule, m_model.frame, text, 1});
  }
}

Tools::RenderOptions HostLifeRunner::Options() {
  Tools::RenderOptions options = TownOptions(m_folder.WriteFile("view.json", ViewDocument(m_sequence.world)));
  options.hostObjects = false;
  options.width = unsigned(m_sequence.world.Int("width", 320));
  options.height = unsigned(m_sequence.world.Int("height", 240));
  options.loadLimit = TimeLimit(std::chrono::seconds(120));
  return options;
}

// The town's traffic without its tile cut short: the town keeps one so
// that tests see a tile the engine refuses, and a view that shows it is
// never complete. Links to the town's files in a folder of the run.
bool HostLifeRunner::SoundTraffic(const Tools::TownManifest& town, std::string& error) {
  if (!m_soundTraffic.empty()) return true;
  const std::filesystem::path folder = m_folder.Path() + "/traffic";
  const std::filesystem::path from = std::filesystem::absolute(Tools::TownFolder() + "/" + town.trafficFolder);
  std::set<std::filesystem::path> cut;
  for (const Tools::TownTile& tile : town.tiles)
    if (tile.trafficCut) cut.insert(std::filesystem::absolute(Tools::TownFolder() + "/" + tile.trafficPath));
  std::error_code failed;
  for (auto it = std::filesystem::recursive_directory_iterator(from, failed);
       !failed && it != std::filesystem::recursive_directory_iterator(); it.increment(failed)) {
    const std::filesystem::path to = folder / std::filesystem::relative(it->path(), from);
    if (it->is_directory()) {
      std::filesystem::create_directories(to, failed);
    } else if (!cut.count(it->path())) {
      std::filesystem::create_symlink(it->path(), to, failed);
    }
  }
  if (failed) {
    error = "the town's traffic was not linked: " + failed.message();
    return false;
  }
  m_soundTraffic = folder.string();
  return true;
}

// Opens a scene on the world, as the host starts: the raster mode, 2-D or
// 3-D, and the overview when the world has two views.
bool HostLifeRunner::Open(Tools::SceneHost& host, HostLifeModel& model, HostLifePlayer& player, const HostAction& world,
                          const Tools::TownManifest& town) {
  std::string error;
  if (!host.Open(Options(), error) || !SoundTraffic(town, error)) {
    Fail("open", error);
    return false;
  }
  host.Server()->ServeQueryFolder("/sound-traffic", m_soundTraffic, {"z", "y", "x"});
  host.Sources()->SetTrafficURLProperties(host.Server()->Url("/sound-traffic?"), "");
  HostAction raster("raster");
  raster.Set("mode", world.Word("raster", "none"));
  HostAction render("render");
  render.Set("mode", world.Int("dims", 3) == 2 ? "2d-north" : "3d");
  for (const HostAction& action : {raster, render}) {
    if (!player.Play(action, error)) Fail("sequence", error);
  }
  if (world.Int("views", 1) > 1) player.Play(HostAction("view-add"), error);
  model.cameraCallAt = -1.0;
  return true;
}

void HostLifeRunner::Frame(float dt) {
  if (!m_host) return;
  m_player->Step(dt);
  const double before = ThreadCpuSeconds();
  m_host->Frame(dt);
  const double cpu = ThreadCpuSeconds() - before;
  ++m_model.frame;
  m_model.clock += dt;
  m_rules->AfterFrame(dt, cpu);
  // A pin taken away is watched for 20 s of frames at 1/30 s.
  if (m_model.frame > 600) m_model.ForgetGoneBefore(m_model.frame - 600);
}

std::vector<const IKxMapEngine::View*> HostLifeRunner::Views(const Tools::SceneHost& host, const HostLifeModel& model) {
  std::vector<const IKxMapEngine::View*> views{host.View()};
  if (model.overview) views.push_back(model.overview);
  return views;
}

// Frames of 1/30 s until every view is complete: at most kCompleteFrames,
// more only while tiles are on their way, until the time limit.
bool HostLifeRunner::UntilComplete(Tools::SceneHost& host, const HostLifeModel& model,
                                   const std::function<void()>& frame, const std::string& after) {
  // The frames stand for 30 s of a host's time; what waits on the
  // network (a transfer the server left hanging) is given as much of the
  // clock's.
  const auto start = std::chrono::steady_clock::now();
  const auto clock = start + std::chrono::seconds(kCompleteFrames / 30);
  for (unsigned frames = 0;; ++frames) {
    bool complete = true;
    for (const IKxMapEngine::View* view : Views(host, model)) {
      IKxMapEngine::EngineState state;
      complete = complete && host.Engine().GetViewState(view, state) && state.m_sceneComplete;
    }
    if (complete && frames > 0) return true;
    if (frames >= kCompleteFrames && std::chrono::steady_clock::now() >= clock) {
      IKxMapEngine::EngineState state;
      host.Engine().GetViewState(host.View(), state);
      Fail("complete", "not complete " + std::to_string(frames) + " frames after " + after + ": " + host.Missing() +
                           " (the camera " + Text(state) + ")");
      return false;
    }
    frame();
  }
}

// Whether the picture agrees with the one expected; when not, the rule
// fails and both are written out.
bool HostLifeRunner::Agrees(const RgbaImage& image, const RgbaImage& expected, const std::string& rule,
                            const std::string& what) {
  const size_t differing = DifferingPixels(image, expected, 8);
  if (double(differing) <= 0.005 * double(expected.width) * expected.height) return true;
  const std::filesystem::path folder = TestOutputFolder();
  std::filesystem::create_directories(folder);
  const std::string stem = (folder / ("hostlife-" + m_sequence.world.Word("seed", "file") + "-" + rule)).string();
  Tools::WriteRgbaPng(stem + ".actual.png", image);
  Tools::WriteRgbaPng(stem + ".expected.png", expected);
  Fail(rule, what + ": " + std::to_string(differing) + " of " + std::to_string(expected.width * expected.height) +
                 " pixels differ (" + stem + ".actual.png, .expected.png)");
  return false;
}

void HostLifeRunner::Play() {
  Tools::TownManifest town;
  std::string error;
  if (!Tools::LoadTownManifest(Tools::TownFolder(), &town, &error)) {
    Fail("open", error);
    return;
  }
  m_host = std::make_unique<Tools::SceneHost>();
  m_rules = std::make_unique<HostLifeRules>(*m_host, m_model);
  m_player = std::make_unique<HostLifePlayer>(*m_host, m_model, town, [this](float dt) { Frame(dt); });
  if (!Open(*m_host, m_model, *m_player, m_sequence.world, town)) return;
  for (size_t i = 0; i < m_sequence.actions.size(); ++i) {
    const HostAction& action = m_sequence.actions[i];
    m_model.playing = "action " + std::to_string(i + 1) + " \"" + action.Text() + "\"";
    if (!m_player->Play(action, error)) Fail("sequence", error + " in \"" + action.Text() + "\"");
    if (action.Verb() == "context") m_rules->NewContext();
    if (Stopped()) return;
  }
  // A run after a rule of the frames ends with the actions.
  const std::set<std::string> endRules = {"complete",    "complete-final", "merge-twice-keeps", "reload-keeps",
                                          "pause-keeps", "context-keeps",  "fling-agrees",      "fresh"};
  if (!m_stopAt.empty() && !endRules.count(m_stopAt)) return;
  m_model.playing = "the end";
  End(town);
}

// The host stops what moves, the network is back, and the end's rules are
// checked.
void HostLifeRunner::End(const Tools::TownManifest& town) {
  for (HostLifeModel::Pin& pin : m_model.pins) pin.moveFrames = 0;
  m_model.drive.reset();
  std::string error;
  if (m_model.outage != "back") {
    HostAction back("server");
    back.Set("state", "back");
    m_player->Play(back, error);
  }
  const auto frame = [this] { Frame(kDt); };
  if (!UntilComplete(*m_host, m_model, frame, "the last action") || Stopped()) return;
  const RgbaImage complete = m_host->Read();
  for (int i = 0; i < 200; ++i) Frame(kDt);
  Agrees(m_host->Read(), complete, "complete-final", "200 frames after complete");

  // The camera a fresh engine is given, as this one stands.
  Camera camera;
  const Kx::math::Point3<double> at = m_host->Canvas()->CameraManager()->GetLookAtPoint();
  camera.lat = Kx::math::globalToLat(at);
  camera.lon = Kx::math::globalToLon(at);
  IKxMapEngine::EngineState state;
  m_host->Engine().GetViewState(m_host->View(), state);
  camera.heading = state.m_heading;
  camera.zoom = state.m_zoom;
  camera.state = state;

  // What a fresh engine is given: the host's state at complete, before the
  // checks below change it.
  const HostLifeModel final = m_model;
  Keeps(frame);
  HostLifeFling(*m_host, *m_player, m_model, [this](float dt) { Frame(dt); }).Check(m_sequence.world, *m_rules);
  m_player.reset();
  m_host.reset();
  Fresh(town, final, camera, complete);
}

// What must leave the picture at complete as it was: each compared with
// the picture before it.
void HostLifeRunner::Keeps(const std::function<void()>& frame) {
  std::string error;
  // A document merged twice: the second merge changes nothing.
  HostAction merge("merge");
  merge.Set("doc", m_model.documents.empty() ? "water" : m_model.documents.back());
  if (m_model.documents.empty()) {
    m_player->Play(merge, error);
    if (!UntilComplete(*m_host, m_model, frame, "a document merged")) return;
  }
  const auto keeps = [&](const std::string& rule, const std::string& what, const std::function<void()>& change) {
    const RgbaImage before = m_host->Read();
    change();
    if (UntilComplete(*m_host, m_model, frame, what)) Agrees(m_host->Read(), before, rule, what);
  };
  keeps("merge-twice-keeps", "the document \"" + merge.Word("doc") + "\" merged again",
        [&] { m_player->Play(merge, error); });
  if (!m_model.routes.empty()) {
    keeps("reload-keeps", "a reload of the unchanged routes",
          [&] { m_host->Engine().Notify(m_host->View(), IKxMapEngine::eEvent_ReloadRoutes); });
  }
  keeps("pause-keeps", "a pause of 5 s", [&] { Frame(5.0f); });
  keeps("context-keeps", "the GL context lost and replaced", [&] {
    m_player->Play(HostAction("context"), error);
    m_rules->NewContext();
  });
}

// A fresh engine given the final state draws the picture at complete.
void HostLifeRunner::Fresh(const Tools::TownManifest& town, const HostLifeModel& given, const Camera& camera,
                           const RgbaImage& expected) {
  Tools::SceneHost host;
  HostLifeModel model;
  HostLifePlayer player(host, model, town, [&host](float dt) { host.Frame(dt); });
  // Started as the driven engine ended: its raster mode and views.
  HostAction world = m_sequence.world;
  world.Set("raster", HostLifePlayer::RasterName(given.raster)).Set("views", given.overview ? 2 : 1);
  if (!Open(host, model, player, world, town)) return;
  IKxMapEngine& engine = host.Engine();
  const IKxMapEngine::View* view = host.View();
  std::string error;
  for (const std::string& document : given.documents) {
    HostAction merge("merge");
    merge.Set("doc", document);
    player.Play(merge, error);
  }
  engine.SetRenderingMode(view, given.rendering);
  if (given.tilt) engine.SetDouble(view, IKxMapEngine::eParameterDouble_Declination3D, *given.tilt);
  for (const HostLifeModel::Route& route : given.routes) player.CommitRoute(route);
  if (given.highlight) engine.HighlightRoute(view, given.highlight->first, given.highlight->second);
  for (const auto& ahead : given.ahead) {
    for (const HostLifeModel::Route& route : given.routes) {
      if (route.name != ahead.first) continue;
      unsigned segment = 0, point = 0;
      HostLifePlayer::RoutePlace(route, ahead.second, segment, point);
      engine.SetRoutePositionAheadOfVehicle(route.name, segment, 0, point);
    }
  }
  if (given.vehicle) player.Fix(*given.vehicle);
  for (HostLifeModel::Pin pin : given.pins) {
    // Made afresh, a pin starts shown and enabled: what the host changed
    // since is read from the given state.
    const bool hidden = pin.hidden, disabled = pin.disabled;
    if (!player.MakePin(pin)) continue;
    if (hidden) engine.HideAnnotation(pin.handle);
    if (disabled) engine.DisableAnnotation(pin.handle);
  }
  // The camera where the driven one stands, then its mode: following, the
  // vehicle takes the camera's place and the heading stays.
  engine.SetTransitionTime(view, 0.0f);
  engine.LookAt(view, camera.lat, camera.lon, camera.heading);
  engine.SetZoomLevel(view, camera.zoom);
  engine.SetInteractionMode(view, given.interaction);
  const auto frame = [&host] { host.Frame(kDt); };
  if (!UntilComplete(host, model, frame, "a fresh engine was given the final state")) return;
  IKxMapEngine::EngineState fresh;
  engine.GetViewState(view, fresh);
  // A rendering mode that steers the heading steers the look-at's too; the
  // driven one's fingers left it where it is, and so do the fresh one's.
  const double turn = Kx::math::wrapDeg(double(camera.heading) - fresh.m_heading);
  if (std::fabs(turn) > 0.01 && TakesPairs(given.interaction)) {
    HostLifeTouch::Turn(engine, view, turn, model.clock, player.Width(), player.Height(),
                        [&host](float dt) { host.Frame(dt); });
    if (!UntilComplete(host, model, frame, "a fresh engine turned by two fingers")) return;
    engine.GetViewState(view, fresh);
  }
  std::ostringstream cameras;
  cameras << "a fresh engine given the final state (the camera " << Text(camera.state) << ", the fresh one's "
          << Text(fresh) << ")";
  Agrees(host.Read(), expected, "fresh", cameras.str());
}

bool HostLifeRunner::Result::Failed(const std::string& rule) const {
  for (const auto& failure : failures)
    if (failure.rule == rule) return true;
  return false;
}

HostLifeRunner::HostLifeRunner(const HostLifeSequence& sequence, const std::string& stopAt)
    : m_sequence(sequence), m_stopAt(stopAt) {}

HostLifeRunner::~HostLifeRunner() = default;

HostLifeRunner::Result HostLifeRunner::Run(const HostLifeSequence& sequence, const std::string& stopAt) {
  HostLifeRunner run(sequence, stopAt);
  run.Play();
  Result result;
  if (run.m_rules) {
    result.failures = run.m_rules->Failures();
    result.text = run.m_rules->Text();
    result.longestFrameCpu = run.m_rules->LongestFrameCpu();
  }
  for (const auto& failure : run.m_failures) {
    result.failures.push_back(failure);
    result.text += failure.rule + ": " + failure.text + "\n";
  }
  result.frames = run.m_model.frame;
  return result;
}

std::string HostLifeRunner::ViewDocument(const HostAction& world) {
  // The host's pins meet only one another and the group icons; the group
  // icons meet only one another and the pins.
  const char* const others =
      R"(["billboard", "landmark", "poi_annotations", "point_labels", "shields", "street_labels",)"
      R"( "traffic_annotation", "vehicle"])";
  std::ostringstream json;
  json << R"({"view": {"default_zoom": )" << world.Number("zoom", 0.0)
       << R"(, "defaults": {"show_sky": false, "show_2d_annotations": true, "show_3d_annotations": true,)"
       << R"( "disable_vehicle_smoothing": true}},)"
       << R"( "traffic": {"CONGESTED": {"pulse_duration": 0.0, "offset_per_second": 0.0},)"
       << R"( "CLOSED": {"pulse_duration": 0.0, "offset_per_second": 0.0}},)"
       << R"( "cull": {"coexist": {"host_pins": )" << others << R"(, "traffic_annotation_group": )" << others << "}}}";
  return json.str();
}

}  // namespace Test
}  // namespace Kx
