// Two views made from one view configuration share its tile cache, as a
// host that keeps one configuration handle makes them: a main map on the
// left half of the target and a north-up 2-D overview, farther out, on the
// right. Each loads, draws and completes as it does alone.
//
// The town's congested and closed traffic pulses in width and colour and
// scrolls its pattern, from the frame each view first draws it: two
// pictures show the same phase only when as many frames ran from that
// frame to each, which the order and times the tiles arrive in decide. The
// scenes hold that traffic still, so that the pictures compare what the
// views load and draw.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "RenderEngine/Engine/KxMapEngine.h"
#include "TerrainGround.h"
#include "TownScene.h"
#include "support/ProjectFolders.h"
#include "support/TimeLimit.h"
#include "support/ImageCompare.h"
#include "support/TempDir.h"

namespace {

using Kx::Test::Columns;
using Kx::Test::LoadUntilComplete;
using Kx::Test::OpenStill;
using Kx::Test::ViewComplete;
using Kx::Tools::RgbaImage;

const std::string kSource = Kx::Test::SourceFolder();
constexpr unsigned kWidth = 800;
constexpr unsigned kHeight = 480;
constexpr unsigned kHalf = kWidth / 2;

struct Layout {
  const char* name;
  std::string viewJson;
  float mainZoom;
  float overviewZoom;
};

// Makes the host's view the main map, on the left half.
void LayOutMain(Kx::Tools::SceneHost& host) { host.Engine().ResizeView(host.View(), 0, 0, kHalf, kHeight); }

// Makes `view` the overview, on the right half: made on the whole target
// and then moved there, in the same steps alone and beside the main map.
void LayOutOverview(Kx::Tools::SceneHost& host, const IKxMapEngine::View* view) {
  host.Engine().ResizeView(view, kHalf, 0, kHalf, kHeight);
  host.Engine().SetRenderingMode(view, IKxMapEngine::eRenderingMode_2DNorthUp);
}

Kx::Tools::RenderOptions Options(const Layout& layout, float zoom) {
  Kx::Tools::RenderOptions options = Kx::Test::TownOptions(layout.viewJson);
  options.hostObjects = false;
  options.width = kWidth;
  options.height = kHeight;
  options.zoom = zoom;
  return options;
}

// The main map's half (`overview` false) or the overview's half of the
// picture of that view alone, with the raster imagery `raster`.
::testing::AssertionResult Alone(const Layout& layout, bool overview, IKxMapEngine::eRasterEnable raster,
                                 RgbaImage& half) {
  Kx::Tools::SceneHost host;
  const ::testing::AssertionResult opened =
      OpenStill(host, Options(layout, overview ? layout.overviewZoom : layout.mainZoom));
  if (!opened) return opened;
  if (overview) {
    LayOutOverview(host, host.View());
  } else {
    LayOutMain(host);
  }
  if (raster != IKxMapEngine::eRasterEnable_None) host.Engine().EnableRasterType(host.View(), raster);
  const ::testing::AssertionResult loaded = LoadUntilComplete(host, {host.View()});
  if (!loaded) return loaded;
  half = Columns(host.Read(), overview ? kHalf : 0, kHalf);
  return ::testing::AssertionSuccess();
}

// Opens the main map with the overview beside it, made from its
// configuration, and loads both.
::testing::AssertionResult OpenBoth(Kx::Tools::SceneHost& host, const Layout& layout,
                                    const IKxMapEngine::View*& overview) {
  const ::testing::AssertionResult opened = OpenStill(host, Options(layout, layout.mainZoom));
  if (!opened) return opened;
  LayOutMain(host);
  overview = host.Engine().CreateView(host.Conf(), layout.overviewZoom, 0, 0, kWidth, kHeight, 160, 1);
  if (!overview) return ::testing::AssertionFailure() << "no overview";
  LayOutOverview(host, overview);
  return LoadUntilComplete(host, {host.View(), overview});
}

TEST(SharedConfigurationViews, EachViewDrawsAndCompletesAsAlone) {
  const Layout layouts[] = {
      {"3d-main", kSource + "/tools/render/town-view.json", 0.0f, 3.0f},
      {"2d-main", kSource + "/tools/render/town-groups-view.json", 2.5f, 3.5f},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    RgbaImage mainAlone, overviewAlone;
    ASSERT_TRUE(Alone(layout, false, IKxMapEngine::eRasterEnable_None, mainAlone));
    ASSERT_TRUE(Alone(layout, true, IKxMapEngine::eRasterEnable_None, overviewAlone));

    Kx::Tools::SceneHost host;
    const IKxMapEngine::View* overview = nullptr;
    ASSERT_TRUE(OpenBoth(host, layout, overview));
    // Settled: 100 more frames change no pixel and both stay complete.
    const RgbaImage complete = host.Read();
    for (int i = 0; i < 100; ++i) host.Frame();
    EXPECT_TRUE(ViewComplete(host, host.View()));
    EXPECT_TRUE(ViewComplete(host, overview));
    const RgbaImage both = host.Read();
    Kx::Test::ExpectImagesMatch(both, complete, std::string("shared-settled-") + layout.name, 0, 0.0);
    Kx::Test::ExpectImagesMatch(Columns(both, 0, kHalf), mainAlone, std::string("shared-main-") + layout.name, 8,
                                0.005);
    Kx::Test::ExpectImagesMatch(Columns(both, kHalf, kHalf), overviewAlone,
                                std::string("shared-overview-") + layout.name, 8, 0.005);
  }
}

// The raster imagery is the configuration's, as its show keys are: shown
// on the main map, it shows on the overview too, and each view draws what
// it draws alone with that imagery. Each view's camera rises onto the
// terrain, never under it in any frame.
TEST(SharedConfigurationViews, ImageryShownOnOneViewShowsOnEveryViewOfTheConfiguration) {
  Kx::Test::TempDir folder;
  const Layout layout{"terrain", folder.WriteFile("view.json", R"({"view": {"default_zoom": 0.0, "defaults": {
      "show_sky": false, "show_traffic_incidents": false, "disable_vehicle_smoothing": true}},
      "cull": {"culls_per_second": 100000, "adds_per_second": 100000}})"),
                      0.0f, 3.0f};
  const auto terrain = IKxMapEngine::eRasterEnable_TerrainAerial;
  RgbaImage mainAlone, overviewAlone;
  ASSERT_TRUE(Alone(layout, false, terrain, mainAlone));
  ASSERT_TRUE(Alone(layout, true, terrain, overviewAlone));

  Kx::Tools::SceneHost host;
  const IKxMapEngine::View* overview = nullptr;
  ASSERT_TRUE(OpenBoth(host, layout, overview));
  host.Engine().EnableRasterType(host.View(), terrain);
  auto& engine = dynamic_cast<KxMapEngine&>(host.Engine());
  Kx::Test::GroundWatch mainWatch(1.0, true), overviewWatch(1.0, true);
  const auto deadline = std::chrono::steady_clock::now() + Kx::Test::TimeLimit(std::chrono::seconds(60));
  while (!(ViewComplete(host, host.View()) && ViewComplete(host, overview)) &&
         std::chrono::steady_clock::now() < deadline) {
    host.Frame();
    mainWatch.Look(*engine.ViewIdToCanvas(host.View()));
    overviewWatch.Look(*engine.ViewIdToCanvas(overview));
  }
  ASSERT_TRUE(ViewComplete(host, host.View()) && ViewComplete(host, overview));
  EXPECT_TRUE(mainWatch.OnTheGround(1));
  EXPECT_TRUE(overviewWatch.OnTheGround(1));
  const RgbaImage both = host.Read();
  Kx::Test::ExpectImagesMatch(Columns(both, 0, kHalf), mainAlone, "shared-imagery-main", 8, 0.005);
  Kx::Test::ExpectImagesMatch(Columns(both, kHalf, kHalf), overviewAlone, "shared-imagery-overview", 8, 0.005);
}

