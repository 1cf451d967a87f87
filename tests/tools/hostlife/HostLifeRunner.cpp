#include "HostLifeRunner.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

#include "GenericProxy/KxGenericProxyFactoryTSI.h"
#include "HostLifeFling.h"
#include "HostLifeFresh.h"
#include "HostLifeRuleList.h"
#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "TownScene.h"
#include "foundation/Math/GlobalGrid.h"
#include "support/TempDir.h"
#include "support/TimeLimit.h"
#include "support/TownFolder.h"
#include "tileserver/TileServer.h"

namespace Kx {
namespace Test {

namespace {

// What changed between two pictures of consecutive frames, briefly.
std::string Change(const HostLifePicture& now, const HostLifePicture& before) {
  const std::string objects = HostLifeDrawn::Differences(now.objects, before.objects, 0);
  if (!objects.empty()) return objects;
  size_t pixels = 0;
  for (size_t i = 0; i + 3 < now.pixels.pixels.size() && i + 3 < before.pixels.pixels.size(); i += 4) {
    pixels += std::equal(&now.pixels.pixels[i], &now.pixels.pixels[i] + 4, &before.pixels.pixels[i]) ? 0 : 1;
  }
  return std::to_string(pixels) + " pixels";
}

}  // namespace

bool HostLifeRunner::Stopped() const {
  if (m_settings.stopAt.empty() || !m_rules) return false;
  for (const auto& failure : m_rules->Failures())
    if (failure.rule == m_settings.stopAt) return true;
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
  model.cameraCall.reset();
  return true;
}

void HostLifeRunner::Frame(float dt) {
  if (!m_host) return;
  m_watch->Begin();
  m_player->Step(dt);
  m_host->Frame(dt);
  const HostLifeFrameWatch::Times times = m_watch->End();
  ++m_model.frame;
  m_model.clock += dt;
  m_rules->AfterFrame(dt, times, *m_watch);
  // A pin taken away is watched for 20 s of frames at 1/30 s.
  if (m_model.frame > 600) m_model.ForgetGoneBefore(m_model.frame - 600);
}

std::vector<const IKxMapEngine::View*> HostLifeRunner::Views(const Tools::SceneHost& host, const HostLifeModel& model) {
  std::vector<const IKxMapEngine::View*> views{host.View()};
  if (model.overview) views.push_back(model.overview);
  return views;
}

bool HostLifeRunner::UntilComplete(Tools::SceneHost& host, const HostLifeModel& model,
                                   const std::function<void()>& frame, const std::string& after,
                                   HostLifePicture* last) {
  // The frames stand for 30 s of a host's time; what waits on the
  // network (a transfer the server left hanging) is given as much of the
  // clock's.
  const auto start = std::chrono::steady_clock::now();
  const auto clock = start + std::chrono::seconds(kCompleteFrames / 30);
  HostLifePicture before = HostLifePicture::Read(host, Views(host, model));
  // The host seconds of the settling: now, and when the picture last
  // changed or a view last awaited data. Data counts until the view has
  // built it: a busy machine's workers may build what came, and read the
  // textures its tiles ask for, long after it came, and complete rightly
  // waits for them (the completeness's own account of the frame).
  double now = 0.0, quiet = 0.0;
  std::optional<double> believed;
  std::string change = "none";
  for (unsigned frames = 0;; ++frames) {
    bool complete = true;
    std::string waiting;
    for (const IKxMapEngine::View* view : Views(host, model)) {
      IKxMapEngine::EngineState state;
      const bool done = host.Engine().GetViewState(view, state) && state.m_sceneComplete;
      if (!done) waiting += view == host.View() ? " the main view" : " the overview";
      complete = complete && done;
    }
    // A host that believes complete late (the complete-soon fault).
    if (complete && frames > 0 && !believed) believed = now + model.faults.completeLate;
    if (complete && frames > 0 && now >= *believed) {
      if (now - quiet > 1.0 + 1.5 * kDt) {
        std::ostringstream text;
        text << "complete " << now - quiet << " s after the picture last changed (" << change
             << ") and a view last awaited data or its building, " << after;
        Fail("complete-soon", text.str());
      }
      if (last) *last = std::move(before);
      return true;
    }
    if (frames >= kCompleteFrames && std::chrono::steady_clock::now() >= clock) {
      IKxMapEngine::EngineState state;
      host.Engine().GetViewState(host.View(), state);
      Fail("complete", "not complete" + waiting + ", " + std::to_string(frames) + " frames after " + after +
                           ": the main view waits for " + host.Missing() + " (the camera " +
                           HostLifeFresh::Text(state) + ")");
      return false;
    }
    frame();
    now += kDt;
    for (const IKxMapEngine::View* view : Views(host, model)) {
      IKxMapEngine::EngineState state;
      if (host.Engine().GetViewState(view, state) && (state.m_awaitedTiles > 0 || state.m_failedTiles > 0))
        quiet = now;
      const std::shared_ptr<KxMapCanvas> canvas = host.Canvas(view);
      if (canvas && !canvas->Completeness().LastFrame().workDone) quiet = now;
    }
    HostLifePicture picture = HostLifePicture::Read(host, Views(host, model));
    if (!picture.Same(before)) {
      quiet = now;
      change = Change(picture, before);
      if (!complete) change += " in frame " + std::to_string(frames + 1) + " of the settling";
    }
    before = std::move(picture);
  }
}

bool HostLifeRunner::Agrees(const HostLifePicture& picture, const HostLifePicture& expected, const std::string& rule,
                            const std::string& what) {
  const std::string differences = HostLifePicture::Differences(
      picture, expected, m_settings.out + "/hostlife-" + m_sequence.world.Word("seed", "file") + "-" + rule);
  if (differences.empty()) return true;
  Fail(rule, what + ": " + differences);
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
  m_rules = std::make_unique<HostLifeRules>(*m_host, m_model, m_settings.frameWall);
  m_watch = std::make_unique<HostLifeFrameWatch>();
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
  const HostLifeRuleList::Rule* stopAt = HostLifeRuleList::Find(m_settings.stopAt);
  const bool endRule = stopAt && stopAt->when == HostLifeRuleList::When::kAtTheEnd;
  if (!m_settings.end || (!m_settings.stopAt.empty() && !endRule)) return;
  m_model.playing = "the end";
  End(town);
}

// The host stops what moves, the network is back, and the end's rules are
// checked.
void HostLifeRunner::End(const Tools::TownManifest& town) {
  m_player->LiftFingers();
  for (HostLifeModel::Pin& pin : m_model.pins) pin.moveFrames = 0;
  m_player->Stop();
  std::string error;
  if (m_model.outage != "back") {
    HostAction back("server");
    back.Set("state", "back");
    m_player->Play(back, error);
  }
  const auto frame = [this] { Frame(kDt); };
  // The camera's last judgements are made before the end moves it itself,
  // and a car that stopped has reported itself standing.
  while (m_model.clock < m_rules->JudgedBy() || m_model.standingFixes > 0) Frame(kDt);
  HostLifePicture complete;
  if (!UntilComplete(*m_host, m_model, frame, "the last action", &complete) || Stopped()) return;
  // What a fresh engine is given: the host's state and camera at complete,
  // before the checks below change them.
  const HostLifeModel final = m_model;
  const HostLifeFresh::Camera camera = HostLifeFresh::CameraOf(*m_host);
  AfterComplete(complete);
  Keeps(frame);
  HostLifeFling(*m_host, *m_player, m_model, [this](float dt) { Frame(dt); }).Check(m_sequence.world, *m_rules);
  m_player.reset();
  m_host.reset();
  HostLifeFresh(*this, town).Check(final, camera, complete);
}

void HostLifeRunner::AfterComplete(const HostLifePicture& complete) {
  const size_t asked = m_host->Server()->Requests().size();
  for (int i = 0; i < 200; ++i) {
    // The faults of a host that changes the picture behind its own back.
    if (i == 10 && m_model.faults.fetchAfterComplete)
      m_host->Engine().EnableRasterType(m_host->View(), IKxMapEngine::eRasterEnable_Aerial);
    if (i == 100 && m_model.faults.changeAfterComplete && !m_model.pins.empty())
      m_host->Engine().HideAnnotation(m_model.pins.back().handle);
    Frame(kDt);
  }
  const HostLifePicture later = HostLifePicture::Read(*m_host, Views(*m_host, m_model));
  Agrees(later, complete, "complete-final", "200 frames after complete");
  const std::vector<Tools::RecordedRequest> requests = m_host->Server()->Requests();
  if (requests.size() <= asked || later.Same(complete)) return;
  std::ostringstream text;
  text << requests.size() - asked << " requests reached the server in the 200 frames after complete (";
  for (size_t i = asked; i < requests.size() && i < asked + 3; ++i) text << (i > asked ? ", " : "") << requests[i].target;
  text << (requests.size() > asked + 3 ? ", ..." : "") << ") and the picture changed: "
       << Change(later, complete);
  Fail("complete-requests", text.str());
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
    const HostLifePicture before = HostLifePicture::Read(*m_host, Views(*m_host, m_model));
    change();
    HostLifePicture after;
    if (UntilComplete(*m_host, m_model, frame, what, &after)) Agrees(after, before, rule, what);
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

bool HostLifeRunner::Result::Failed(const std::string& rule) const {
  for (const auto& failure : failures)
    if (failure.rule == rule) return true;
  return false;
}

HostLifeRunner::HostLifeRunner(const HostLifeSequence& sequence, const Settings& settings)
    : m_sequence(sequence), m_settings(settings) {
  m_model.faults = settings.faults;
}

HostLifeRunner::~HostLifeRunner() = default;

HostLifeRunner::Result HostLifeRunner::Run(const HostLifeSequence& sequence, const Settings& settings) {
  HostLifeRunner run(sequence, settings);
  run.Play();
  Result result;
  if (run.m_rules) {
    result.failures = run.m_rules->Failures();
    result.text = run.m_rules->Text();
    result.longestFrameCpu = run.m_rules->LongestFrameCpu();
    result.longestFrameWall = run.m_rules->LongestFrameWall();
    result.longestFrameWaits = run.m_rules->LongestFrameWaits();
    result.frameWalls = run.m_rules->FrameWalls();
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
