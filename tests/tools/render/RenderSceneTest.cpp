#include "render/RenderScene.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "GenericProxy/KxBingTileProvider.h"
#include "GenericProxy/KxCache.h"
#include "GenericProxy/KxGenericProxyFactoryTSI.h"
#include "GenericProxy/KxGenericRasterTileProxy.h"
#include "GenericProxy/KxNavSimulator.h"
#include "RenderEngine/Builders/KxMapRasterTileBuilder.h"
#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Builders/KxMapRouteEdgeBuilder.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Engine/KxMapTileCache.h"
#include "support/TownFolder.h"
#include "support/TownImagery.h"
#include "tileserver/TileServer.h"

#include "support/ImageCompare.h"
#include "support/TempDir.h"

using Kx::Tools::RgbaImage;

namespace {

const std::string kSource = VELMARA_SOURCE_DIR;
const std::string kDemoView = kSource + "/tools/render/demo-view.json";

// The ground colour of the built-in view document.
void ExpectGround(const RgbaImage& image, uint32_t x, uint32_t y) {
  const uint8_t* pixel = image.At(x, y);
  const int ground[4] = {235, 230, 220, 255};
  for (int c = 0; c < 4; ++c) EXPECT_NEAR(pixel[c], ground[c], 1) << "channel " << c << " at " << x << ", " << y;
}

// Without the sky the demo view shows the ground colour; renderers that land
// add their layers to the reference.
TEST(RenderScene, TheDemoViewMatchesItsReference) {
  Kx::Tools::RenderOptions options;
  options.resources = kSource + "/resources";
  options.viewJson = kDemoView;
  options.frames = 3;
  RgbaImage image;
  std::string error;
  ASSERT_TRUE(Kx::Tools::RenderScene(options, image, error)) << error;
  ASSERT_EQ(image.width, 800u);
  ASSERT_EQ(image.height, 480u);
  ExpectGround(image, 0, 0);
  ExpectGround(image, 400, 240);
  ExpectGround(image, 799, 479);
  Kx::Test::ExpectMatchesReference(image, "demo-view.png", 2, 0.001);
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
  RgbaImage image;
  std::string error;
  ASSERT_TRUE(Kx::Tools::RenderScene(options, image, error)) << error;
  ASSERT_EQ(image.width, 800u);
  ASSERT_EQ(image.height, 480u);
  ExpectGround(image, 0, 0);
  Kx::Test::ExpectMatchesReference(image, "town.png", 8, 0.005);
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
  EXPECT_EQ(report.frames < 4u, report.sceneComplete);
}

// The scene's data sources are the engine's factory, as the host binding
// makes it: tiles download into the cache of a temporary work folder, where
// the fonts are linked and the scene runs.
TEST(RenderScene, TheTownLoadsThroughTheFactoryInAWorkFolder) {
  Kx::Tools::RenderOptions options;
  options.resources = kSource + "/resources";
  options.viewJson = kSource + "/tools/render/town-view.json";
  options.town = true;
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
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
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
    EXPECT_TRUE(aerial->WaitReady(std::chrono::seconds(10)));
  }
  EXPECT_EQ(std::filesystem::current_path().string(), before);
}

// With aerial photos shown, the town's tiles get their imagery from the
// loopback server through the factory's raster source: the metadata with
// the made-up key, then each tile's four images into raster.db and onto the
// tile, every segment textured.
TEST(RenderScene, TheTownsImageryComesOverLoopbackOntoItsTiles) {
  Kx::Tools::RenderOptions options;
  options.resources = kSource + "/resources";
  options.viewJson = kSource + "/tools/render/town-aerial-view.json";
  options.town = true;
  Kx::Tools::SceneHost host;
  std::string error;
  ASSERT_TRUE(host.Open(options, error)) << error;
  ASSERT_TRUE(host.LoadUntilComplete(options.loadLimit));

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
  const std::string command = std::string(VELMARA_BINARY_DIR) + "/tools/render/velmara_render --frames 2 --width 120" +
                              " --height 90 --view-json " + kDemoView + " --out " + out + " > /dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  RgbaImage image;
  std::string error;
  ASSERT_TRUE(Kx::Tools::ReadRgbaPng(out, image, &error)) << error;
  EXPECT_EQ(image.width, 120u);
  EXPECT_EQ(image.height, 90u);
  ExpectGround(image, 60, 45);
  for (const char* bad : {"--width 0", "--lat 12", "--lat 91 --lon 0", "--lat 1 --lon nan"}) {
    EXPECT_NE(std::system((std::string(VELMARA_BINARY_DIR) + "/tools/render/velmara_render " + bad + " 2>/dev/null")
                              .c_str()),
              0)
        << bad;
  }
}

}  // namespace
