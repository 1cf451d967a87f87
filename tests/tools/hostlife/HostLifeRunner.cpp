#include "HostLifeRunner.h"

#include <time.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>

#include "HostLifeFling.h"
#include "HostLifePlayer.h"
#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "TownScene.h"
#include "foundation/Math/GlobalGrid.h"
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

// The camera a fresh engine is given.
struct Camera {
  double lat = 0.0, lon = 0.0;
  float heading = 0.0f, zoom = 0.0f;
  IKxMapEngine::EngineState state;
};

std::string Text(const IKxMapEngine::EngineState& s) {
  std::ostringstream text;
  text.precision(9);
  text << s.m_latitude << ", " << s.m_longitude << ", " << s.m_height << " m, heading " << s.m_heading << ", tilt "
       << s.m_declination << ", zoom " << s.m_zoom;
  return text.str();
}

// One run: the scene, what the host set, the rules and the player.
class Life {
 public:
  Life(const HostLifeSequence& sequence, const std::string& stopAt) : m_sequence(sequence), m_stopAt(stopAt) {}

  HostLifeRunner::Result Run() {
    Play();
    HostLifeRunner::Result result;
    if (m_rules) {
      result.failures = m_rules->Failures();
      result.text = m_rules->Text();
    }
    for (const auto& failure : m_failures) {
      result.failures.push_back(failure);
      result.text += failure.rule + ": " + failure.text + "\n";
    }
    result.frames = m_model.frame;
    return result;
  }

 private:
  bool Stopped() const {
    if (m_stopAt.empty() || !m_rules) return false;
    for (const auto& failure : m_rules->Failures())
      if (failure.rule == m_stopAt) return true;
    return false;
  }

  void Fail(const std::string& rule, const std::string& text) {
    if (m_rules) {
      m_rules->Fail(rule, text);
    } else {
      m_failures.push_back(HostLifeRules::Failure{rule, m_model.frame, text, 1});
    }
  }

  Tools::RenderOptions Options() {
    Tools::RenderOptions options =
        TownOptions(m_folder.WriteFile("view.json", HostLifeRunner::ViewDocument(m_sequence.world)));
    options.hostObjects = false;
    options.width = unsigned(m_sequence.world.Int("width", 320));
    options.height = unsigned(m_sequence.world.Int("height", 240));
    options.loadLimit = TimeLimit(std::chrono::seconds(120));
    return options;
  }

