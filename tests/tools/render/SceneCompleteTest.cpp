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
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "GenericProxy/KxCache.h"
#include "GenericProxy/KxGenericProxyFactoryTSI.h"
#include "RenderEngine/Camera/KxMapViewingAlgorithm.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Engine/KxMapEngine.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Engine/KxMapTileCache.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Gpu/KxMapTextureLoader.h"
#include "PlacedCopies.h"
#include "RenderEngine/Proxy/KxMapLandmarks.h"
#include "TerrainGround.h"
#include "TownScene.h"
#include "support/FakeTime.h"
#include "support/FreshProcess.h"
#include "support/HeldAnswers.h"
#include "support/ImageCompare.h"
#include "support/ProjectFolders.h"
#include "support/TempDir.h"
#include "support/TimeLimit.h"
#include "support/TownFolder.h"
#include "support/TownImagery.h"
#include "support/TownLandmarks.h"
#include "support/TownManifest.h"
#include "tileserver/TileServer.h"

namespace {

using Kx::Tools::RecordedRequest;
using Kx::Tools::RgbaImage;
using Kx::Tools::ScriptedResponse;

const std::string kSource = Kx::Test::SourceFolder();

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

// The 3-D town on its terrain, with aerial imagery, landmarks and 3-D text,
// at 30 and at 120 frames a second: the camera stands on the terrain as it is
// drawn, never under it in any frame, and the picture is complete only once
// it stands there, within 2 s of the host's clock after the last tile came
// in, at either rate. 200 frames later it is the same picture.
TEST(SceneComplete, OnTerrainTheCameraStandsStillWithinTwoSecondsOfTheLastTile) {
  Kx::Test::TempDir folder;
  const std::string view = folder.WriteFile("terrain-3d-text.json", R"({"view": {"default_zoom": 0.0, "defaults": {
      "show_sky": false, "disable_vehicle_smoothing": true, "show_terrain_aerial": true, "show_landmarks": true,
      "show_3d_text": true, "show_traffic_incidents": false}},
    "cull": {"culls_per_second": 100000, "adds_per_second": 100000}})");
  for (const int rate : {30, 120}) {
    SCOPED_TRACE(std::to_string(rate) + " frames a second");
    Kx::Tools::RenderOptions options = Kx::Test::TownOptions(view);
    options.hostObjects = false;
    options.width = 320;
    options.height = 240;
    Kx::Tools::SceneHost host;
    std::string error;
    ASSERT_TRUE(host.Open(options, error)) << error;
    const float dt = 1.0f / rate;
    // Host time, the sum of the frame times: at the end of the last frame
    // whose tiles still waited for data or work, and at the first complete.
    double clock = 0.0, lastTile = 0.0;
    const auto deadline = std::chrono::steady_clock::now() + Kx::Test::TimeLimit(std::chrono::seconds(60));
    Kx::Test::GroundWatch watch(1.0, true);
    while (!Complete(host) && std::chrono::steady_clock::now() < deadline) {
      host.Frame(dt);
      watch.Look(*host.Canvas());
      clock += dt;
      const KxMapSceneCompleteness::Frame& frame = host.Canvas()->Completeness().LastFrame();
      if (!frame.tilesSettled || !frame.workDone) lastTile = clock;
    }
    ASSERT_TRUE(Complete(host)) << host.Missing();
    EXPECT_TRUE(watch.OnTheGround(1));
    EXPECT_GT(host.Canvas()->SmoothedElevation(), 0.0) << "the camera stands on the terrain";
    EXPECT_LE(clock - lastTile, 2.0) << "seconds from the last tile to complete";
    ::testing::Test::RecordProperty("seconds_from_last_tile_to_complete_at_" + std::to_string(rate),
                                    std::to_string(clock - lastTile));
    const double height = host.Canvas()->SmoothedElevation();
    const RgbaImage complete = host.Read();
    for (int frame = 0; frame < 200; ++frame) host.Frame(dt);
    EXPECT_TRUE(Complete(host));
    EXPECT_EQ(host.Canvas()->SmoothedElevation(), height);
    Kx::Test::ExpectImagesMatch(host.Read(), complete, "complete-on-terrain-" + std::to_string(rate), 0, 0.0);
  }
}

// A vehicle that glides to its fixes, followed by the 3-D camera: the
// picture is complete once the vehicle stands at its last fix, and stays.
TEST(SceneComplete, AGlidingVehicleStandsStillBeforeThePictureIsComplete) {
  Kx::Test::TempDir folder;
  const std::string view = folder.WriteFile("gliding.json", R"({"view": {"default_zoom": 0.0, "defaults": {
      "show_sky": false, "disable_vehicle_smoothing": false}},
    "cull": {"culls_per_second": 100000, "adds_per_second": 100000}})");
  Kx::Tools::RenderOptions options = Kx::Test::TownOptions(view);
  options.width = 400;
  options.height = 240;
  Kx::Tools::SceneHost host;
  std::string error;
  ASSERT_TRUE(host.Open(options, error)) << error;
  ASSERT_TRUE(host.Vehicle());
  IKxMapEngine& engine = host.Engine();
  engine.SetInteractionMode(host.View(), IKxMapEngine::eInteractionMode_FollowVehicle);
  engine.SetVehiclePosition(host.Vehicle()->lat, host.Vehicle()->lon, 10.0f, 15);
  ASSERT_TRUE(Kx::Test::FrameUntilComplete(host));
  engine.SetVehiclePosition(host.Vehicle()->lat + 40 / 111320.0, host.Vehicle()->lon, 30.0f, 25);
  ASSERT_TRUE(Kx::Test::FrameUntilComplete(host));
  const RgbaImage complete = host.Read();
  for (int frame = 0; frame < 200; ++frame) host.Frame();
  EXPECT_TRUE(Complete(host));
  Kx::Test::ExpectImagesMatch(host.Read(), complete, "complete-gliding-vehicle", 0, 0.0);
}

