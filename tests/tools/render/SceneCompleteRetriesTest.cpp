// "Scene complete" while tiles fail: tiles that failed keep it false until a
// retry loads them, on the tiles' own clocks; a service that stays down
// counts its tiles failed, and refusals for good end the wait.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>

#include "GenericProxy/Cache/KxCache.h"
#include "GenericProxy/KxGenericProxyFactoryTSI.h"
#include "PlacedCopies.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Engine/KxMapEngine.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Engine/KxMapTileCache.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Proxy/KxMapTextureLoader.h"
#include "RenderEngine/Proxy/KxMapLandmarks.h"
#include "TerrainGround.h"
#include "TileServiceTown.h"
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

using Kx::Test::ReadFile;
using Kx::Test::ViewComplete;
using Kx::Tools::RecordedRequest;
using Kx::Tools::RgbaImage;
using Kx::Tools::ScriptedResponse;

const std::string kSource = Kx::Test::SourceFolder();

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
      if (ViewComplete(host, host.View())) return ::testing::AssertionFailure() << "complete while the tiles load";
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
      ASSERT_FALSE(ViewComplete(town.host, town.host.View())) << "complete before the next retry";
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
        ASSERT_FALSE(ViewComplete(town.host, town.host.View()));
      }
      town.At(6);
      const auto deadline = std::chrono::steady_clock::now() + Kx::Test::TimeLimit(std::chrono::seconds(30));
      while (!ViewComplete(town.host, town.host.View()) && std::chrono::steady_clock::now() < deadline) town.host.Frame();
      ASSERT_TRUE(ViewComplete(town.host, town.host.View())) << town.host.Missing();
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

}  // namespace