  // Opens a scene on the world, as the host starts: the raster mode, 2-D or
  // 3-D, and the overview when the world has two views.
  bool Open(Tools::SceneHost& host, HostLifeModel& model, HostLifePlayer& player, const HostAction& world) {
    std::string error;
    if (!host.Open(Options(), error)) {
      Fail("open", error);
      return false;
    }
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

  void Frame(float dt) {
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

  std::vector<const IKxMapEngine::View*> Views(const Tools::SceneHost& host, const HostLifeModel& model) const {
    std::vector<const IKxMapEngine::View*> views{host.View()};
    if (model.overview) views.push_back(model.overview);
    return views;
  }

  // Frames of 1/30 s until every view is complete: at most kCompleteFrames,
  // more only while tiles are on their way, until the time limit.
  bool UntilComplete(Tools::SceneHost& host, const HostLifeModel& model, const std::function<void()>& frame,
                     const std::string& after) {
    // The frames stand for 30 s of a host's time; what waits on the
    // network (a transfer the server left hanging) is given as much of the
    // clock's.
    const auto start = std::chrono::steady_clock::now();
    const auto clock = start + std::chrono::seconds(HostLifeRunner::kCompleteFrames / 30);
    for (unsigned frames = 0;; ++frames) {
      bool complete = true;
      for (const IKxMapEngine::View* view : Views(host, model)) {
        IKxMapEngine::EngineState state;
        complete = complete && host.Engine().GetViewState(view, state) && state.m_sceneComplete;
      }
      if (complete && frames > 0) return true;
      if (frames >= HostLifeRunner::kCompleteFrames && std::chrono::steady_clock::now() >= clock) {
        Fail("complete", "not complete " + std::to_string(frames) + " frames after " + after + ": " +
                             host.Missing());
        return false;
      }
      frame();
    }
  }

  // Whether the picture agrees with the one expected; when not, the rule
  // fails and both are written out.
  bool Agrees(const RgbaImage& image, const RgbaImage& expected, const std::string& rule, const std::string& what) {
    const size_t differing = DifferingPixels(image, expected, 8);
    if (double(differing) <= 0.005 * double(expected.width) * expected.height) return true;
    const std::filesystem::path folder = TestOutputFolder();
    std::filesystem::create_directories(folder);
    const std::string stem =
        (folder / ("hostlife-" + m_sequence.world.Word("seed", "file") + "-" + rule)).string();
    Tools::WriteRgbaPng(stem + ".actual.png", image);
    Tools::WriteRgbaPng(stem + ".expected.png", expected);
    Fail(rule, what + ": " + std::to_string(differing) + " of " + std::to_string(expected.width * expected.height) +
                   " pixels differ (" + stem + ".actual.png, .expected.png)");
    return false;
  }

  void Play() {
    Tools::TownManifest town;
    std::string error;
    if (!Tools::LoadTownManifest(Tools::TownFolder(), &town, &error)) {
      Fail("open", error);
      return;
    }
    m_host = std::make_unique<Tools::SceneHost>();
    m_rules = std::make_unique<HostLifeRules>(*m_host, m_model);
    m_player = std::make_unique<HostLifePlayer>(*m_host, m_model, town, [this](float dt) { Frame(dt); });
    if (!Open(*m_host, m_model, *m_player, m_sequence.world)) return;
    for (size_t i = 0; i < m_sequence.actions.size(); ++i) {
      const HostAction& action = m_sequence.actions[i];
      m_model.playing = "action " + std::to_string(i + 1) + " \"" + action.Text() + "\"";
      if (!m_player->Play(action, error)) Fail("sequence", error + " in \"" + action.Text() + "\"");
      if (action.Verb() == "context") m_rules->NewContext();
      if (Stopped()) return;
    }
    m_model.playing = "the end";
    End(town);
  }

  // The host stops what moves, the network is back, and the end's rules are
  // checked.
  void End(const Tools::TownManifest& town) {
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

    Keeps(frame);
    HostLifeFling(*m_host, *m_player, m_model, [this](float dt) { Frame(dt); }).Check(m_sequence.world, *m_rules);
    m_player.reset();
    m_host.reset();
    Fresh(town, camera, complete);
  }

  // What must leave the picture at complete as it was: each compared with
  // the picture before it.
  void Keeps(const std::function<void()>& frame) {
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
  void Fresh(const Tools::TownManifest& town, const Camera& camera, const RgbaImage& expected) {
    Tools::SceneHost host;
    HostLifeModel model;
    HostLifePlayer player(host, model, town, [&host](float dt) { host.Frame(dt); });
    // Started as the driven engine ended: its raster mode and views.
    HostAction world = m_sequence.world;
    world.Set("raster", HostLifePlayer::RasterName(m_model.raster)).Set("views", m_model.overview ? 2 : 1);
    if (!Open(host, model, player, world)) return;
    IKxMapEngine& engine = host.Engine();
    const IKxMapEngine::View* view = host.View();
    std::string error;
    for (const std::string& document : m_model.documents) {
      HostAction merge("merge");
      merge.Set("doc", document);
      player.Play(merge, error);
    }
    engine.SetRenderingMode(view, m_model.rendering);
    if (m_model.tilt) engine.SetDouble(view, IKxMapEngine::eParameterDouble_Declination3D, *m_model.tilt);
    for (const HostLifeModel::Route& route : m_model.routes) player.CommitRoute(route);
    if (m_model.highlight) engine.HighlightRoute(view, m_model.highlight->first, m_model.highlight->second);
    for (const auto& ahead : m_model.ahead) {
      for (const HostLifeModel::Route& route : m_model.routes) {
        if (route.name != ahead.first) continue;
        unsigned segment = 0, point = 0;
        HostLifePlayer::RoutePlace(route, ahead.second, segment, point);
        engine.SetRoutePositionAheadOfVehicle(route.name, segment, 0, point);
      }
    }
    if (m_model.vehicle) player.Fix(*m_model.vehicle);
    for (HostLifeModel::Pin pin : m_model.pins) {
      if (!player.MakePin(pin)) continue;
      if (pin.hidden || pin.disabled) {
        if (pin.hidden) engine.HideAnnotation(pin.handle);
        if (pin.disabled) engine.DisableAnnotation(pin.handle);
      }
    }
    engine.SetInteractionMode(view, m_model.interaction);
    engine.SetTransitionTime(view, 0.0f);
    if (m_model.interaction != IKxMapEngine::eInteractionMode_FollowVehicle)
      engine.LookAt(view, camera.lat, camera.lon, camera.heading);
    engine.SetZoomLevel(view, camera.zoom);
    const auto frame = [&host] { host.Frame(kDt); };
    if (!UntilComplete(host, model, frame, "a fresh engine was given the final state")) return;
    IKxMapEngine::EngineState fresh;
    engine.GetViewState(view, fresh);
    std::ostringstream cameras;
    cameras << "a fresh engine given the final state (the camera " << Text(camera.state) << ", the fresh one's "
            << Text(fresh) << ")";
    Agrees(host.Read(), expected, "fresh", cameras.str());
  }

  const HostLifeSequence& m_sequence;
  const std::string m_stopAt;
  TempDir m_folder;
  HostLifeModel m_model;
  std::unique_ptr<Tools::SceneHost> m_host;
  std::unique_ptr<HostLifeRules> m_rules;
  std::unique_ptr<HostLifePlayer> m_player;
  std::vector<HostLifeRules::Failure> m_failures;
};

}  // namespace

bool HostLifeRunner::Result::Failed(const std::string& rule) const {
  for (const auto& failure : failures)
    if (failure.rule == rule) return true;
  return false;
}

HostLifeRunner::Result HostLifeRunner::Run(const HostLifeSequence& sequence, const std::string& stopAt) {
  return Life(sequence, stopAt).Run();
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
       << R"( "cull": {"coexist": {"host_pins": )" << others << R"(, "traffic_annotation_group": )" << others
       << "}}}";
  return json.str();
}

}  // namespace Test
}  // namespace Kx
