#include "render/RenderScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>

#include <sys/wait.h>

#include "GenericProxy/KxBingTileProvider.h"
#include "GenericProxy/KxCache.h"
#include "GenericProxy/KxGenericProxyFactoryTSI.h"
#include "GenericProxy/KxGenericRasterTileProxy.h"
#include "GenericProxy/KxNavSimulator.h"
#include "RenderEngine/Builders/KxMapGroupIconBuilder.h"
#include "RenderEngine/Builders/KxMapRasterTileBuilder.h"
#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Builders/KxMapRouteEdgeBuilder.h"
#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Culling/KxMapCullObjectPresentation.h"
#include "RenderEngine/Culling/KxMapCullRenderInstructions.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Overlays/KxMapBreadcrumbTrail.h"
#include "RenderEngine/Engine/KxMapTileCache.h"
#include "RenderEngine/Overlays/KxMapScale.h"
#include "support/TownFolder.h"
#include "support/TownImagery.h"
#include "tileserver/TileServer.h"

#include "support/ImageCompare.h"
#include "support/ProjectFolders.h"
#include "support/RecordingGlesDevice.h"
#include "support/TempDir.h"
#include "support/TimeLimit.h"
#include "support/TownFolder.h"
#include "support/TownManifest.h"
#include "TownScene.h"
#include "foundation/Math/GlobalGrid.h"
#include "foundation/Math/LatLonHeight.h"

using Kx::Tools::RgbaImage;

