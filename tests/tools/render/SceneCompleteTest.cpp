// "Scene complete" as a host reads it (the view state's flag): the picture
// read at the first complete frame is the final one.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Engine/KxMapTileCache.h"
#include "TownScene.h"
#include "support/FakeTime.h"
#include "support/FreshProcess.h"
#include "support/ImageCompare.h"
#include "support/TempDir.h"
#include "support/TownFolder.h"
#include "support/TownManifest.h"
#include "tileserver/TileServer.h"

namespace {

using Kx::Tools::RecordedRequest;
using Kx::Tools::RgbaImage;
using Kx::Tools::ScriptedResponse;

const std::string kSource = VELMARA_SOURCE_DIR;

bool Complete(Kx::Tools::SceneHost& host) {
  IKxMapEngine::EngineState state;
  return host.Engine().GetViewState(host.View(), state) && state.m_sceneComplete;
}

// The town's views as the render command draws them (the default one with
// the host's route, pin and badge), and as a view document without test
// rates places its labels: a few tests a frame, so that a pass over the
// candidates takes many frames, or the spatial index deciding every frame.
// 300 frames after the first complete one the camera has not moved and the
// picture is the same, pixel for pixel.
TEST(SceneComplete, TheFirstCompletePictureIsTheFinalOne) {
  Kx::Test::TempDir folder;
  const std::string topDown = R"("view": {"default_zoom": 3.0, "default_declination_upper_bound": -90.0,
                                          "defaults": {"show_sky": false, "disable_vehicle_smoothing": true}})";
  const std::string views[] = {
      kSource + "/tools/render/town-labels-view.json",
      kSource + "/tools/render/town-view.json",
      folder.WriteFile("built-in-rates.json", "{" + topDown + "}"),
      folder.WriteFile("built-in-rates-tilted.json",
                       R"({"view": {"defaults": {"show_sky": false, "disable_vehicle_smoothing": true}}})"),
      folder.WriteFile("spatial-index.json", "{" + topDown + R"(, "cull": {"use_spatial_index": true}})"),
  };
  for (const std::string& view : views) {
    SCOPED_TRACE(view);
    const Kx::Tools::RenderOptions options = Kx::Test::TownOptions(view);
    Kx::Tools::SceneHost host;
    std::string error;
    ASSERT_TRUE(host.Open(options, error)) << error;
    ASSERT_TRUE(Kx::Test::FrameUntilComplete(host));
    const RgbaImage first = host.Read();
    for (int frame = 0; frame < 300; ++frame) host.Frame();
    EXPECT_TRUE(Complete(host));
    Kx::Test::ExpectImagesMatch(host.Read(), first, "complete-" + std::filesystem::path(view).stem().string(), 0,
                                0.0);
  }
}

