#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "GenericProxy/Raster/KxBingTileProvider.h"
#include "GenericProxy/Cache/KxCache.h"
#include "GenericProxy/KxGenericProxyFactoryTSI.h"
#include "GenericProxy/Raster/KxGenericRasterTileProxy.h"
#include "GenericProxy/Routes/KxNavSimulator.h"
#include "RenderEngine/Builders/KxMapGroupIconBuilder.h"
#include "RenderEngine/Builders/KxMapRasterTileBuilder.h"
#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Builders/KxMapRouteEdgeBuilder.h"
#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/Culling/KxMapCullObjectPresentation.h"
#include "RenderEngine/Culling/KxMapCullRenderInstructions.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Engine/KxMapTileCache.h"
#include "RenderEngine/Overlays/KxMapBreadcrumbTrail.h"
#include "RenderEngine/Overlays/KxMapScale.h"
#include "TownPicture.h"
#include "TownScene.h"
#include "foundation/Math/GlobalGrid.h"
#include "foundation/Math/LatLonHeight.h"
#include "render/RenderScene.h"
#include "support/ImageCompare.h"
#include "support/ProjectFolders.h"
#include "support/RecordingGlesDevice.h"
#include "support/TempDir.h"
#include "support/TimeLimit.h"
#include "support/TownFolder.h"
#include "support/TownImagery.h"
#include "support/TownManifest.h"
#include "tileserver/TileServer.h"

using Kx::Tools::RgbaImage;

namespace {

using Kx::Test::TownPicture;
using Kx::Test::TownViewWithoutIncidents;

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

// A still picture shows the traffic layer at its full strength from its
// first frame: its fade-in, half a second of frames, kept every still
// picture from being complete.
TEST(RenderScene, TheStillPictureShowsTheTrafficLayerFromItsFirstFrame) {
  Kx::Tools::RenderOptions options;
  options.resources = kSource + "/resources";
  options.stillPicture = true;
  Kx::Tools::SceneHost host;
  std::string error;
  ASSERT_TRUE(host.Open(options, error)) << error;
  host.Frame();
  EXPECT_EQ(host.Canvas()->TrafficBlend(), 1.0f);
  EXPECT_FALSE(host.Canvas()->Completeness().LastFrame().animating);
}

}  // namespace