namespace {

const std::string kSource = Kx::Test::SourceFolder();
const std::string kDemoView = kSource + "/tools/render/demo-view.json";

// Opens `host` on a device that records its GL calls, kept in `device`.
::testing::AssertionResult OpenRecording(Kx::Tools::SceneHost& host, const Kx::Tools::RenderOptions& options,
                                         std::shared_ptr<Kx::Test::RecordingGlesDevice>& device) {
  std::string error;
  if (host.Open(options, error, [&device] {
        device = std::make_shared<Kx::Test::RecordingGlesDevice>();
        return device;
      }))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << error;
}

// The ground colour of the built-in view document.
void ExpectGround(const RgbaImage& image, uint32_t x, uint32_t y) {
  const uint8_t* pixel = image.At(x, y);
  const int ground[4] = {235, 230, 220, 255};
  for (int c = 0; c < 4; ++c) EXPECT_NEAR(pixel[c], ground[c], 1) << "channel " << c << " at " << x << ", " << y;
}

// The demo view's picture once its scene is complete (the scale bar's label
// laid out in its corner), its sky held at midsummer noon.
RgbaImage DemoPicture(const std::string& viewJson) {
  Kx::Tools::RenderOptions options;
  options.resources = kSource + "/resources";
  options.viewJson = viewJson;
  Kx::Tools::SceneHost host;
  std::string error;
  EXPECT_TRUE(host.Open(options, error)) << error;
  if (!host.Canvas()) return RgbaImage();
  EXPECT_TRUE(Kx::Test::FrameUntilComplete(host));
  EXPECT_FALSE(host.Canvas()->GetMapScale()->GetLabel().empty());
  return host.Read();
}

// Whether the pixel is dark: the scale bar's foreground "#001122".
bool Dark(const RgbaImage& image, uint32_t x, uint32_t y) {
  const uint8_t* pixel = image.At(x, y);
  return pixel[0] < 60 && pixel[1] < 60 && pixel[2] < 80;
}

// The demo view looks almost level: a noon sky above the horizon, the sky
// dome's ground cap below, and the scale bar in the bottom right corner.
TEST(RenderScene, TheDemoViewMatchesItsReference) {
  const RgbaImage image = DemoPicture(kDemoView);
  ASSERT_EQ(image.width, 800u);
  ASSERT_EQ(image.height, 480u);
  const uint8_t* sky = image.At(400, 20);
  EXPECT_GT(sky[2], sky[0] + 40) << "blue above the horizon";
  ExpectGround(image, 20, 400);
  bool bar = false;
  for (uint32_t y = 440; y < 480 && !bar; ++y) bar = Dark(image, 780, y);
  EXPECT_TRUE(bar) << "the bar's right end cap";
  Kx::Test::ExpectMatchesReference(image, "demo-view.png", 2, 0.001);
}

// Zoomed straight to one zoom, away and back, the view draws the scale bar
// it drew there before, whether the zoom between kept the bar's label or
// not, and the bar is as long as the zoom's distance reads.
TEST(RenderScene, AfterZoomingAwayAndBackTheScaleBarIsTheLengthOfTheZoom) {
  const struct {
    const char* name;
    float zoom;
    float away;
  } cases[] = {{"in and back", 3.35f, 3.70f}, {"out and back", 4.05f, 3.35f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Kx::Tools::RenderOptions options;
    options.resources = kSource + "/resources";
    options.viewJson = kSource + "/tools/render/demo-view-top-down.json";
    Kx::Tools::SceneHost host;
    std::string error;
    ASSERT_TRUE(host.Open(options, error)) << error;
    IKxMapEngine& engine = host.Engine();
    engine.SetTransitionTime(host.View(), 0);
    const auto showZoom = [&](float zoom) {
      EXPECT_TRUE(engine.SetZoomLevel(host.View(), zoom));
      EXPECT_TRUE(Kx::Test::FrameUntilComplete(host));
      return host.Read();
    };
    const RgbaImage before = showZoom(c.zoom);
    showZoom(c.away);
    const RgbaImage back = showZoom(c.zoom);
    Kx::Test::ExpectImagesMatch(back, before, std::string("scale-bar-") + (c.zoom < c.away ? "in" : "out"), 0, 0.0);

    const std::shared_ptr<KxMapScale> scale = host.Canvas()->GetMapScale();
    const KxMapCamera& camera = host.Canvas()->CameraManager()->GetMasterCamera();
    const KxMapScale::Bar bar = KxMapScale::CalcBar(
        static_cast<float>(camera.GetMetersHorizontal()) * 200 / camera.GetScreenSize()[0], 200, true);
    EXPECT_EQ(scale->GetLabel(), bar.label);
    EXPECT_NEAR(scale->GetBarWidth(), bar.width, 1.0);
  }
}

// Straight down the view sees only the sky dome's ground cap.
TEST(RenderScene, TheTopDownDemoViewMatchesItsReference) {
  const RgbaImage image = DemoPicture(kSource + "/tools/render/demo-view-top-down.json");
  ASSERT_EQ(image.width, 800u);
  ExpectGround(image, 0, 0);
  ExpectGround(image, 400, 240);
  ExpectGround(image, 20, 470);
  Kx::Test::ExpectMatchesReference(image, "demo-view-top-down.png", 2, 0.001);
}

// The synthetic town from the loopback tile server, tilted, sky off: loaded
// until every tile it asks for is drawable or missing at the server (the
// view sees past the town's edge), then drawn.
TEST(RenderScene, TheTownMatchesItsReference) {
  Kx::Tools::RenderOptions options;
  options.resources = kSource + "/resources";
  options.viewJson = kSource + "/tools/render/town-view.json";
  options.town = true;
  options.frames = 3;
  options.loadLimit = Kx::Test::TimeLimit(std::chrono::seconds(30));
  RgbaImage image;
  std::string error;
  ASSERT_TRUE(Kx::Tools::RenderScene(options, image, error)) << error;
  ASSERT_EQ(image.width, 800u);
  ASSERT_EQ(image.height, 480u);
  ExpectGround(image, 0, 0);
  Kx::Test::ExpectMatchesReference(image, "town.png", 8, 0.02);
}

// The town on its terrain: heightmaps draped with imagery, the landmark
// buildings composed over it through the overlay (its view hides the 3-D
// labels and incident icons: the picture is about the ground). Where the
// camera settles over the terrain varies by a pixel or two from run to run,
// and this picture is all edges: the reference allows for that shift, and
// the meaning is checked on its own: below the horizon the terrain covers
// the ground.
TEST(RenderScene, TheTownOnItsTerrainMatchesItsReference) {
  Kx::Tools::RenderOptions options = Kx::Test::TownOptions(kSource + "/tools/render/town-terrain-view.json");
  // Imagery, heights and landmarks to load besides the flat town's tiles.
  options.loadLimit = Kx::Test::TimeLimit(std::chrono::seconds(90));
  Kx::Tools::SceneHost host;
  ASSERT_TRUE(Kx::Test::OpenTown(host, options));
  const RgbaImage image = host.Read();
  size_t ground = 0, below = 0;
  for (uint32_t y = image.height / 2; y < image.height; ++y) {
    for (uint32_t x = 0; x < image.width; ++x, ++below) {
      const uint8_t* p = image.At(x, y);
      if (std::abs(p[0] - 235) + std::abs(p[1] - 230) + std::abs(p[2] - 220) <= 12) ++ground;
    }
  }
  EXPECT_LT(ground, below / 100);
  Kx::Test::ExpectMatchesReference(image, "town-terrain.png", 8, 0.15);
}

// The render command's still picture of the town on its terrain shows the
// end at once: the camera stands on the terrain's height in the frame that
// height is known, and the picture is the one a host's view settles on.
TEST(RenderScene, TheStillPictureOfTheTownOnItsTerrainIsTheSettledOne) {
  Kx::Tools::RenderOptions options = Kx::Test::TownOptions(kSource + "/tools/render/town-terrain-view.json");
  options.loadLimit = Kx::Test::TimeLimit(std::chrono::seconds(90));
  Kx::Tools::SceneHost settled;
  ASSERT_TRUE(Kx::Test::OpenTown(settled, options));
  const RgbaImage expected = settled.Read();
  options.stillPicture = true;
  Kx::Tools::SceneHost still;
  ASSERT_TRUE(Kx::Test::OpenTown(still, options));
  EXPECT_GT(still.Canvas()->SmoothedElevation(), 0.0) << "the camera stands on the terrain";
  EXPECT_EQ(still.Canvas()->SmoothedElevation(), settled.Canvas()->SmoothedElevation());
  Kx::Test::ExpectImagesMatch(still.Read(), expected, "town-terrain-still", 8, 0.005);
}

// The town's landmark buildings alone, with the overlay alpha: at 0 or 1
// they are drawn straight onto the picture; between, they reach it only
// through "alpha_overlay", each pixel weighted by the alpha over the map.
TEST(RenderScene, TheTownsLandmarksReachThePictureThroughTheOverlay) {
  Kx::Test::TempDir dir;
  const auto picture = [&dir](const char* order, double alpha, bool shown) {
    Kx::Tools::RenderOptions options;
    options.resources = kSource + "/resources";
    options.town = true;
    options.loadLimit = Kx::Test::TimeLimit(std::chrono::seconds(30));
    options.viewJson = dir.WriteFile(
        "view.json", std::string(R"({"view": {"default_zoom": 0.0, "render_order": )") + order +
                         ", \"overlay_alpha\": " + std::to_string(alpha) +
                         R"(, "defaults": {"show_sky": false, "show_landmarks": )" + (shown ? "true" : "false") +
                         "}}}");
    Kx::Tools::SceneHost host;
    std::string error;
    EXPECT_TRUE(host.Open(options, error)) << error;
    // Complete once the buildings have faded in.
    EXPECT_TRUE(host.LoadUntilComplete(options.loadLimit));
    return host.Read();
  };
  const int ground[3] = {235, 230, 220};
  const auto isGround = [&ground](const uint8_t* p) {
    return std::abs(p[0] - ground[0]) + std::abs(p[1] - ground[1]) + std::abs(p[2] - ground[2]) <= 12;
  };
  const RgbaImage direct = picture(R"(["landmark", "alpha_overlay"])", 1.0, true);
  std::vector<std::pair<uint32_t, uint32_t>> buildings;
  for (uint32_t y = 0; y < direct.height; ++y) {
    for (uint32_t x = 0; x < direct.width; ++x) {
      if (!isGround(direct.At(x, y))) buildings.emplace_back(x, y);
    }
  }
  ASSERT_GT(buildings.size(), 200u);

  const RgbaImage composed = picture(R"(["landmark", "alpha_overlay"])", 0.65, true);
  size_t weighted = 0;
  for (const auto& [x, y] : buildings) {
    const uint8_t* d = direct.At(x, y);
    const uint8_t* c = composed.At(x, y);
    bool near = true;
    for (int k = 0; k < 3; ++k) near = near && std::abs(c[k] - (0.65 * d[k] + 0.35 * ground[k])) <= 8;
    if (near) ++weighted;
  }
  EXPECT_GT(weighted, buildings.size() * 9 / 10);

  const RgbaImage zero = picture(R"(["landmark"])", 0.0, true);
  size_t same = 0;
  for (const auto& [x, y] : buildings) same += std::equal(direct.At(x, y), direct.At(x, y) + 3, zero.At(x, y));
  EXPECT_GT(same, buildings.size() * 9 / 10) << "drawn directly at 0 as at 1";

  for (const auto& [order, shown] : {std::pair{R"(["landmark"])", true}, {R"(["landmark", "alpha_overlay"])", false}}) {
    const RgbaImage hidden = picture(order, 0.65, shown);
    size_t painted = 0;
    for (const auto& [x, y] : buildings) painted += !isGround(hidden.At(x, y));
    EXPECT_EQ(painted, 0u) << order << (shown ? "" : " with the landmarks off");
  }
}

// What the town's picture must show, found where the view's camera puts
// known places of the town (metres east and north of its centre).
class TownPicture {
 public:
  explicit TownPicture(Kx::Tools::SceneHost& host) : m_host(host) {
    std::string error;
    EXPECT_TRUE(Kx::Tools::LoadTownManifest(Kx::Tools::TownFolder(), &m_town, &error)) << error;
    m_image = host.Read();
  }
  // The picture's colour where the point shows; empty when it does not.
  std::optional<std::array<uint8_t, 3>> At(double east, double north) const {
    const double lat = m_town.centre.lat + north / 111320.0;
    const double lon = m_town.centre.lon + east / (111320.0 * std::cos(m_town.centre.lat * M_PI / 180.0));
    const auto pixel = m_host.Engine().WorldToViewport(m_host.View(), Kx::math::LatLonHeight(lat, lon, 0));
    if (!pixel || (*pixel)[0] < 0 || (*pixel)[1] < 0 || (*pixel)[0] >= m_image.width || (*pixel)[1] >= m_image.height)
      return std::nullopt;
    const uint8_t* p = m_image.At(uint32_t((*pixel)[0]), m_image.height - 1 - uint32_t((*pixel)[1]));
    return std::array<uint8_t, 3>{p[0], p[1], p[2]};
  }
  const RgbaImage& Image() const { return m_image; }

 private:
  Kx::Tools::SceneHost& m_host;
  Kx::Tools::TownManifest m_town;
  RgbaImage m_image;
};

// The town's view with the traffic incident icons hidden, for tests that
// look at the roads under them.
std::string TownViewWithoutIncidents(const Kx::Test::TempDir& dir) {
  return dir.WriteFile("town-roads.json", R"({
  "view": {"default_zoom": 0.0,
           "defaults": {"show_sky": false, "show_2d_annotations": true, "show_3d_annotations": true,
                        "disable_vehicle_smoothing": true, "show_traffic_incidents": false}},
  "vehicle": {"range_rings": {"enabled": true, "color1": "#00000000", "color2": "#00000000"}},
  "cull": {"culls_per_second": 100000, "adds_per_second": 100000}
})");
}


TEST(RenderScene, TheTownShowsAreasRoadsAndTraffic) {
  Kx::Test::TempDir dir;
  const Kx::Tools::RenderOptions options = Kx::Test::TownOptions(TownViewWithoutIncidents(dir));
  Kx::Tools::SceneHost host;
  ASSERT_TRUE(Kx::Test::OpenTown(host, options));
  // The town's route runs up the avenue; with the vehicle north of the
  // places below they lie behind it, where the route is not drawn.
  ASSERT_TRUE(host.PlaceVehicleOnRoute(options.loadLimit));
  ASSERT_TRUE(Kx::Test::FrameUntilComplete(host));
  const TownPicture town(host);
  // Larkspur Avenue runs north through the centre: its body "#fff59f"
  // inside its outline "#adad9d", its traffic bands beside the centre line,
  // slow traffic ("#ffc801c8") on the west, congested ("#ff0000c8") on the
  // east, each blended over the body.
  auto expect = [&town](double east, double north, std::array<uint8_t, 3> rgb, const char* what) {
    const auto colour = town.At(east, north);
    ASSERT_TRUE(colour) << what;
    for (int c = 0; c < 3; ++c) EXPECT_NEAR((*colour)[c], rgb[c], 3) << what << ", channel " << c;
  };
  expect(-3.5, 40, {255, 245, 159}, "street body, west");
  expect(3.5, 40, {255, 245, 159}, "street body, east");
  expect(-5.0, 40, {173, 173, 157}, "street outline");
  expect(-1.5, 40, {255, 210, 35}, "slow band");
  expect(1.5, 40, {255, 53, 34}, "congested band");
  expect(-9.0, 40, {235, 230, 220}, "ground beside the street");
  // A house of the block north-east of the centre: "#c5c4c0".
  expect(65, 260, {197, 196, 192}, "house");
}

// The town's rows of the frame renderer's gate table: each tile layer alone
// in the render order draws (and shows) with its gate on and draws nothing
// with it off. Aerial photos show where the town has images for the tiles.
TEST(RenderScene, TheTownsTileLayersDrawOnlyWithTheirGatesOn) {
  const struct {
    const char* layer;
    const char* gateOff;  // "defaults" members
    const char* gateOn;
    const char* camera = R"("default_zoom": 0.0)";
  } rows[] = {
      {"aerial_image", R"("show_aerial_photos": false)", R"("show_aerial_photos": true)"},
      {"polygon", R"("show_regions": false)", ""},
      {"edge", R"("show_roads": false)", ""},
      {"traffic", R"("show_traffic_highlight": false)", ""},
      // Street names lie flat on the streets seen from above.
      {"text_2d", R"("show_2d_text": false)", "", R"("default_zoom": 3.0, "default_declination_upper_bound": -90.0)"},
      {"text_3d", R"("show_3d_text": false)", ""},
      {"traffic_incident", R"("show_traffic_incidents": false)", ""},
      {"terrain", R"("show_terrain_aerial": false)", R"("show_terrain_aerial": true)"},
  };
  Kx::Test::TempDir dir;
  for (const auto& row : rows) {
    for (const bool on : {false, true}) {
      SCOPED_TRACE(std::string(row.layer) + (on ? " on" : " off"));
      Kx::Tools::RenderOptions options;
      options.resources = kSource + "/resources";
      options.town = true;
      // With terrain on, the camera's altitude settles onto it a hundredth
      // of the way a frame, as in the terrain reference above.
      options.loadLimit = Kx::Test::TimeLimit(std::chrono::seconds(90));
      options.viewJson = dir.WriteFile(
          "view.json", std::string(R"({"view": {)") + row.camera + R"(, "render_order": [")" + row.layer +
                           R"("], "defaults": {"show_sky": false)" +
                           (std::string(on ? row.gateOn : row.gateOff).empty() ? "" : ", ") + (on ? row.gateOn : row.gateOff) +
                           "}}}");
      std::shared_ptr<Kx::Test::RecordingGlesDevice> device;
      Kx::Tools::SceneHost host;
      ASSERT_TRUE(OpenRecording(host, options, device));
      ASSERT_TRUE(host.LoadUntilComplete(options.loadLimit));
      host.Frame();
      device->ClearCalls();
      host.Frame();
      const size_t draws = device->Calls(Kx::Test::GlCall::eDraw).size();
      if (on) {
        EXPECT_GT(draws, 0u);
        // Something of the layer shows: not all of the picture is ground.
        const RgbaImage image = host.Read();
        size_t painted = 0;
        for (uint32_t y = 0; y < image.height; ++y) {
          for (uint32_t x = 0; x < image.width; ++x) {
            const uint8_t* p = image.At(x, y);
            if (std::abs(p[0] - 235) + std::abs(p[1] - 230) + std::abs(p[2] - 220) > 12) ++painted;
          }
        }
        EXPECT_GT(painted, 1000u);
      } else {
        EXPECT_EQ(draws, 0u);
      }
    }
  }
}