// After the picture was final, a camera move or a resize: the view state
// says the scene is not complete before the next frame runs, and says it
// again once the new picture is final. No frame on the way places a name
// twice.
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
    Kx::Test::PlacedCopiesWatch watch;
    ASSERT_TRUE(Kx::Test::FrameUntilComplete(host, watch));
    EXPECT_TRUE(watch.OneCopyAtATime(1.0f / 30));
    const RgbaImage after = host.Read();
    EXPECT_NE(before.pixels, after.pixels);
  }
}

// The town from straight above at 320 x 240, every tile of both zooms
// loaded: after the host zooms half a level in or out with no transition,
// the picture is complete within a second of the host's clock and of its
// last change, at 60, 30 and 10 frames a second alike. The labels follow a
// zoom that holds after half a second (the rebuild delay of 30 counts
// frames of 1/60 s), not after 30 frames.
TEST(SceneComplete, AfterAZoomThePictureIsCompleteWithinASecondAtAnyFrameRate) {
  Kx::Tools::SceneHost host;
  ASSERT_TRUE(Kx::Test::OpenSmallTown(host, kSource + "/tools/render/town-labels-view.json"));
  IKxMapEngine& engine = host.Engine();
  engine.SetTransitionTime(host.View(), 0.0f);
  constexpr float kZoom = 3.0f;
  for (const float zoom : {kZoom + 0.5f, kZoom - 0.5f, kZoom}) {
    engine.SetZoomLevel(host.View(), zoom);
    ASSERT_TRUE(Kx::Test::FrameUntilComplete(host));
  }
  for (const int rate : {60, 30, 10}) {
    for (const float by : {0.5f, -0.5f}) {
      SCOPED_TRACE(testing::Message() << rate << " frames a second, zoom by " << by);
      engine.SetZoomLevel(host.View(), kZoom + by);
      const float dt = 1.0f / rate;
      RgbaImage last = host.Read();
      double seconds = 0.0, changed = 0.0;
      std::optional<double> labels;  // when the labels followed the zoom
      while (!Complete(host) && seconds < 10.0) {
        host.Frame(dt);
        seconds += dt;
        RgbaImage now = host.Read();
        if (now.pixels != last.pixels) changed = seconds;
        last = std::move(now);
        if (!labels && host.Canvas()->ViewingAlgorithm()->GetLabelZoom() == kZoom + by) labels = seconds;
      }
      ASSERT_TRUE(Complete(host)) << "not complete after " << seconds << " s";
      ASSERT_TRUE(labels);
      EXPECT_LE(*labels, 0.5 + dt + 1e-3);
      EXPECT_LE(seconds - changed, 1.0) << "complete after " << seconds << " s";
      // Half a second, the labels' rebuild and their fade of half a second.
      EXPECT_LT(seconds, 3.0);
      engine.SetZoomLevel(host.View(), kZoom);
      ASSERT_TRUE(Kx::Test::FrameUntilComplete(host));
    }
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

// The town seen through a view document, one of its services (the kind of
// tile data it fills) answering `status` until `Up`, on clocks the test
// sets: the seconds of the tiles' retries (5 s after the first
// failure, then 10, 15, ... s). By default the street names from straight
// above and the vector service.
class TownServiceDown {
 public:
  static constexpr long kStart = 1800000000;

  TownServiceDown(Kx::Test::FakeTime& clock, int status, eTileDataType kind = eTileDataType_Vector,
                  const std::string& view = kSource + "/tools/render/town-labels-view.json")
      : m_clock(clock), m_status(status), m_kind(kind), m_view(view) {
    At(0);
  }

  ::testing::AssertionResult Open() {
    Kx::Tools::RenderOptions options = Kx::Test::TownOptions(m_view);
    options.hostObjects = false;
    std::string error;
    if (!host.Open(options, error)) return ::testing::AssertionFailure() << error;
    Kx::Tools::TownManifest town;
    if (!Kx::Tools::LoadTownManifest(Kx::Tools::TownFolder(), &town, &error))
      return ::testing::AssertionFailure() << error;
    // Where the service's requests go, and the town's folder of its files.
    std::string folder;
    switch (m_kind) {
      case eTileDataType_Vector:
        m_prefix = "/" + town.vectorFolder + "/";
        folder = town.vectorFolder + "/";
        break;
      case eTileDataType_Aerial:
        m_prefix = "/tiles/";
        folder = std::string(Kx::Tools::kTownImageryFolder) + "/";
        break;
      case eTileDataType_Landmark:
        m_prefix = "/landmark/block/";
        folder = std::string(Kx::Tools::kTownLandmarkFolder) + "/block/";
        break;
      default:
        return ::testing::AssertionFailure() << "no town service of kind " << m_kind;
    }
    host.Server()->SetHandler(m_prefix, [this, folder](const RecordedRequest& request) {
      if (m_down) return ScriptedResponse::Status(m_status);
      bool found = false;
      const std::string bytes =
          ReadFile(Kx::Tools::TownFolder() + "/" + folder + request.path.substr(m_prefix.size()), &found);
      return found ? ScriptedResponse::Ok(bytes) : ScriptedResponse::Status(404);
    });
    return ::testing::AssertionSuccess();
  }
  void Up() { m_down = false; }
  // To `second` seconds after the start.
  // To `second` seconds after the start, on the steady clock and on the
  // wall clock, which also counts what SetWallClockBy set it by.
  void At(long second) {
    m_clock.Set(second * 1000);
    m_clock.SetTime(kStart + m_wallClockSetBy + second);
  }
  // The device's clock set forward by `seconds` (back when negative), as a
  // user or the network sets it; the steady clock goes on.
  void SetWallClockBy(long seconds) {
    m_wallClockSetBy += seconds;
    m_clock.SetTime(m_clock.time(nullptr) + seconds);
  }

  IKxMapEngine::EngineState State() {
    IKxMapEngine::EngineState state;
    EXPECT_TRUE(host.Engine().GetViewState(host.View(), state));
    return state;
  }
  // Frames until every tile of the view has failed its kind (after a retry
  // was due, once more), none of them complete; then 30 more, still
  // incomplete, with every such tile counted failed. The count of those
  // tiles in `tiles`.
  ::testing::AssertionResult FramesUntilAllFailed(int& tiles) {
    const auto deadline = std::chrono::steady_clock::now() + Kx::Test::TimeLimit(std::chrono::seconds(30));
    while (!AllFailed()) {
      if (std::chrono::steady_clock::now() > deadline)
        return ::testing::AssertionFailure() << "tiles still load: " << host.Missing();
      host.Frame();
      if (Complete(host)) return ::testing::AssertionFailure() << "complete while the tiles load";
    }
    tiles = Failed();
    for (int frame = 0; frame < 30; ++frame) {
      host.Frame();
      const IKxMapEngine::EngineState state = State();
      if (state.m_sceneComplete) return ::testing::AssertionFailure() << "complete while the tiles wait for a retry";
      if (state.m_failedTiles != tiles)
        return ::testing::AssertionFailure() << state.m_failedTiles << " of " << tiles << " tiles counted failed";
    }
    return ::testing::AssertionSuccess();
  }
  // The vector service fails every tile; another fails those that ask it,
  // once every tile has its vector data and none is still asking, as the
  // view counts them.
  bool AllFailed() {
    const int failed = Failed();
    if (m_kind == eTileDataType_Vector)
      return failed > 0 && size_t(failed) == host.Canvas()->TileCache()->Tiles().size();
    return failed > 0 && failed == State().m_failedTiles;
  }
  // The tiles whose kind reads failed; -1 while a tile waits for an answer
  // of the kind, or for its vector data, which the other kinds follow.
  int Failed() const {
    int failed = 0;
    for (const auto& entry : host.Canvas()->TileCache()->Tiles()) {
      const KxMapTile::eState vector = entry.second->GetTileDataState(eTileDataType_Vector);
      const KxMapTile::eState state = entry.second->GetTileDataState(m_kind);
      if (state == KxMapTile::eState_Pending) return -1;
      if (m_kind != eTileDataType_Vector) {
        if (vector != KxMapTile::eState_Loaded && vector != KxMapTile::eState_NotFound) return -1;
        if (vector == KxMapTile::eState_Loaded && state == KxMapTile::eState_NotLoaded) return -1;
      }
      failed += state == KxMapTile::eState_Failed;
    }
    return failed;
  }
  size_t Requests() const {
    size_t count = 0;
    for (const auto& request : host.Server()->Requests()) count += request.path.rfind(m_prefix, 0) == 0;
    return count;
  }

  Kx::Tools::SceneHost host;

 private:
  Kx::Test::FakeTime& m_clock;
  const int m_status;
  const eTileDataType m_kind;
  const std::string m_view;
  std::string m_prefix;
  std::atomic<bool> m_down{true};
  long m_wallClockSetBy = 0;
};

// The service answers 500 for its first 8 s: every tile fails, and fails
// again on its retry at 6 s; the view does not report its scene complete
// and counts every tile failed all along. The service comes up, and at
// 17 s the next retry loads them: the failed count falls to 0, and the
// picture read at the first complete frame has every tile and the street
// names.
TEST(SceneComplete, TilesThatFailedKeepItFalseUntilARetryLoadsThem) {
  EXPECT_IN_FRESH_PROCESS({
    TownServiceDown town(Kx::Test::FakeTimeFactory::Install(), 500);
    ASSERT_TRUE(town.Open());
    int tiles = 0;
    ASSERT_TRUE(town.FramesUntilAllFailed(tiles));
    ASSERT_GT(tiles, 0);
    EXPECT_EQ(town.State().m_refusedTiles, 0);
    const size_t first = town.Requests();
    town.At(6);
    ASSERT_TRUE(town.FramesUntilAllFailed(tiles)) << "after the first retry";
    EXPECT_EQ(town.Requests(), 2 * first);

    town.At(8);
    town.Up();
    for (int frame = 0; frame < 30; ++frame) {
      town.host.Frame();
      ASSERT_FALSE(Complete(town.host)) << "complete before the next retry";
    }
    town.At(17);
    const auto deadline = std::chrono::steady_clock::now() + Kx::Test::TimeLimit(std::chrono::seconds(60));
    int failed = tiles;
    IKxMapEngine::EngineState state = town.State();
    while (!state.m_sceneComplete && std::chrono::steady_clock::now() < deadline) {
      town.host.Frame();
      state = town.State();
      EXPECT_LE(state.m_failedTiles, failed) << "the failed count only falls";
      failed = state.m_failedTiles;
    }
    ASSERT_TRUE(state.m_sceneComplete) << town.host.Missing();
    EXPECT_EQ(state.m_failedTiles, 0);
    for (const auto& entry : town.host.Canvas()->TileCache()->Tiles()) {
      const KxMapTile::eState vector = entry.second->GetTileDataState(eTileDataType_Vector);
      EXPECT_TRUE(vector == KxMapTile::eState_Loaded || vector == KxMapTile::eState_NotFound) << vector;
    }
    const RgbaImage image = town.host.Read();
    EXPECT_GT(TextPixels(image), 400u);
    if (HasFailure()) Kx::Tools::WriteRgbaPng(Kx::Test::TestOutputFolder() + "/retried.png", image, nullptr);
  });
}

// The service answers 500 until every tile of the view has failed, then
// comes up; at that moment the device's clock is left alone, set 5 h back
// or 5 h forward. Each tile is asked for again on its retry 5 s after its
// failure, neither before nor hours later, and the scene completes then.
TEST(SceneComplete, ASetClockNeitherHoldsNorHastensTheRetries) {
  EXPECT_IN_FRESH_PROCESS({
    Kx::Test::FakeTime& clock = Kx::Test::FakeTimeFactory::Install();
    for (long setBy : {0L, -5 * 3600L, 5 * 3600L}) {
      SCOPED_TRACE(setBy);
      TownServiceDown town(clock, 500);
      ASSERT_TRUE(town.Open());
      // One download cache folder serves the whole process.
      town.host.Sources()->GetDefaultCache()->Clear();
      int tiles = 0;
      ASSERT_TRUE(town.FramesUntilAllFailed(tiles));
      const size_t first = town.Requests();
      town.Up();
      town.SetWallClockBy(setBy);
      for (long second = 0; second <= 5; ++second) {
        town.At(second);
        for (int frame = 0; frame < 10; ++frame) town.host.Frame();
        ASSERT_EQ(town.Requests(), first) << "asked for again " << second << " s after failing";
        ASSERT_FALSE(Complete(town.host));
      }
      town.At(6);
      const auto deadline = std::chrono::steady_clock::now() + Kx::Test::TimeLimit(std::chrono::seconds(30));
      while (!Complete(town.host) && std::chrono::steady_clock::now() < deadline) town.host.Frame();
      ASSERT_TRUE(Complete(town.host)) << town.host.Missing();
      EXPECT_EQ(town.Requests(), 2 * first);
    }
  });
}

// A service that stays down (500): its tiles are asked for again on their
// back-off and fail each time; the view never reports its scene complete,
// and counts every tile failed and none refused.
TEST(SceneComplete, AServiceThatStaysDownNeverCompletesAndCountsItsTilesFailed) {
  EXPECT_IN_FRESH_PROCESS({
    TownServiceDown town(Kx::Test::FakeTimeFactory::Install(), 500);
    ASSERT_TRUE(town.Open());
    int tiles = 0;
    size_t asked = 0;
    for (long second : {0, 6, 17, 33}) {
      SCOPED_TRACE(second);
      town.At(second);
      ASSERT_TRUE(town.FramesUntilAllFailed(tiles));
      EXPECT_GT(town.Requests(), asked) << "asked for again";
      asked = town.Requests();
      EXPECT_EQ(town.State().m_refusedTiles, 0);
    }
    EXPECT_GT(tiles, 0);
    EXPECT_EQ(TextPixels(town.host.Read()), 0u);
  });
}

// A service that refuses the tiles (403): they count failed, and refused
// for good from their third refusal in a row on; the scene stays
// incomplete.
TEST(SceneComplete, TilesRefusedThreeTimesInARowCountRefusedForGood) {
  EXPECT_IN_FRESH_PROCESS({
    TownServiceDown town(Kx::Test::FakeTimeFactory::Install(), 403);
    ASSERT_TRUE(town.Open());
    int tiles = 0;
    const struct {
      long second;
      bool refusedForGood;
    } rounds[] = {{0, false}, {6, false}, {17, true}, {33, true}};
    for (const auto& round : rounds) {
      SCOPED_TRACE(round.second);
      town.At(round.second);
      ASSERT_TRUE(town.FramesUntilAllFailed(tiles));
      const IKxMapEngine::EngineState state = town.State();
      EXPECT_EQ(state.m_refusedTiles, round.refusedForGood ? tiles : 0);
      EXPECT_EQ(Kx::Tools::RefusedForGood(state), round.refusedForGood);
    }
  });
}

// A server that refuses (403) a kind other than the vector data, whose
// tiles each take several images or share blocks: one attempt of a tile
// counts once. Its retry is due 5 s after the first failed attempt, not
// before; the tiles count failed, and refused for good from their third
// attempt on, which the server refused each time.
void RefusedAttemptsCountOnce(eTileDataType kind, const std::string& view) {
  TownServiceDown town(Kx::Test::FakeTimeFactory::Install(), 403, kind, view);
  ASSERT_TRUE(town.Open());
  int tiles = 0;
  ASSERT_TRUE(town.FramesUntilAllFailed(tiles));
  EXPECT_EQ(town.State().m_refusedTiles, 0);
  const size_t first = town.Requests();
  ASSERT_GT(first, 0u);
  town.At(5);
  for (int frame = 0; frame < 30; ++frame) town.host.Frame();
  EXPECT_EQ(town.Requests(), first) << "asked again before the retry was due";
  const struct {
    long second;
    bool refusedForGood;
  } rounds[] = {{6, false}, {17, true}, {33, true}};
  size_t asked = first;
  for (const auto& round : rounds) {
    SCOPED_TRACE(round.second);
    town.At(round.second);
    ASSERT_TRUE(town.FramesUntilAllFailed(tiles));
    EXPECT_GT(town.Requests(), asked) << "asked for again";
    asked = town.Requests();
    const IKxMapEngine::EngineState state = town.State();
    EXPECT_EQ(state.m_refusedTiles, round.refusedForGood ? state.m_failedTiles : 0);
  }
}

TEST(SceneComplete, RefusedImageryCountsOnceAnAttemptAndRefusedForGood) {
  EXPECT_IN_FRESH_PROCESS(
      { RefusedAttemptsCountOnce(eTileDataType_Aerial, kSource + "/tools/render/town-aerial-view.json"); });
}

TEST(SceneComplete, RefusedLandmarksCountOnceAnAttemptAndRefusedForGood) {
  EXPECT_IN_FRESH_PROCESS({
    Kx::Test::TempDir folder;
    const std::string view = folder.WriteFile(
        "landmarks.json",
        R"({"view": {"default_zoom": 0.0, "defaults": {"show_sky": false, "show_landmarks": true}}})");
    RefusedAttemptsCountOnce(eTileDataType_Landmark, view);
  });
}

// The row of a vector tile path "/<folder>/<level>/<row>/<column>".
unsigned long RowOf(const std::string& path) {
  const size_t columnAt = path.rfind('/');
  const size_t rowAt = path.rfind('/', columnAt - 1);
  return std::stoul(path.substr(rowAt + 1, columnAt - rowAt - 1));
}

// The town's vector tiles of even rows refused (403), the others served,
// with their traffic held back. Once the refused tiles count refused for
// good, waiting on still brings the traffic on its way, so the render
// command does not stop yet; once the traffic has come, nothing but the
// refusals is left.
TEST(SceneComplete, RefusalsForGoodEndTheWaitOnlyOnceNothingElseIsOnItsWay) {
  EXPECT_IN_FRESH_PROCESS({
    TownServiceDown town(Kx::Test::FakeTimeFactory::Install(), 403);
    ASSERT_TRUE(town.Open());
    Kx::Tools::TownManifest manifest;
    std::string error;
    ASSERT_TRUE(Kx::Tools::LoadTownManifest(Kx::Tools::TownFolder(), &manifest, &error)) << error;
    town.host.Server()->SetHandler("/" + manifest.vectorFolder + "/", [](const RecordedRequest& request) {
      if (RowOf(request.path) % 2 == 0) return ScriptedResponse::Status(403);
      bool found = false;
      const std::string bytes = ReadFile(Kx::Tools::TownFolder() + request.path, &found);
      return found ? ScriptedResponse::Ok(bytes) : ScriptedResponse::Status(404);
    });
    Kx::Test::HeldAnswers traffic;
    town.host.Server()->SetHandler("/" + manifest.trafficFolder,
                                   traffic.Hold([](const RecordedRequest&) { return ScriptedResponse::Status(404); }));
    const auto refusedRowsFailed = [&town] {
      size_t refused = 0;
      for (const auto& entry : town.host.Canvas()->TileCache()->Tiles()) {
        if (entry.second->GetTileId().IndexY() % 2 != 0) continue;
        if (entry.second->GetTileDataState(eTileDataType_Vector) != KxMapTile::eState_Failed) return false;
        ++refused;
      }
      return refused > 0;
    };
    for (long second : {0, 6, 17}) {
      SCOPED_TRACE(second);
      town.At(second);
      const auto deadline = std::chrono::steady_clock::now() + Kx::Test::TimeLimit(std::chrono::seconds(30));
      do {
        town.host.Frame();
      } while (!refusedRowsFailed() && std::chrono::steady_clock::now() < deadline);
      ASSERT_TRUE(refusedRowsFailed());
    }
    // The view state counts the last refusals on the next frame.
    town.host.Frame();
    ASSERT_TRUE(Kx::Tools::RefusedForGood(town.State())) << town.host.Missing();
    ASSERT_GT(traffic.Held(), 0u);
    for (int frame = 0; frame < 30; ++frame) {
      town.host.Frame();
      ASSERT_FALSE(town.host.OnlyRefusalsLeft()) << "traffic is on its way";
      ASSERT_GT(town.State().m_awaitedTiles, 0);
    }

    traffic.Release();
    const auto deadline = std::chrono::steady_clock::now() + Kx::Test::TimeLimit(std::chrono::seconds(30));
    while (!town.host.OnlyRefusalsLeft() && std::chrono::steady_clock::now() < deadline) town.host.Frame();
    ASSERT_TRUE(town.host.OnlyRefusalsLeft()) << town.host.Missing();
    for (const auto& entry : town.host.Canvas()->TileCache()->Tiles()) {
      if (entry.second->GetTileDataState(eTileDataType_Vector) != KxMapTile::eState_Loaded) continue;
      EXPECT_EQ(entry.second->GetTileDataState(eTileDataType_Traffic), KxMapTile::eState_NotFound);
    }
  });
}

// The value of `key` in a query "a=1&b=2"; empty when it has none.
std::string QueryPart(const std::string& query, const std::string& key) {
  const std::string all = "&" + query;
  size_t at = all.find("&" + key + "=");
  if (at == std::string::npos) return std::string();
  at += key.size() + 2;
  return all.substr(at, all.find('&', at) - at);
}

// Frames until `held` says the answers the test holds back have been asked
// for and the view has its tile set.
void FrameUntilHeld(Kx::Tools::SceneHost& host, const std::function<bool()>& held) {
  const auto loading = std::chrono::steady_clock::now() + Kx::Test::TimeLimit(std::chrono::seconds(30));
  IKxMapEngine::EngineState state;
  while ((!held() || !state.m_optimalTileSet) && std::chrono::steady_clock::now() < loading) {
    host.Frame();
    ASSERT_TRUE(host.Engine().GetViewState(host.View(), state));
  }
  ASSERT_TRUE(held());
  ASSERT_TRUE(state.m_optimalTileSet) << host.Missing();
}

// Moves the view 60 km north of the town, where the tiles it drew are no
// longer drawn but stay cached, and frames until it is complete there. The
// cached tiles that `pending` says still wait for a held answer go to `left`.
void LeaveTheTown(Kx::Tools::SceneHost& host, const Kx::Tools::TownManifest& town,
                  const std::function<bool(const KxMapTile&)>& pending, std::vector<std::weak_ptr<KxMapTile>>& left) {
  host.Engine().SetTransitionTime(host.View(), 0);
  host.Engine().LookAt(host.View(), town.centre.lat + 60000 / 111320.0, town.centre.lon, 0);
  ASSERT_TRUE(Kx::Test::FrameUntilComplete(host));
  const std::shared_ptr<KxMapCanvas> canvas = host.Canvas();
  ASSERT_TRUE(canvas);
  for (const auto& entry : canvas->TileCache()->Tiles()) {
    if (pending(*entry.second)) left.push_back(entry.second);
  }
  ASSERT_FALSE(left.empty()) << "the tiles the held answers are for stay cached";
}

// A tile's traffic or imagery is on its way.
bool TrafficOrImageryPending(const KxMapTile& tile) {
  return tile.GetTileDataState(eTileDataType_Traffic) == KxMapTile::eState_Pending ||
         tile.GetTileDataState(eTileDataType_Aerial) == KxMapTile::eState_Pending;
}

// The town's aerial view, two of its traffic answers and two of its images
// held back. The view moves 60 km north, where the tiles they are for are no
// longer drawn but stay cached, and completes there. The held answers then
// arrive and are built for when the view comes back: the scene stays
// complete all along, the picture unchanged.
TEST(SceneComplete, LateAnswersForTilesTheViewHasLeftDoNotTakeItBack) {
  Kx::Tools::RenderOptions options = Kx::Test::TownOptions(kSource + "/tools/render/town-aerial-view.json");
  options.hostObjects = false;
  Kx::Tools::SceneHost host;
  std::string error;
  ASSERT_TRUE(host.Open(options, error)) << error;
  Kx::Tools::TownManifest town;
  ASSERT_TRUE(Kx::Tools::LoadTownManifest(Kx::Tools::TownFolder(), &town, &error)) << error;
  // Two of each, so that the sources' other connections serve the rest. The
  // handlers hold what they use: the server may call them until it stops.
  const auto traffic = std::make_shared<Kx::Test::HeldAnswers>(2);
  const auto imagery = std::make_shared<Kx::Test::HeldAnswers>(2);
  const std::shared_ptr<void> release(nullptr, [traffic, imagery](void*) {
    traffic->Release();
    imagery->Release();
  });
  host.Server()->SetHandler("/" + town.trafficFolder, [traffic, folder = Kx::Tools::TownFolder() + "/" +
                                                                          town.trafficFolder](const RecordedRequest& request) {
    bool found = false;
    const std::string bytes = ReadFile(folder + "/" + QueryPart(request.query, "z") + "/" +
                                           QueryPart(request.query, "y") + "/" + QueryPart(request.query, "x"),
                                       &found);
    return found ? traffic->Hold(request, ScriptedResponse::Ok(bytes)) : ScriptedResponse::Status(404);
  });
  host.Server()->SetHandler("/tiles/", [imagery, folder = Kx::Tools::TownFolder()](const RecordedRequest& request) {
    bool found = false;
    const std::string bytes = ReadFile(folder + "/imagery/" + request.path.substr(7), &found);
    return found ? imagery->Hold(request, ScriptedResponse::Ok(bytes)) : ScriptedResponse::Status(404);
  });
  ASSERT_NO_FATAL_FAILURE(FrameUntilHeld(host, [&] { return traffic->Held() == 2 && imagery->Held() == 2; }));
  std::vector<std::weak_ptr<KxMapTile>> left;
  ASSERT_NO_FATAL_FAILURE(LeaveTheTown(host, town, TrafficOrImageryPending, left));
  const RgbaImage before = host.Read();

  traffic->Release();
  imagery->Release();
  auto& engine = dynamic_cast<KxMapEngine&>(host.Engine());
  const auto allWork = [](const KxMapTile&) { return true; };
  const auto built = [&] {
    for (const auto& tile : left) {
      if (const std::shared_ptr<KxMapTile> held = tile.lock(); held && TrafficOrImageryPending(*held)) return false;
    }
    return engine.GetRenderPackageQueue()->empty() && engine.GetTextureLoader()->IsIdle(allWork);
  };
  const auto arriving = std::chrono::steady_clock::now() + Kx::Test::TimeLimit(std::chrono::seconds(30));
  while (!built() && std::chrono::steady_clock::now() < arriving) {
    host.Frame();
    ASSERT_TRUE(Complete(host)) << "a late answer took the scene back";
  }
  ASSERT_TRUE(built()) << host.Missing();
  for (int frame = 0; frame < 10; ++frame) {
    host.Frame();
    ASSERT_TRUE(Complete(host));
  }
  Kx::Test::ExpectImagesMatch(host.Read(), before, "late-answers-elsewhere", 0, 0.0);
}

// A tile's landmarks are on their way.
bool LandmarksPending(const KxMapTile& tile) {
  return tile.GetTileDataState(eTileDataType_Landmark) == KxMapTile::eState_Pending;
}

// The textures of the landmark sets the view draws, and whether each is up.
std::vector<bool> DrawnLandmarkTexturesUp(const KxMapCanvas& canvas) {
  std::vector<bool> up;
  const std::shared_ptr<KxMapRenderSet> drawn = canvas.GetRenderSet(eKxMapLoadedCriteria_Landmarks);
  if (!drawn) return up;
  for (const auto& entry : *drawn) {
    if (!entry.second.first) continue;
    for (const auto& set : entry.second.first->GetLandmarks()) {
      for (const KxMapLandmarks::Segment& segment : set->TexturedSegments())
        up.push_back(segment.texture && segment.texture->IsLoaded());
    }
  }
  return up;
}

// The town with its landmarks, every block answer held back, so that no
// building has fetched its texture. The view moves 60 km north and
// completes there; the held blocks then arrive, and the texture their
// buildings name is fetched (held in turn) for tiles the view no longer
// draws: the scene stays complete all along. Back over the town, the view
// is not complete before that texture is up.
TEST(SceneComplete, LandmarkTexturesOfTilesTheViewHasLeftDoNotTakeItBack) {
  Kx::Test::TempDir folder;
  Kx::Tools::RenderOptions options = Kx::Test::TownOptions(folder.WriteFile(
      "landmarks.json",
      R"({"view": {"default_zoom": 0.0, "defaults": {"show_sky": false, "show_landmarks": true}}})"));
  options.hostObjects = false;
  Kx::Tools::SceneHost host;
  std::string error;
  ASSERT_TRUE(host.Open(options, error)) << error;
  Kx::Tools::TownManifest town;
  ASSERT_TRUE(Kx::Tools::LoadTownManifest(Kx::Tools::TownFolder(), &town, &error)) << error;
  // The handler holds what it uses: the server may call it until it stops.
  const auto blocks = std::make_shared<Kx::Test::HeldAnswers>();
  const auto textures = std::make_shared<Kx::Test::HeldAnswers>();
  const std::shared_ptr<void> release(nullptr, [blocks, textures](void*) {
    blocks->Release();
    textures->Release();
  });
  host.Server()->SetHandler("/landmark/", [blocks, textures, folder = Kx::Tools::TownFolder() + "/landmark/"](
                                              const RecordedRequest& request) {
    bool found = false;
    const std::string bytes = ReadFile(folder + request.path.substr(10), &found);
    const ScriptedResponse answer = found ? ScriptedResponse::Ok(bytes) : ScriptedResponse::Status(404);
    return request.path.rfind("/landmark/block/", 0) == 0 ? blocks->Hold(request, answer)
                                                            : textures->Hold(request, answer);
  });
  const std::shared_ptr<KxMapCanvas> canvas = host.Canvas();
  ASSERT_TRUE(canvas);
  ASSERT_NO_FATAL_FAILURE(FrameUntilHeld(host, [&] { return blocks->Held() >= 2; }));
  std::vector<std::weak_ptr<KxMapTile>> left;
  ASSERT_NO_FATAL_FAILURE(LeaveTheTown(host, town, LandmarksPending, left));
  for (int frame = 0; frame < 30; ++frame) {
    host.Frame();
    ASSERT_TRUE(Complete(host));
  }

  blocks->Release();
  auto& engine = dynamic_cast<KxMapEngine&>(host.Engine());
  const auto arrived = [&] {
    for (const auto& tile : left) {
      if (const std::shared_ptr<KxMapTile> held = tile.lock(); held && LandmarksPending(*held)) return false;
    }
    return engine.GetRenderPackageQueue()->empty() && textures->Waiting() > 0;
  };
  const auto arriving = std::chrono::steady_clock::now() + Kx::Test::TimeLimit(std::chrono::seconds(30));
  while (!arrived() && std::chrono::steady_clock::now() < arriving) {
    host.Frame();
    ASSERT_TRUE(Complete(host)) << "a late block or its texture took the scene back";
  }
  ASSERT_TRUE(arrived()) << host.Missing() << "; " << textures->Waiting() << " texture fetches";
  for (int frame = 0; frame < 30; ++frame) {
    host.Frame();
    ASSERT_TRUE(Complete(host)) << "the texture on its way took the scene back";
  }

  // Back over the town, the texture still on its way: the buildings wait for
  // it, and so does the view.
  host.Engine().LookAt(host.View(), town.centre.lat, town.centre.lon, 0);
  const auto drawing = std::chrono::steady_clock::now() + Kx::Test::TimeLimit(std::chrono::seconds(30));
  while (DrawnLandmarkTexturesUp(*canvas).empty() && std::chrono::steady_clock::now() < drawing) {
    host.Frame();
    ASSERT_FALSE(Complete(host)) << "complete before the buildings are drawn";
  }
  ASSERT_FALSE(DrawnLandmarkTexturesUp(*canvas).empty()) << host.Missing();
  for (int frame = 0; frame < 30; ++frame) {
    host.Frame();
    ASSERT_FALSE(Complete(host)) << "complete before the texture is up";
  }
  textures->Release();
  ASSERT_TRUE(Kx::Test::FrameUntilComplete(host));
  for (const bool up : DrawnLandmarkTexturesUp(*canvas)) EXPECT_TRUE(up);
}


// The town's buildings, every block answer held back until the rest of the
// view is in (the host's still-picture rates, so that nothing else waits),
// then let go one at a time: while one is held the view is not complete,
// and at the first complete frame every set of buildings the view draws
// stands in full, the one that came last too, and the picture is the one
// 200 frames later.
TEST(SceneComplete, BuildingsThatComeLastAreInTheFirstCompletePicture) {
  Kx::Test::TempDir folder;
  Kx::Tools::RenderOptions options = Kx::Test::TownOptions(folder.WriteFile(
      "landmarks.json", R"({"view": {"default_zoom": 0.0, "defaults": {"show_sky": false, "show_landmarks": true}},
                            "cull": {"culls_per_second": 100000, "adds_per_second": 100000}})"));
  options.hostObjects = false;
  Kx::Tools::SceneHost host;
  std::string error;
  ASSERT_TRUE(host.Open(options, error)) << error;
  // The handler holds what it uses: the server may call it until it stops.
  const auto blocks = std::make_shared<Kx::Test::HeldAnswers>();
  const std::shared_ptr<void> release(nullptr, [blocks](void*) { blocks->Release(); });
  host.Server()->SetHandler("/landmark/", [blocks, folder = Kx::Tools::TownFolder() + "/landmark/"](
                                              const RecordedRequest& request) {
    bool found = false;
    const std::string bytes = ReadFile(folder + request.path.substr(10), &found);
    const ScriptedResponse answer = found ? ScriptedResponse::Ok(bytes) : ScriptedResponse::Status(404);
    return request.path.rfind("/landmark/block/", 0) == 0 ? blocks->Hold(request, answer) : answer;
  });
  ASSERT_NO_FATAL_FAILURE(FrameUntilHeld(host, [&] { return blocks->Held() >= 1; }));
  // The rest comes in; the buildings do not.
  for (int frame = 0; frame < 120; ++frame) {
    host.Frame();
    ASSERT_FALSE(Complete(host)) << "complete while the buildings are held";
  }
  const RgbaImage without = host.Read();
  // One block at a time, the last once the others' buildings are in.
  const std::vector<std::string> held = blocks->WaitingTargets();
  ASSERT_FALSE(held.empty());
  for (const std::string& target : held) {
    if (target != held.back()) {
      blocks->Release(target);
      for (int frame = 0; frame < 60; ++frame) host.Frame();
      ASSERT_FALSE(Complete(host)) << "complete while a building is held";
    }
  }
  blocks->Release(held.back());
  const auto deadline = std::chrono::steady_clock::now() + Kx::Test::TimeLimit(std::chrono::seconds(30));
  while (!Complete(host) && std::chrono::steady_clock::now() < deadline) host.Frame();
  ASSERT_TRUE(Complete(host)) << host.Missing();
  const RgbaImage first = host.Read();
  const std::shared_ptr<KxMapRenderSet> drawn = host.Canvas()->GetRenderSet(eKxMapLoadedCriteria_Landmarks);
  ASSERT_TRUE(drawn);
  size_t sets = 0;
  for (const auto& entry : *drawn) {
    for (const auto& set : entry.second.first->GetLandmarks()) {
      ++sets;
      EXPECT_EQ(1.0f, set->GetAnimationParam()) << "a set of tile " << entry.first << " drawn in part";
    }
  }
  EXPECT_GE(sets, held.size());
  for (int frame = 0; frame < 200; ++frame) host.Frame();
  const RgbaImage later = host.Read();
  EXPECT_GT(Kx::Test::DifferingPixels(first, without, 8), 200u) << "the buildings are drawn";
  Kx::Test::ExpectImagesMatch(first, later, "buildings-last", 0, 0.0);
}

}  // namespace
