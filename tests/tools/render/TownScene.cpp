/*
 * Builds the town's render options, opens a scene host on them and runs frames until its views
 * report complete. The openers differ in how far they go: some load the scene, others return right
 * after opening so that the caller can still change the setup. Failures come back as assertion
 * results carrying the reason.
 */
#include "TownScene.h"

#include <chrono>
#include <functional>

#include "support/ProjectFolders.h"
#include "support/TimeLimit.h"
#include "support/TownFolder.h"
#include "support/TownManifest.h"

namespace Kx {
namespace Test {

Tools::RenderOptions TownOptions(const std::string& viewJson) {
  Tools::RenderOptions options;
  options.resources = Kx::Test::SourceFolder() + "/resources";
  options.viewJson = viewJson;
  options.town = true;
  options.loadLimit = TimeLimit(std::chrono::seconds(30));
  return options;
}

::testing::AssertionResult OpenTown(Tools::SceneHost& host, const Tools::RenderOptions& options) {
  std::string error;
  if (!host.Open(options, error)) return ::testing::AssertionFailure() << "the scene did not open: " << error;
  if (!host.LoadUntilComplete(options.loadLimit))
    return ::testing::AssertionFailure() << "the town did not load within " << options.loadLimit.count() << " s";
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult OpenAtTownCentre(Tools::SceneHost& host, const Tools::RenderOptions& options) {
  Tools::TownManifest town;
  std::string error;
  // The manifest is read first, so a failure to load it returns before the host is opened.
  if (!Tools::LoadTownManifest(Tools::TownFolder(), &town, &error)) return ::testing::AssertionFailure() << error;
  if (!host.Open(options, error)) return ::testing::AssertionFailure() << "the scene did not open: " << error;
  // Set before LookAt, so that the move to the centre already has no transition time when it
  // starts.
  host.Engine().SetTransitionTime(host.View(), 0);
  host.Engine().LookAt(host.View(), town.centre.lat, town.centre.lon, 0);
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult OpenSmallTown(Tools::SceneHost& host, const std::string& viewJson, bool hostObjects) {
  Tools::RenderOptions options = TownOptions(viewJson);
  options.hostObjects = hostObjects;
  options.width = 320;
  options.height = 240;
  std::string error;
  if (!host.Open(options, error)) return ::testing::AssertionFailure() << error;
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult FrameUntilComplete(Tools::SceneHost& host) {
  unsigned frames = 0;
  // SettleUntil takes a point in time, not a duration like the load limit; the frame count goes
  // into the failure message.
  if (host.SettleUntil(std::chrono::steady_clock::now() + TimeLimit(std::chrono::seconds(60)), frames))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "not complete after " << frames << " frames: " << host.Missing();
}

bool ViewComplete(Tools::SceneHost& host, const IKxMapEngine::View* view) {
  IKxMapEngine::EngineState state;
  // A view whose state cannot be fetched counts as incomplete, so the waiting loop keeps going
  // until its deadline.
  return host.Engine().GetViewState(view, state) && state.m_sceneComplete;
}

::testing::AssertionResult FramesUntilComplete(Tools::SceneHost& host,
                                               const std::vector<const IKxMapEngine::View*>& views,
                                               unsigned& frames, const std::function<void()>& eachFrame) {
  const auto deadline = std::chrono::steady_clock::now() + TimeLimit(std::chrono::seconds(60));
  frames = 0;
  // The deadline is checked between frames, so a slow frame can run past it.
  while (std::chrono::steady_clock::now() < deadline) {
    host.Frame();
    ++frames;
    if (eachFrame) eachFrame();
    bool all = true;
    // Once one view is incomplete, the rest are not asked this round. An empty list succeeds after
    // a single frame.
    for (const IKxMapEngine::View* view : views) all = all && ViewComplete(host, view);
    if (all) return ::testing::AssertionSuccess();
  }
  std::string incomplete;
  for (size_t i = 0; i < views.size(); ++i) {
    // The views are asked again here and named by their position in the list: for
    // OpenMainAndOverview, view 0 is the host's own and view 1 the overview.
    if (!ViewComplete(host, views[i])) incomplete += " view " + std::to_string(i);
  }
  return ::testing::AssertionFailure() << "not complete after " << frames << " frames:" << incomplete;
}

::testing::AssertionResult LoadUntilComplete(Tools::SceneHost& host,
                                             const std::vector<const IKxMapEngine::View*>& views) {
  unsigned frames = 0;
  return FramesUntilComplete(host, views, frames);
}

::testing::AssertionResult OpenStill(Tools::SceneHost& host, const Tools::RenderOptions& options) {
  static const std::string kStillTraffic = R"({"traffic": {
    "CONGESTED": {"pulse_duration": 0.0, "offset_per_second": 0.0},
    "CLOSED": {"pulse_duration": 0.0, "offset_per_second": 0.0}}})";
  std::string error;
  if (!host.Open(options, error)) return ::testing::AssertionFailure() << "the scene did not open: " << error;
  // Merged after Open because it goes into the opened host's configuration, and before this
  // function returns to callers that run frames.
  if (!host.Engine().AddConfig(host.Conf(), std::vector<char>(kStillTraffic.begin(), kStillTraffic.end())))
    return ::testing::AssertionFailure() << "the still traffic was not merged";
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult OpenMainAndOverview(Tools::SceneHost& host, const Tools::RenderOptions& options,
                                               float overviewZoom, const IKxMapEngine::View*& overview,
                                               Tools::SceneHost::FrameCalls calls) {
  const ::testing::AssertionResult opened = OpenStill(host, options);
  if (!opened) return opened;
  IKxMapEngine& engine = host.Engine();
  // With an odd width the overview gets the spare pixel: 401 splits into 200 and 201.
  const unsigned half = options.width / 2;
  engine.ResizeView(host.View(), 0, 0, half, options.height);
  // The caller's pointer is set as soon as the view is made, so it holds the view even when
  // loading fails later; if OpenStill fails, it is left untouched.
  overview = engine.CreateView(host.Conf(), overviewZoom, half, 0, options.width - half, options.height,
                               options.dotsPerInch, 1);
  if (!overview) return ::testing::AssertionFailure() << "no overview";
  engine.SetRenderingMode(overview, IKxMapEngine::eRenderingMode_2DNorthUp);
  // Set before loading, so that the frames LoadUntilComplete runs use these calls for both of the
  // views it waits on.
  host.UseFrameCalls(calls, {host.View(), overview});
  return LoadUntilComplete(host, {host.View(), overview});
}

}  // namespace Test
}  // namespace Kx