// A frame builds only the programs it draws with, whatever the view leaves
// out: the street names from above without the host's route, trail, models
// or screen annotations, and the tilted view with its route and icons,
// loaded until complete. Every program bound was drawn with.
TEST(RenderScene, TheSceneBuildsOnlyTheProgramsItDrawsWith) {
  using Kx::Test::GlCall;
  const struct {
    const char* view;
    bool hostObjects;
  } rows[] = {{"town-labels-view.json", false}, {"town-view.json", true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.view);
    Kx::Tools::RenderOptions options = Kx::Test::TownOptions(kSource + "/tools/render/" + row.view);
    options.hostObjects = row.hostObjects;
    std::shared_ptr<Kx::Test::RecordingGlesDevice> device;
    Kx::Tools::SceneHost host;
    ASSERT_TRUE(OpenRecording(host, options, device));
    std::set<const void*> bound, drawnWith;
    const void* current = nullptr;
    const auto deadline = std::chrono::steady_clock::now() + options.loadLimit;
    IKxMapEngine::EngineState state;
    do {
      host.Frame();
      for (const GlCall& call : device->Calls(GlCall::eBind | GlCall::eDraw)) {
        if (call.name == "BindGpuProgram") {
          current = call.object;
          if (current) bound.insert(current);
        }
        if (call.kind == GlCall::eDraw) drawnWith.insert(current);
      }
      device->ClearCalls();
    } while (!(host.Engine().GetViewState(host.View(), state) && state.m_sceneComplete) &&
             std::chrono::steady_clock::now() < deadline);
    ASSERT_TRUE(state.m_sceneComplete) << host.Missing();
    size_t unused = 0;
    for (const void* program : bound) unused += drawnWith.count(program) == 0;
    EXPECT_EQ(unused, 0u) << "of " << bound.size() << " programs bound";
  }
}

// A look-at point lands in the middle of the picture, and the frames stop
// once the scene is complete (or at the limit).
TEST(RenderScene, TheLookAtPointIsTheViewsCentre) {
  Kx::Tools::RenderOptions options;
  options.resources = kSource + "/resources";
  options.viewJson = kDemoView;
  options.width = 200;
  options.height = 120;
  options.frames = 4;
  options.latitude = 48.2082;
  options.longitude = 16.3738;
  RgbaImage image;
  std::string error;
  Kx::Tools::RenderReport report;
  ASSERT_TRUE(Kx::Tools::RenderScene(options, image, error, &report)) << error;
  ASSERT_TRUE(report.lookAtX && report.lookAtY);
  EXPECT_NEAR(100.0f, *report.lookAtX, 1.0f);
  EXPECT_NEAR(60.0f, *report.lookAtY, 1.0f);
  EXPECT_LE(report.frames, 4u);
  // Fewer frames only when the scene completed; an incomplete one ran them
  // all. (Its missing tiles settle as ground, so it may complete on the last.)
  if (report.frames < 4u) EXPECT_TRUE(report.sceneComplete);
  if (!report.sceneComplete) EXPECT_EQ(report.frames, 4u);
}