// An overview added beside a main map already drawn on the terrain finds
// the configuration's tiles cached: from its first frame its camera stands
// on the ground they draw, never under it; and so does one added again
// after the first was deleted.
TEST(SharedConfigurationViews, AnOverviewAddedOverTheTerrainStandsOnItFromItsFirstFrame) {
  Kx::Test::TempDir folder;
  const Layout layout{"terrain", folder.WriteFile("view.json", R"({"view": {"default_zoom": 0.0, "defaults": {
      "show_sky": false, "show_traffic_incidents": false, "disable_vehicle_smoothing": true,
      "show_terrain_aerial": true}}, "cull": {"culls_per_second": 100000, "adds_per_second": 100000}})"),
                      0.0f, 2.0f};
  Kx::Tools::SceneHost host;
  ASSERT_TRUE(OpenStill(host, Options(layout, layout.mainZoom)));
  LayOutMain(host);
  ASSERT_TRUE(LoadUntilComplete(host, {host.View()}));
  auto& engine = dynamic_cast<KxMapEngine&>(host.Engine());
  for (const char* added : {"added", "added again"}) {
    SCOPED_TRACE(added);
    const IKxMapEngine::View* overview =
        engine.CreateView(host.Conf(), layout.overviewZoom, 0, 0, kWidth, kHeight, 160, 1);
    ASSERT_TRUE(overview);
    LayOutOverview(host, overview);
    Kx::Test::GroundWatch watch(1.0, true);
    const auto deadline = std::chrono::steady_clock::now() + Kx::Test::TimeLimit(std::chrono::seconds(60));
    while (!ViewComplete(host, overview) && std::chrono::steady_clock::now() < deadline) {
      host.Frame();
      watch.Look(*engine.ViewIdToCanvas(overview));
    }
    ASSERT_TRUE(ViewComplete(host, overview));
    EXPECT_TRUE(watch.OnTheGround(1));
    const std::optional<double> over = Kx::Test::CameraOverGround(*engine.ViewIdToCanvas(overview));
    ASSERT_TRUE(over);
    EXPECT_NEAR(*over, 0.0, 1e-3);
    engine.DeleteView(overview);
    host.Frame();
  }
}