// After the picture was final, a camera move or a resize: the view state
// says the scene is not complete before the next frame runs, and says it
// again once the new picture is final.
TEST(SceneComplete, AMoveOrAResizeTakesItBackUntilTheNewPictureIsFinal) {
  Kx::Tools::RenderOptions options = Kx::Test::TownOptions(kSource + "/tools/render/town-labels-view.json");
  options.hostObjects = false;
  Kx::Tools::SceneHost host;
  std::string error;
  ASSERT_TRUE(host.Open(options, error)) << error;
  Kx::Tools::TownManifest town;
  ASSERT_TRUE(Kx::Tools::LoadTownManifest(Kx::Tools::TownFolder(), &town, &error)) << error;
  ASSERT_TRUE(Kx::Test::FrameUntilComplete(host));
  const struct {
    const char* what;
    std::function<void(IKxMapEngine&, const IKxMapEngine::View*)> change;
  } rows[] = {
      {"look 200 m further north",
       [&town](IKxMapEngine& engine, const IKxMapEngine::View* view) {
         engine.LookAt(view, town.centre.lat + 200 / 111320.0, town.centre.lon, 0);
       }},
      {"resize", [](IKxMapEngine& engine, const IKxMapEngine::View* view) { engine.ResizeView(view, 0, 0, 640, 400); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const RgbaImage before = host.Read();
    row.change(host.Engine(), host.View());
    EXPECT_FALSE(Complete(host));
    ASSERT_TRUE(Kx::Test::FrameUntilComplete(host));
    const RgbaImage after = host.Read();
    EXPECT_NE(before.pixels, after.pixels);
  }
}

// Model annotations whose model never gets what it draws with (a model
// file that is not there, bytes that are no model): the picture is final
// without them.
TEST(SceneComplete, AModelThatCannotLoadDoesNotHoldThePictureBack) {
  Kx::Tools::RenderOptions options = Kx::Test::TownOptions(kSource + "/tools/render/town-labels-view.json");
  options.hostObjects = false;
  Kx::Tools::SceneHost host;
  std::string error;
  ASSERT_TRUE(host.Open(options, error)) << error;
  IKxMapEngine& engine = host.Engine();
  const std::string junk = "no model at all";
  const std::shared_ptr<IKxMapEngine::Model> models[] = {
      engine.AddModel(std::string("none.bin")),
      engine.AddModel(reinterpret_cast<const unsigned char*>(junk.data()), unsigned(junk.size()))};
  for (const auto& model : models) {
    ASSERT_TRUE(engine.AddModelAnnotation(host.View(), eKxMapLayer(5), model, 0, 0, 0));
  }
  EXPECT_TRUE(Kx::Test::FrameUntilComplete(host));
}

// Dark text pixels ("#000000" glyphs) of a top-down town picture, outside
// the scale bar's corner.
size_t TextPixels(const RgbaImage& image) {
  size_t text = 0;
  for (uint32_t y = 0; y < image.height; ++y) {
    for (uint32_t x = 0; x < image.width; ++x) {
      if (x + 160 >= image.width && y + 50 >= image.height) continue;
      const uint8_t* p = image.At(x, y);
      if (p[0] < 60 && p[1] < 60 && p[2] < 60) ++text;
    }
  }
  return text;
}

std::string ReadFile(const std::string& path, bool* found) {
  std::ifstream in(path, std::ios::binary);
  *found = static_cast<bool>(in);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The town's street names from straight above, its vector service down
// until `Up`, on a clock the test sets: the wall-clock seconds of the
// tiles' retries.
class TownServiceDown {
 public:
  static constexpr long kStart = 1800000000;

  explicit TownServiceDown(Kx::Test::FakeTime& clock) : m_clock(clock) { m_clock.SetTime(kStart); }

  ::testing::AssertionResult Open() {
    Kx::Tools::RenderOptions options = Kx::Test::TownOptions(kSource + "/tools/render/town-labels-view.json");
    options.hostObjects = false;
    std::string error;
    if (!host.Open(options, error)) return ::testing::AssertionFailure() << error;
    Kx::Tools::TownManifest town;
    if (!Kx::Tools::LoadTownManifest(Kx::Tools::TownFolder(), &town, &error))
      return ::testing::AssertionFailure() << error;
    m_prefix = "/" + town.vectorFolder + "/";
    host.Server()->SetHandler(m_prefix, [this](const RecordedRequest& request) {
      if (m_down) return ScriptedResponse::Status(503);
      bool found = false;
      const std::string bytes = ReadFile(Kx::Tools::TownFolder() + request.path, &found);
      return found ? ScriptedResponse::Ok(bytes) : ScriptedResponse::Status(404);
    });
    return ::testing::AssertionSuccess();
  }
  void Up() { m_down = false; }
  // Past the retry time of tiles that failed `seconds` ago.
  void Advance(long seconds) { m_clock.SetTime(m_now += seconds); }

  // Frames until every tile of the view has failed, none of them complete.
  ::testing::AssertionResult FramesUntilAllFailed() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!AllFailed()) {
      if (std::chrono::steady_clock::now() > deadline) return ::testing::AssertionFailure() << "tiles still load";
      host.Frame();
      if (Complete(host)) return ::testing::AssertionFailure() << "complete while the tiles load";
    }
    return ::testing::AssertionSuccess();
  }
  bool AllFailed() const {
    const auto& tiles = host.Canvas()->TileCache()->Tiles();
    return !tiles.empty() && std::all_of(tiles.begin(), tiles.end(), [](const auto& entry) {
      return entry.second->GetTileDataState(eTileDataType_Vector) == KxMapTile::eState_Failed;
    });
  }
  size_t Requests() const {
    size_t count = 0;
    for (const auto& request : host.Server()->Requests()) count += request.path.rfind(m_prefix, 0) == 0;
    return count;
  }

  Kx::Tools::SceneHost host;

 private:
  Kx::Test::FakeTime& m_clock;
  long m_now = kStart;
  std::string m_prefix;
  std::atomic<bool> m_down{true};
};

// The service is down when the view first asks for its tiles: every tile
// fails, and the view does not report its scene complete while they wait
// for their retry. The service comes up and the clock passes the retry
// time: the picture read at the first complete frame has the street names.
TEST(SceneComplete, TilesThatFailOnceAreRetriedBeforeThePictureCounts) {
  EXPECT_IN_FRESH_PROCESS({
    TownServiceDown town(Kx::Test::FakeTimeFactory::Install());
    ASSERT_TRUE(town.Open());
    ASSERT_TRUE(town.FramesUntilAllFailed());
    for (int frame = 0; frame < 30; ++frame) {
      town.host.Frame();
      ASSERT_FALSE(Complete(town.host)) << "complete while the tiles wait for their retry";
    }
    town.Up();
    town.Advance(6);
    ASSERT_TRUE(Kx::Test::FrameUntilComplete(town.host));
    const RgbaImage image = town.host.Read();
    EXPECT_GT(TextPixels(image), 400u);
    if (HasFailure()) Kx::Tools::WriteRgbaPng(Kx::Test::TestOutputFolder() + "/retried.png", image, nullptr);
  });
}

// A service that stays down: once every tile has failed on its retry too,
// the picture is final without them (ground), and the view says so; the
// tiles are asked for again on their back-off.
TEST(SceneComplete, AServiceThatStaysDownSettlesOnceTheRetriesFailed) {
  EXPECT_IN_FRESH_PROCESS({
    TownServiceDown town(Kx::Test::FakeTimeFactory::Install());
    ASSERT_TRUE(town.Open());
    ASSERT_TRUE(town.FramesUntilAllFailed());
    const size_t first = town.Requests();
    town.Advance(6);
    ASSERT_TRUE(Kx::Test::FrameUntilComplete(town.host));
    EXPECT_TRUE(town.AllFailed());
    EXPECT_GE(town.Requests(), 2 * first);
    EXPECT_EQ(TextPixels(town.host.Read()), 0u);
  });
}

}  // namespace