// The scene's data sources are the engine's factory, as the host binding
// makes it: tiles download into the cache of a temporary work folder, where
// the fonts are linked and the scene runs.
TEST(RenderScene, TheTownLoadsThroughTheFactoryInAWorkFolder) {
  Kx::Tools::RenderOptions options;
  options.resources = kSource + "/resources";
  options.viewJson = kSource + "/tools/render/town-view.json";
  options.town = true;
  options.loadLimit = Kx::Test::TimeLimit(std::chrono::seconds(30));
  const std::string before = std::filesystem::current_path().string();
  {
    Kx::Tools::SceneHost host;
    std::string error;
    ASSERT_TRUE(host.Open(options, error)) << error;
    ASSERT_TRUE(host.LoadUntilComplete(options.loadLimit));
    EXPECT_NE(std::filesystem::current_path().string(), before);
    EXPECT_TRUE(std::filesystem::exists("fonts/Arial.ttf"));
    const auto requests = host.Server()->Requests();
    ASSERT_FALSE(requests.empty());
    size_t cached = 0;
    for (const auto& request : requests) {
      const std::string url = host.Server()->Url(request.target);
      if (host.Sources()->GetDefaultCache()->GetStatus(url) == eKxCacheDataStatus_InStore) ++cached;
    }
    EXPECT_GT(cached, 0u);

    // The host's route went through the route chain onto the town's tiles
    // as route strips, and the simulator can drive it.
    const auto routeVertices = [&host] {
      size_t count = 0;
      for (const auto& entry : host.Canvas()->TileCache()->Tiles()) {
        const auto route = entry.second->GetOffsetRouteRenderData(KxMapCRC(Kx::Tools::kTownRouteName));
        if (route && route->GetVBO()) count += route->GetVBO()->Count();
      }
      return count;
    };
    const auto deadline = std::chrono::steady_clock::now() + Kx::Test::TimeLimit(std::chrono::seconds(10));
    while (routeVertices() == 0 && std::chrono::steady_clock::now() < deadline) host.Frame();
    EXPECT_GT(routeVertices(), 0u);
    EXPECT_TRUE(host.Sources()->GetNavSimulator()->Start(Kx::Tools::kTownRouteName, 0));
    // The imagery service, which refuses other keys, took the key the
    // command handed the factory.
    const auto raster = std::dynamic_pointer_cast<KxGenericRasterTileProxy>(host.Sources()->GetRasterTileProxy());
    ASSERT_TRUE(raster);
    const auto aerial = std::dynamic_pointer_cast<KxBingTileProvider>(
        raster->GetTileProvider(KxMapRasterTileData::eProviderType_AerialPhotos));
    ASSERT_TRUE(aerial);
    EXPECT_TRUE(aerial->WaitReady(Kx::Test::TimeLimit(std::chrono::seconds(10))));
  }
  EXPECT_EQ(std::filesystem::current_path().string(), before);
}

// With aerial photos shown, the town's tiles get their imagery from the
// loopback server through the factory's raster source: the metadata with
// the made-up key, then each tile's four images into raster.db and onto the
// tile, every segment textured.
TEST(RenderScene, TheTownsImageryComesOverLoopbackOntoItsTiles) {
  const Kx::Tools::RenderOptions options = Kx::Test::TownOptions(kSource + "/tools/render/town-aerial-view.json");
  Kx::Tools::SceneHost host;
  ASSERT_TRUE(Kx::Test::OpenTown(host, options));

  size_t withImagery = 0;
  for (const auto& entry : host.Canvas()->TileCache()->Tiles()) {
    const KxMapTile& tile = *entry.second;
    const KxMapTile::eState state = tile.GetTileDataState(eTileDataType_Aerial);
    EXPECT_TRUE(state == KxMapTile::eState_Loaded || state == KxMapTile::eState_NotFound) << state;
    if (state != KxMapTile::eState_Loaded) continue;
    ++withImagery;
    const auto imagery = tile.GetRasterTileRenderData(KxMapRasterTileData::eProviderType_AerialPhotos);
    ASSERT_NE(imagery, nullptr);
    ASSERT_EQ(imagery->GetSegments().size(), 4u);
    for (const KxMapRasterTileBuilder::Segment& segment : imagery->GetSegments()) EXPECT_NE(segment.texture, nullptr);
  }
  EXPECT_GT(withImagery, 0u);

  // The key was taken at the first attempt.
  EXPECT_EQ(host.Server()->Count("/REST/v1/Imagery/Metadata/Aerial"), 1u);
  size_t images = 0;
  for (const auto& request : host.Server()->Requests()) {
    // Past the town's edge the server has no image.
    if (request.path.rfind("/tiles/a", 0) != 0 ||
        !std::filesystem::exists(Kx::Tools::TownFolder() + "/imagery" + request.path.substr(6))) {
      continue;
    }
    ++images;
    const std::string url = "http://" + request.Header("Host") + request.target;
    EXPECT_EQ(host.Sources()->GetRasterCache()->GetStatus(url), eKxCacheDataStatus_InStore) << url;
  }
  EXPECT_GE(images, 4 * withImagery);
}

TEST(RenderScene, RefusesWhatItCannotDraw) {
  Kx::Tools::RenderOptions options;
  options.resources = kSource + "/resources";
  RgbaImage image;
  std::string error;
  options.viewJson = kSource + "/no-such-view.json";
  EXPECT_FALSE(Kx::Tools::RenderScene(options, image, error));
  EXPECT_NE(error.find("no-such-view.json"), std::string::npos) << error;
  Kx::Test::TempDir dir;
  options.viewJson = dir.WriteFile("bad.json", R"({"view": {"render_order": ["nothing"]}})");
  EXPECT_FALSE(Kx::Tools::RenderScene(options, image, error));
  EXPECT_EQ(error, "no view; see the log");
}

// The command a user runs writes the PNG it names.
TEST(RenderCommand, WritesThePicture) {
  Kx::Test::TempDir dir;
  const std::string out = dir / "map.png";
  const std::string command = Kx::Test::BuildFolder() + "/tools/render/velmara_render --frames 2 --width 120" +
                              " --height 90 --view-json " + kDemoView + " --out " + out + " > /dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  RgbaImage image;
  std::string error;
  ASSERT_TRUE(Kx::Tools::ReadRgbaPng(out, image, &error)) << error;
  EXPECT_EQ(image.width, 120u);
  EXPECT_EQ(image.height, 90u);
  // Below the horizon and the scale bar: the sky dome's ground cap.
  ExpectGround(image, 5, 88);
  for (const char* bad : {"--width 0", "--lat 12", "--lat 91 --lon 0", "--lat 1 --lon nan"}) {
    EXPECT_NE(std::system((Kx::Test::BuildFolder() + "/tools/render/velmara_render " + bad + " 2>/dev/null")
                              .c_str()),
              0)
        << bad;
  }
}