// A reset of one view buries the tiles its configuration's views share:
// every view of the configuration draws, once complete again, what a fresh
// engine's views draw, names and icons included. A main map and an overview
// at 320 x 240.
TEST(SharedConfigurationViews, AResetOfOneViewLeavesEveryViewAsAFreshEngineDrawsIt) {
  Kx::Tools::RenderOptions options = Kx::Test::TownOptions("");
  options.hostObjects = false;
  options.width = 320;
  options.height = 240;
  Kx::Tools::SceneHost fresh;
  const IKxMapEngine::View* freshOverview = nullptr;
  ASSERT_TRUE(Kx::Test::OpenMainAndOverview(fresh, options, 3.0f, freshOverview));
  const RgbaImage expected = fresh.Read();
  for (bool onOverview : {false, true}) {
    const std::string name = onOverview ? "reset-overview" : "reset-main";
    SCOPED_TRACE(name);
    Kx::Tools::SceneHost host;
    const IKxMapEngine::View* overview = nullptr;
    ASSERT_TRUE(Kx::Test::OpenMainAndOverview(host, options, 3.0f, overview));
    ASSERT_TRUE(host.Engine().Notify(onOverview ? overview : host.View(), IKxMapEngine::eEvent_Reset));
    // As a host waits: no placement afresh, which would mend what the
    // event left behind.
    unsigned frames = 0;
    ASSERT_TRUE(Kx::Test::FramesUntilComplete(host, {host.View(), overview}, frames));
    Kx::Test::ExpectImagesMatch(host.Read(), expected, "shared-" + name, 8, 0.005);
  }
}

// Two views of one configuration straight down at zooms of one whole level,
// too far apart for either to keep names on the ground built for the other's
// zoom: the tiles they share hold one build of those names that both views
// take, so both complete and the picture then stays as it is.
TEST(SharedConfigurationViews, ViewsAtZoomsOfOneLevelShareTheNamesOnTheGround) {
  Kx::Tools::RenderOptions options = Kx::Test::TownOptions("");
  options.hostObjects = false;
  options.width = 320;
  options.height = 240;
  options.zoom = 2.2f;
  Kx::Tools::SceneHost host;
  const IKxMapEngine::View* overview = nullptr;
  ASSERT_TRUE(Kx::Test::OpenMainAndOverview(host, options, 2.8f, overview));
  host.Engine().SetRenderingMode(host.View(), IKxMapEngine::eRenderingMode_2DNorthUp);
  unsigned frames = 0;
  ASSERT_TRUE(Kx::Test::FramesUntilComplete(host, {host.View(), overview}, frames));
  const RgbaImage complete = host.Read();
  for (int i = 0; i < 200; ++i) host.Frame();
  EXPECT_TRUE(ViewComplete(host, host.View()));
  EXPECT_TRUE(ViewComplete(host, overview));
  Kx::Test::ExpectImagesMatch(host.Read(), complete, "shared-zooms-of-one-level", 0, 0.0);
}

}  // namespace