// A view document the command cannot read is no picture of the built-in
// view: exit status 1, the file and the place of the fault named.
TEST(RenderCommand, RefusesAViewDocumentItCannotRead) {
  Kx::Test::TempDir dir;
  const struct {
    const char* name;
    std::string text;  // none: the file is missing
    std::string said;  // after "velmara_render: " and the file's path
  } cases[] = {
      {"comma.json", "{\n  \"view\": {\n    \"default_zoom\": 2\n    \"default_lat\": 1}}",
       ": not a JSON document, fault at line 4, column 5 (byte 40)"},
      {"empty.json", "", ": no JSON document in it, it is empty"},
      {"extra.json", R"({"view": {"default_zoom": 2}}})", ": text after the document's end at line 1, column 30 (byte 29)"},
      {"missing.json", "-", ""},
  };
  for (const auto& c : cases) {
    const std::string path = c.text == "-" ? dir / c.name : dir.WriteFile(c.name, c.text);
    const std::string command = Kx::Test::BuildFolder() + "/tools/render/velmara_render --frames 1 --width 16" +
                                " --height 16 --view-json " + path + " --out " + (dir / "map.png") + " 2> " +
                                (dir / "stderr.txt") + " > /dev/null";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << c.name;
    std::ifstream said(dir / "stderr.txt");
    const std::string err((std::istreambuf_iterator<char>(said)), std::istreambuf_iterator<char>());
    const std::string expected = c.said.empty() ? "velmara_render: cannot read the view document " + path
                                                : "velmara_render: " + path + c.said;
    EXPECT_NE(err.find(expected), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists(dir / "map.png")) << c.name;
  }
}

// The command's own town, its pin and its view document, draws without a
// warning: every line the log has is one of the engine's about a host's
// mistake.
TEST(RenderCommand, TheTownDrawsWithoutWarnings) {
  Kx::Test::TempDir dir;
  const std::string command = Kx::Test::BuildFolder() + "/tools/render/velmara_render --town --width 320" +
                              " --height 240 --resources " + kSource + "/resources --view-json " + kSource +
                              "/tools/render/town-view.json --out " + (dir / "map.png") + " 2> " +
                              (dir / "stderr.txt") + " > /dev/null";
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
  std::ifstream said(dir / "stderr.txt");
  const std::string err((std::istreambuf_iterator<char>(said)), std::istreambuf_iterator<char>());
  EXPECT_EQ(err.find("LogLevel_Warning"), std::string::npos) << err;
  EXPECT_EQ(err.find("LogLevel_Error"), std::string::npos) << err;
}

// --help and the reference page name the same options, so neither can drift
// from the other: every option the usage shows has a row in the page's
// table, and every row is an option the usage shows.
TEST(RenderCommand, HelpAndTheReferenceNameTheSameOptions) {
  const auto optionsIn = [](const std::string& text) {
    std::set<std::string> names;
    const std::regex option("--[a-z][a-z-]*");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator(); ++it)
      names.insert(it->str());
    return names;
  };
  Kx::Test::TempDir dir;
  const std::string command =
      Kx::Test::BuildFolder() + "/tools/render/velmara_render --help > " + (dir / "help.txt");
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream helpFile(dir / "help.txt");
  const std::string help((std::istreambuf_iterator<char>(helpFile)), std::istreambuf_iterator<char>());
  EXPECT_NE(help.find("docs/render-command.md"), std::string::npos) << help;

  // The page's options are the first cells of its table's rows.
  std::ifstream page(Kx::Test::SourceFolder() + "/docs/render-command.md");
  ASSERT_TRUE(page.good());
  std::string rows;
  for (std::string line; std::getline(page, line);) {
    if (line.rfind("| `--", 0) == 0) rows += line.substr(0, line.find(" |", 2)) + "\n";
  }
  const std::set<std::string> inHelp = optionsIn(help);
  EXPECT_GE(inHelp.size(), 12u);
  EXPECT_EQ(inHelp, optionsIn(rows));
}

// A service URL the command would have to guess at, whose scheme it does
// not speak, or that is mistyped, is refused by name before anything is
// asked: a server at the address it names sees no request.
TEST(RenderCommand, RefusesServiceUrlsWithoutHttpOrHttps) {
  Kx::Tools::TileServer server;
  ASSERT_TRUE(server.Start());
  const std::string port = std::to_string(server.Port());
  const std::string at = "127.0.0.1:" + port;
  Kx::Test::TempDir dir;
  const struct {
    std::string arguments;
    std::string line;
  } cases[] = {
      {"--vector-url " + at + "/v", "--vector-url \"" + at + "/v\" refused: it names no scheme"},
      {"--vector-url ftp://" + at + "/v", "--vector-url \"ftp://" + at + "/v\" refused: it names the scheme \"ftp\""},
      {"--vector-url http:///v", "--vector-url \"http:///v\" refused: it names no host"},
      {"--vector-url http://" + at + "/v --traffic-url " + at + "/t?",
       "--traffic-url \"" + at + "/t?\" refused: it names no scheme"},
      {"--vector-url http://:" + port + "/v", "--vector-url \"http://:" + port + "/v\" refused: it names no host"},
      {"--vector-url http://::1:" + port + "/v",
       "--vector-url \"http://::1:" + port + "/v\" refused: it cannot be read"},
      {"'--vector-url' 'http://" + at + " /v'", "--vector-url \"http://" + at + " /v\" refused: it cannot be read"},
      {"--vector-url 'http://" + at + "/v\n'", "--vector-url \"http://" + at + "/v%0A\" refused: it cannot be read"},
      {"--vector-url https://@", "--vector-url \"https://\" refused: it names no host"},
      {"--vector-url https://:" + port, "--vector-url \"https://:" + port + "\" refused: it names no host"},
      {"--vector-url HTTPS:/" + at, "--vector-url \"HTTPS:/" + at + "\" refused: it lacks the \"//\" after"},
      {"--vector-url 'https://#key=SECRET'", "--vector-url \"https://\" refused: it names no host"},
      {"--vector-url 'http://" + at + "/v?access_token=SECRET#f'",
       "--vector-url \"http://" + at + "/v?access_token=***\" refused: it has a fragment"},
      // The user "localhost" with a password that starts with the port's
      // digits and holds a "/": asked as read, it would go to the server.
      {"--vector-url 'http://localhost:" + port + "/SECRET@" + at + "/v?lang=en'",
       "--vector-url \"http://" + at + "/v?lang=***\" refused: it holds an \"@\" after its host"},
  };
  for (const auto& c : cases) {
    const std::string command = Kx::Test::BuildFolder() + "/tools/render/velmara_render " + c.arguments +
                                " --lat 47.6 --lon -122.3 --time-limit 5 --out " + (dir / "map.png") + " 2> " +
                                (dir / "stderr.txt") + " > /dev/null";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << c.arguments;
    std::ifstream said(dir / "stderr.txt");
    const std::string err((std::istreambuf_iterator<char>(said)), std::istreambuf_iterator<char>());
    EXPECT_EQ(0u, err.find("velmara_render: " + c.line)) << err;
    EXPECT_EQ(std::string::npos, err.find("SECRET")) << err;
  }
  EXPECT_TRUE(server.Requests().empty());
}

// The render command run in `folder` with the arguments: its exit status
// (-1 when it did not exit) and what it wrote to standard error.
std::pair<int, std::string> RenderIn(const std::string& folder, const std::string& arguments) {
  const std::string err = folder + "/stderr.txt";
  const int status = std::system(("cd " + folder + " && " + Kx::Test::BuildFolder() +
                                  "/tools/render/velmara_render " + arguments + " 2> " + err + " > /dev/null")
                                     .c_str());
  std::ifstream said(err);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1,
          std::string((std::istreambuf_iterator<char>(said)), std::istreambuf_iterator<char>())};
}

// A wrong argument is named on the first line, before the usage, and
// nothing is drawn: exit status 2 (before: the usage alone).
TEST(RenderCommand, NamesEachWrongArgument) {
  Kx::Test::TempDir dir;
  const struct {
    const char* arguments;
    const char* line;
  } cases[] = {
      {"--width 0", "--width 0: not a whole number from 1 to 8192"},
      {"--height 9000", "--height 9000: not a whole number from 1 to 8192"},
      {"--zoom abc", "--zoom abc: not a zoom level from -10 to 30"},
      {"--zoom nan", "--zoom nan: not a zoom level from -10 to 30"},
      {"--lat 12", "--lat without --lon: a look-at point needs both"},
      {"--lon 12", "--lon without --lat: a look-at point needs both"},
      {"--lat 91 --lon 0", "--lat 91: not a latitude from -90 to 90"},
      {"--bogus 1", "--bogus: no such option"},
      {"map.png", "map.png: not an option"},
      {"--frames", "--frames: a value must follow"},
      {"--time-limit ''", "--time-limit \"\": not a whole number of seconds from 1 to 86400"},
      {"--server-delay 5", "--server-delay without --town: only the town's server holds answers back"},
      {"--town --vector-url http://127.0.0.1:1/v", "--town with --vector-url: one map or the other"},
      {"--traffic-url http://127.0.0.1:1/t", "--traffic-url without --vector-url: traffic is drawn on vector tiles"},
  };
  for (const auto& c : cases) {
    const auto [status, err] = RenderIn(dir.Path(), c.arguments);
    EXPECT_EQ(status, 2) << c.arguments;
    EXPECT_EQ(0u, err.find(std::string("velmara_render: ") + c.line + "\nusage: velmara_render")) << err;
    EXPECT_FALSE(std::filesystem::exists(dir / "map.png")) << c.arguments;
  }
}

// A resource folder the engine can build no program from is refused at
// once, exit status 1, with no picture: the log names the folder and what
// it lacks (before: the whole time limit waited out, exit 3, a blank map).
TEST(RenderCommand, RefusesAResourceFolderItCannotUse) {
  Kx::Test::TempDir dir;
  std::filesystem::create_directories(dir / "empty");
  std::filesystem::create_directories(dir / "textures-only");
  std::filesystem::create_directory_symlink(kSource + "/resources/textures", dir / "textures-only/textures");
  const struct {
    const char* folder;
    const char* fault;
  } cases[] = {
      {"empty", "holds no shader sources (shaders/*.glsl)"},
      {"textures-only", "holds no shader sources (shaders/*.glsl)"},
      {"resourcse", "does not exist or is not a folder"},
  };
  for (const auto& c : cases) {
    const std::string folder = dir / c.folder;
    const auto [status, err] = RenderIn(dir.Path(), "--town --resources " + folder);
    EXPECT_EQ(status, 1) << c.folder;
    EXPECT_NE(err.find("E/Koramex Velmara: LogLevel_Error(KxMapHostServices): velmara_render: the resource folder \"" +
                       folder + "\" " + c.fault + "; no picture made"),
              std::string::npos)
        << err;
    EXPECT_FALSE(std::filesystem::exists(dir / "map.png")) << c.folder;
  }
}

// The render command looking closely at the "Curio Shop": the points of
// interest stand as icons with their names above them. It has the default
// icon ("poi.png", a red disc) and its name in "#002c9c"; a category whose
// icon file the resources lack shows its name alone.
TEST(RenderScene, TheTownShowsPoiIconsWithTheirNames) {
  Kx::Tools::TownManifest manifest;
  std::string error;
  ASSERT_TRUE(Kx::Tools::LoadTownManifest(Kx::Tools::TownFolder(), &manifest, &error)) << error;
  Kx::Tools::RenderOptions options;
  options.resources = kSource + "/resources";
  options.viewJson = kSource + "/tools/render/town-view.json";
  options.town = true;
  options.loadLimit = Kx::Test::TimeLimit(std::chrono::seconds(30));
  options.zoom = 2.0f;
  options.latitude = manifest.centre.lat - 300 / 111320.0;
  options.longitude = manifest.centre.lon - 400 / (111320.0 * std::cos(manifest.centre.lat * M_PI / 180.0));
  Kx::Tools::SceneHost host;
  ASSERT_TRUE(host.Open(options, error)) << error;
  host.Engine().SetTransitionTime(host.View(), 0);
  host.Engine().LookAt(host.View(), *options.latitude, *options.longitude, 0);
  ASSERT_TRUE(host.LoadUntilComplete(options.loadLimit));
  const auto pixel =
      host.Engine().WorldToViewport(host.View(), Kx::math::LatLonHeight(*options.latitude, *options.longitude, 0));
  ASSERT_TRUE(pixel);
  const RgbaImage image = host.Read();
  const int x = int((*pixel)[0]);
  const int row = int(image.height) - 1 - int((*pixel)[1]);
  const uint8_t* icon = image.At(uint32_t(x), uint32_t(row));
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(icon[c], (std::array<uint8_t, 3>{208, 48, 48})[c], 3) << "icon, channel " << c;
  // The name's blue lies just above the icon (its glyphs' edges blend
  // into their white halo).
  size_t named = 0;
  for (int y = std::max(0, row - 40); y < row - 8; ++y) {
    for (int column = std::max(0, x - 60); column < std::min(int(image.width), x + 60); ++column) {
      const uint8_t* p = image.At(uint32_t(column), uint32_t(y));
      if (p[2] - p[0] > 60 && p[2] - p[1] > 40) ++named;
    }
  }
  EXPECT_GT(named, 40u);
  Kx::Test::ExpectMatchesReference(image, "town-poi.png", 8, 0.02);
}

// The town from straight above with its street names along the streets
// (tools/render/town-labels-view.json): which copy of a street's name shows
// does not depend on the order its tiles arrived in.
TEST(RenderScene, TheTownsStreetNameViewMatchesItsReference) {
  const Kx::Tools::RenderOptions options = Kx::Test::TownOptions(kSource + "/tools/render/town-labels-view.json");
  Kx::Tools::SceneHost host;
  ASSERT_TRUE(Kx::Test::OpenTown(host, options));
  Kx::Test::ExpectMatchesReference(host.Read(), "town-labels.png", 8, 0.02);
}

// The render command's still picture (labels admitted at once, nothing
// fading in, mip levels from the CPU) is the settled picture a host's view
// comes to.
TEST(RenderScene, TheStillPictureOfTheStreetNamesIsTheSettledOne) {
  Kx::Tools::RenderOptions options = Kx::Test::TownOptions(kSource + "/tools/render/town-labels-view.json");
  options.stillPicture = true;
  Kx::Tools::SceneHost host;
  ASSERT_TRUE(Kx::Test::OpenTown(host, options));
  EXPECT_EQ(host.LabelsInTransition(), 0u);
  Kx::Test::ExpectMatchesReference(host.Read(), "town-labels.png", 8, 0.02);
}

// The same view of the town rendered by two processes, one fed at once and
// one whose tile server holds every answer back by up to 200 ms, so that
// tiles, glyphs and label builds arrive in orders of their own: the same
// labels at the same places. A glyph's atlas cell follows the order glyphs
// were asked for, but what a label draws of it does not: pixels may differ
// at anti-aliased edges only, by at most two levels of rounding. The
// street names from above, and the tilted default view, whose far labels
// are drawn small from the atlas's smaller mip levels.
TEST(RenderCommand, TheTownsLabelsDrawTheSameWhicheverOrderTheirTilesArriveIn) {
  for (const std::string view : {"town-labels-view", "town-view"}) {
    SCOPED_TRACE(view);
    Kx::Test::TempDir dir;
    const std::string command = Kx::Test::BuildFolder() + "/tools/render/velmara_render --town --view-json " +
                                kSource + "/tools/render/" + view + ".json --time-limit " +
                                std::to_string(Kx::Test::TimeLimit(std::chrono::seconds(30)).count()) + " --out ";
    const std::string atOnce = command + (dir / "at-once.png") + " > " + (dir / "at-once.log") + " 2>&1";
    const std::string delayed = command + (dir / "delayed.png") + " --server-delay 200 > " + (dir / "delayed.log") +
                                " 2>&1";
    int delayedStatus = -1;
    std::thread other([&] { delayedStatus = std::system(delayed.c_str()); });
    const int atOnceStatus = std::system(atOnce.c_str());
    other.join();
    ASSERT_EQ(atOnceStatus, 0) << atOnce;
    ASSERT_EQ(delayedStatus, 0) << delayed;
    RgbaImage first, second;
    std::string error;
    ASSERT_TRUE(Kx::Tools::ReadRgbaPng(dir / "at-once.png", first, &error)) << error;
    ASSERT_TRUE(Kx::Tools::ReadRgbaPng(dir / "delayed.png", second, &error)) << error;
    Kx::Test::ExpectSameButAtEdges(second, first, view + "-at-once", 2);
  }
}

}  // namespace

namespace {

// The town's route over Larkspur Avenue with the vehicle 100 m north of the
// centre: ahead of it the route's outline "#2233aa" shows beside the
// street's traffic bands (drawn over the route's middle), behind it the
// street keeps its own colours; the vehicle's accuracy circle and range
// rings lie around it.
TEST(RenderScene, TheTownsRouteShowsAheadOfTheVehicleWithItsRings) {
  Kx::Test::TempDir dir;
  const Kx::Tools::RenderOptions options = Kx::Test::TownOptions(TownViewWithoutIncidents(dir));
  Kx::Tools::SceneHost host;
  ASSERT_TRUE(Kx::Test::OpenTown(host, options));
  ASSERT_TRUE(host.PlaceVehicleOnRoute(options.loadLimit));
  ASSERT_TRUE(host.Vehicle());
  ASSERT_TRUE(Kx::Test::FrameUntilComplete(host));
  const TownPicture town(host);
  auto expect = [&town](double east, double north, std::array<uint8_t, 3> rgb, const char* what) {
    const auto colour = town.At(east, north);
    ASSERT_TRUE(colour) << what;
    for (int c = 0; c < 3; ++c) EXPECT_NEAR((*colour)[c], rgb[c], 3) << what << ", channel " << c;
  };
  // Between the vehicle (its accuracy circle grown to full size on the way
  // there) and the point ahead (150 m north), filled by the dynamic segment.
  for (const double north : {135.0, 145.0}) {
    expect(-3.5, north, {0x55, 0x77, 0xdd}, "route inside");
    expect(3.5, north, {0x55, 0x77, 0xdd}, "route inside");
    expect(-5.0, north, {0x22, 0x33, 0xaa}, "route outline");
    expect(5.0, north, {0x22, 0x33, 0xaa}, "route outline");
  }
  // Behind the vehicle the avenue's own body and outline.
  expect(-3.5, 40, {255, 245, 159}, "street body behind the vehicle");
  expect(-5.0, 40, {173, 173, 157}, "street outline behind the vehicle");
  // The range rings' borders, "#ffa500", at 40 and 80 m.
  for (const double r : {-80.0, -40.0, 40.0, 80.0}) expect(r, 100.0, {255, 165, 0}, "range ring border");
  // The trail the vehicle left on its way there.
  EXPECT_GT(host.Canvas()->GetBreadcrumbTrail()->VertexCount(), 0u);

  // The turn arrows: the one at the corner 150 m north, where the route
  // turns east, covers the avenue in its fill "#ff9000".
  host.EnableTurnArrows();
  ASSERT_TRUE(Kx::Test::FrameUntilComplete(host));
  const TownPicture arrows(host);
  const auto corner = arrows.At(0, 140);
  ASSERT_TRUE(corner);
  EXPECT_NEAR((*corner)[0], 255, 8);
  EXPECT_NEAR((*corner)[1], 144, 24);
  EXPECT_NEAR((*corner)[2], 0, 24);
  Kx::Test::ExpectMatchesReference(arrows.Image(), "town-route.png", 8, 0.02);
}

// A label the culling admitted this frame: its projected bounds in pixels
// from the top-left corner, and its halo colour as drawn.
struct AdmittedLabel {
  std::array<std::array<double, 2>, 4> quad;
  KxMapColor halo;
};

std::vector<AdmittedLabel> AdmittedLabels(const KxMapCanvas& canvas, uint32_t width, uint32_t height) {
  std::vector<AdmittedLabel> labels;
  const auto instructions = canvas.CullRenderInstructions();
  if (!instructions) return labels;
  for (const auto* map : {&instructions->FlatLabelRenderInstructions(), &instructions->FlatPointLabelRenderInstructions()}) {
    for (const auto& entry : *map) {
      for (const KxMapLabelInstruction& label : entry.second) {
        for (const auto& tetragon : label.presentation->TetragonBounds()) {
          AdmittedLabel admitted{{}, label.haloColor.Faded(label.presentation->Transparency())};
          for (int i = 0; i < 4; ++i) {
            admitted.quad[i] = {(tetragon.corners[i][0] + 1.0) / 2.0 * width,
                                (1.0 - tetragon.corners[i][1]) / 2.0 * height};
          }
          labels.push_back(admitted);
        }
      }
    }
  }
  return labels;
}

// Whether (x, y) lies inside the convex quadrilateral or within `margin`
// pixels of it.
bool NearQuad(const std::array<std::array<double, 2>, 4>& q, double x, double y, double margin) {
  int sign = 0;
  bool inside = true;
  for (int i = 0; i < 4; ++i) {
    const auto& a = q[i];
    const auto& b = q[(i + 1) % 4];
    const double cross = (b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0]);
    const int s = cross > 0 ? 1 : -1;
    if (sign == 0) sign = s;
    if (s != sign) inside = false;
  }
  if (inside) return true;
  for (int i = 0; i < 4; ++i) {
    const auto& a = q[i];
    const auto& b = q[(i + 1) % 4];
    const double dx = b[0] - a[0], dy = b[1] - a[1];
    const double t = std::clamp(((x - a[0]) * dx + (y - a[1]) * dy) / std::max(dx * dx + dy * dy, 1e-9), 0.0, 1.0);
    if (std::hypot(x - (a[0] + t * dx), y - (a[1] + t * dy)) <= margin) return true;
  }
  return false;
}

// Street names in a top-down view of the town with every other layer
// (icons and the host's annotations too) switched off: the dark text pixels all lie inside the projected bounds of
// the labels the culling admitted, and the light halo borders them.
TEST(RenderScene, TheTownsStreetNamesLieInsideTheirLabelsBounds) {
  Kx::Test::TempDir folder;
  const Kx::Tools::RenderOptions options = Kx::Test::TownOptions(folder.WriteFile("text-only.json", R"({
    "view": {"default_zoom": 3.0, "default_declination_upper_bound": -90.0, "render_order": ["text_2d"],
             "defaults": {"show_sky": false, "show_roads": false, "show_regions": false, "show_route": false,
                          "show_car": false, "show_adi": false, "show_map_scale": false, "show_3d_text": false,
                          "show_traffic_highlight": false, "show_2d_annotations": false,
                          "show_3d_annotations": false, "show_model_annotations": false,
                          "show_screen_annotations": false, "show_billboard_label_annotations": false,
                          "disable_vehicle_smoothing": true}},
    "vehicle": {"range_rings": {"enabled": false}},
    "cull": {"culls_per_second": 100000, "adds_per_second": 100000}})"));
  Kx::Tools::SceneHost host;
  ASSERT_TRUE(Kx::Test::OpenTown(host, options));
  const RgbaImage image = host.Read();
  const auto labels = AdmittedLabels(*host.Canvas(), image.width, image.height);
  ASSERT_FALSE(labels.empty());
  // The ground is the picture's most common colour.
  std::map<uint32_t, size_t> counts;
  for (uint32_t y = 0; y < image.height; ++y) {
    for (uint32_t x = 0; x < image.width; ++x) {
      const uint8_t* p = image.At(x, y);
      ++counts[uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]];
    }
  }
  const uint32_t ground = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                            return a.second < b.second;
                          })->first;
  // Black text ("#000000ff") blends darker than the ground. Next to its
  // glyphs a label's own halo (white "#ffffffa0" on streets, pale yellow
  // "#fff59fa0" on arterials) shows at full strength over the ground.
  auto text = [&image](uint32_t x, uint32_t y) {
    const uint8_t* p = image.At(x, y);
    return p[0] < 190 && p[1] < 185 && p[2] < 175;
  };
  auto showsHalo = [&image, ground](const KxMapColor& halo, uint32_t x, uint32_t y) {
    const uint8_t* p = image.At(x, y);
    const double a = halo.a / 255.0;
    const double colour[3] = {double(halo.r), double(halo.g), double(halo.b)};
    for (int c = 0; c < 3; ++c) {
      const double under = (ground >> (16 - 8 * c)) & 0xFF;
      if (std::abs(p[c] - (a * colour[c] + (1.0 - a) * under)) > 12.0) return false;
    }
    return true;
  };
  size_t texts = 0, outside = 0, unbordered = 0;
  std::string firstOutside, firstUnbordered;
  for (uint32_t y = 0; y < image.height; ++y) {
    for (uint32_t x = 0; x < image.width; ++x) {
      if (!text(x, y)) continue;
      ++texts;
      // The halos of the labels this pixel can belong to.
      std::vector<KxMapColor> halos;
      for (const auto& label : labels) {
        if (NearQuad(label.quad, x + 0.5, y + 0.5, 1.5)) halos.push_back(label.halo);
      }
      const uint8_t* p = image.At(x, y);
      const std::string where = " first at " + std::to_string(x) + ", " + std::to_string(y) + ": " +
                                std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]);
      if (halos.empty() && outside++ == 0) firstOutside = where;
      bool bordered = false;
      for (int dy = -4; dy <= 4 && !bordered; ++dy) {
        for (int dx = -4; dx <= 4 && !bordered; ++dx) {
          const int nx = int(x) + dx, ny = int(y) + dy;
          if (nx < 0 || ny < 0 || nx >= int(image.width) || ny >= int(image.height)) continue;
          for (const KxMapColor& halo : halos) bordered = bordered || showsHalo(halo, nx, ny);
        }
      }
      if (!bordered && unbordered++ == 0) firstUnbordered = where;
    }
  }
  EXPECT_GT(texts, 100u);
  EXPECT_EQ(outside, 0u) << "of " << texts << " text pixels;" << firstOutside;
  EXPECT_EQ(unbordered, 0u) << "of " << texts << " text pixels;" << firstUnbordered;
  if (outside > 0 || unbordered > 0) {
    std::filesystem::create_directories(Kx::Test::TestOutputFolder());
    Kx::Tools::WriteRgbaPng(Kx::Test::TestOutputFolder() + "/street-names.png", image, nullptr);
  }
}

// The scene host's own annotations: the pin standing 60 m east and north of
// the centre, and the badge in the screen's top-right corner.
TEST(RenderScene, TheTownShowsTheHostsAnnotations) {
  const Kx::Tools::RenderOptions options = Kx::Test::TownOptions(kSource + "/tools/render/town-view.json");
  Kx::Tools::SceneHost host;
  ASSERT_TRUE(Kx::Test::OpenTown(host, options));
  const TownPicture town(host);
  const auto pin = town.At(60.0, 60.0);
  ASSERT_TRUE(pin);
  EXPECT_TRUE(Kx::Test::RectHasColour(town.Image(), 0, 0, 1, 1, std::array<uint8_t, 3>{235, 230, 220}, 1));
  for (int c = 0; c < 3; ++c) EXPECT_NEAR((*pin)[c], (std::array<int, 3>{0xd0, 0x20, 0x30})[c], 3) << c;
  EXPECT_TRUE(Kx::Test::RectHasColour(town.Image(), 800 - 40 + 4, 16 + 4, 16, 16, std::array<uint8_t, 3>{0x20, 0x50, 255}, 2));
}

}  // namespace

namespace {

// The presentation of the canvas's first group icon in play; null while it
// has none. (Groups formed before the labels were placed afresh stay culled.)
std::shared_ptr<KxMapCullObjectPresentation> FirstGroupIcon(const KxMapCanvas& canvas) {
  const auto& data = canvas.GetGroupIconRenderData();
  if (!data) return nullptr;
  for (const auto& renderData : *data) {
    if (!renderData || !renderData->HasSegments() || !renderData->GetSegments().texts) continue;
    for (const auto& text : *renderData->GetSegments().texts) {
      if (text.presentation && !text.presentation->IsCulled()) return text.presentation;
    }
  }
  return nullptr;
}

// The town zoomed out over Harbour Street, where two shops stand 8 m apart
// and the view document puts points of interest into one group: their icons
// overlap, so both give way to one group icon ("group.png", a purple disc,
// standing on the point of its first member) with the member count over its
// middle.
TEST(RenderScene, CollidingPoisShowAsOneGroupIconWithTheirCount) {
  const Kx::Tools::RenderOptions options = Kx::Test::TownOptions(kSource + "/tools/render/town-groups-view.json");
  Kx::Tools::SceneHost host;
  // Complete once the group has formed and faded in, and the shops out.
  ASSERT_TRUE(Kx::Test::OpenTown(host, options));
  const std::shared_ptr<KxMapCullObjectPresentation> group = FirstGroupIcon(*host.Canvas());
  ASSERT_TRUE(group) << "no group icon formed";
  ASSERT_GE(group->Transition(), 1.0f);
  const RgbaImage image = host.Read();

  // (longitude, latitude, height)
  const auto at = Kx::math::globalToLatLon(group->CullObjectModel()->GetPositionDM5());
  const auto pixel = host.Engine().WorldToViewport(host.View(), Kx::math::LatLonHeight(at[1], at[0], 0));
  ASSERT_TRUE(pixel);
  // The 40 px icon stands on the point, its middle 20 px above it.
  const int x = int((*pixel)[0]);
  const int row = int(image.height) - 1 - int((*pixel)[1]) - 20;
  ASSERT_TRUE(x > 20 && x + 20 < int(image.width) && row > 20 && row + 20 < int(image.height));
  EXPECT_TRUE(Kx::Test::RectHasColour(image, uint32_t(x - 13), uint32_t(row - 1), 3, 3,
                                      std::array<uint8_t, 3>{115, 51, 179}, 4));
  // The count, black "#000000" in its light outline, lies over the middle
  // and nowhere else on the disc.
  size_t inside = 0, outside = 0;
  for (int y = row - 16; y <= row + 16; ++y) {
    for (int column = x - 16; column <= x + 16; ++column) {
      const uint8_t* p = image.At(uint32_t(column), uint32_t(y));
      if (p[0] > 50 || p[1] > 50 || p[2] > 50) continue;
      ++(std::abs(column - x) <= 7 && std::abs(y - row) <= 8 ? inside : outside);
    }
  }
  EXPECT_GT(inside, 6u);
  EXPECT_EQ(outside, 0u);
  // Neither shop shows its own icon (poi.png's red) or name ("#002c9c").
  size_t shops = 0;
  for (int y = std::max(0, row - 60); y < std::min(int(image.height), row + 40); ++y) {
    for (int column = std::max(0, x - 100); column < std::min(int(image.width), x + 100); ++column) {
      const uint8_t* p = image.At(uint32_t(column), uint32_t(y));
      const bool red = p[0] > 180 && p[1] < 80 && p[2] < 80;
      const bool blue = p[0] < 60 && p[1] < 100 && p[2] > 120;
      if (red || blue) ++shops;
    }
  }
  EXPECT_EQ(shops, 0u);
  Kx::Test::ExpectMatchesReference(image, "town-groups", 8, 0.02);
}

}  // namespace
