// A tunnel and back, as a host meets it: whole engines over the town's
// loopback server while the server refuses connections, hangs on them or
// drops them, on the download cache of an earlier online run (an app started
// in airplane mode), with the engine's clocks simulated where minutes pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "GenericProxy/KxCache.h"
#include "GenericProxy/KxGenericProxyFactoryTSI.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Engine/KxMapTileCache.h"
#include "TownScene.h"
#include "map.vector.pb.h"
#include "support/FakeTime.h"
#include "support/FreshProcess.h"
#include "support/ImageCompare.h"
#include "support/ProjectFolders.h"
#include "support/TimeLimit.h"
#include "support/TownFolder.h"
#include "support/TownManifest.h"
#include "tileserver/TileServer.h"

namespace {

using Kx::Tools::RecordedRequest;
using Kx::Tools::RgbaImage;
using Kx::Tools::ScriptedResponse;
using Outage = Kx::Tools::TileServer::Outage;

const std::string kSource = Kx::Test::SourceFolder();
// The wall clock of the runs, seconds since 1970.
constexpr long kStart = 1800000000;

// The street names from straight above at 43.51 / `lon`, 640 x 480, with
// nothing of the host's: its data is the town's vector and traffic tiles.
Kx::Tools::RenderOptions StreetsAt(double lon, std::optional<int> port = std::nullopt) {
  Kx::Tools::RenderOptions options = Kx::Test::TownOptions(kSource + "/tools/render/town-labels-view.json");
  options.hostObjects = false;
  options.width = 640;
  options.height = 480;
  options.latitude = 43.51;
  options.longitude = lon;
  options.serverPort = port;
  return options;
}

IKxMapEngine::EngineState State(Kx::Tools::SceneHost& host) {
  IKxMapEngine::EngineState state;
  EXPECT_TRUE(host.Engine().GetViewState(host.View(), state));
  return state;
}

// Opens the scene looking at the options' point, as the render command does.
::testing::AssertionResult Open(Kx::Tools::SceneHost& host, const Kx::Tools::RenderOptions& options) {
  std::string error;
  if (!host.Open(options, error)) return ::testing::AssertionFailure() << "the scene did not open: " << error;
  host.Engine().SetTransitionTime(host.View(), 0);
  host.Engine().LookAt(host.View(), *options.latitude, *options.longitude, 0);
  return ::testing::AssertionSuccess();
}

// Loads the view until complete, with its labels placed afresh, and says
// what it waited for when it does not within the scene's limit.
::testing::AssertionResult Load(Kx::Tools::SceneHost& host) {
  if (host.LoadUntilComplete(Kx::Test::TimeLimit(std::chrono::seconds(30)))) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "not complete: " << host.Missing();
}

// The paths the server was asked for under `prefix`, with their counts.
std::map<std::string, size_t> Asked(const Kx::Tools::TileServer& server, const std::string& prefix) {
  std::map<std::string, size_t> asked;
  for (const RecordedRequest& request : server.Requests()) {
    if (request.path.rfind(prefix, 0) == 0) ++asked[request.target];
  }
  return asked;
}

// The bytes of the town's file that answers `target`; `found` false when
// the server has none.
std::string ReadTownFile(const std::string& target, bool* found) {
  std::ifstream in(Kx::Tools::TownFolder() + target, std::ios::binary);
  *found = static_cast<bool>(in);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Kx::Tools::TownManifest Town() {
  Kx::Tools::TownManifest town;
  std::string error;
  EXPECT_TRUE(Kx::Tools::LoadTownManifest(Kx::Tools::TownFolder(), &town, &error)) << error;
  return town;
}

// Frames until no tile of the view has data in flight, at most `most`.
void FramesUntilNothingPending(Kx::Tools::SceneHost& host, int most = 300) {
  for (int frame = 0; frame < most; ++frame) {
    host.Frame();
    bool pending = false;
    for (const auto& entry : host.Canvas()->TileCache()->Tiles()) {
      for (int kind = eTileDataType_Vector; kind < eTileDataType_End && !pending; ++kind) {
        pending = entry.second->GetTileDataState(static_cast<eTileDataType>(kind)) == KxMapTile::eState_Pending;
      }
    }
    if (!pending) return;
  }
}

// Every tile of the view has its vector data, or its server has none.
bool EveryTileAnswered(Kx::Tools::SceneHost& host) {
  for (const auto& entry : host.Canvas()->TileCache()->Tiles()) {
    const KxMapTile::eState state = entry.second->GetTileDataState(eTileDataType_Vector);
    if (state != KxMapTile::eState_Loaded && state != KxMapTile::eState_NotFound) return false;
  }
  return true;
}

// Online, every answer is good for one second; once that has passed, a
// fresh engine on that cache draws the whole view at once, whether the
// server hangs on its connections, refuses them or drops them: it
// completes while the refreshes it sends behind still hang, and counts
// nothing failed or awaited. With the server back, each tile is asked
// again once, within the back-off's first step, and what the server has
// now is drawn.
TEST(OfflineScene, ExpiredTilesAreDrawnAtOnceAndRefreshedOnceTheServerIsBack) {
  EXPECT_IN_FRESH_PROCESS({
    Kx::Test::FakeTime& clock = Kx::Test::FakeTimeFactory::Install();
    clock.SetTime(kStart);
    clock.Set(0);
    const Kx::Tools::TownManifest town = Town();
    const std::string vector = "/" + town.vectorFolder + "/";
    int port = 0;
    RgbaImage online;
    std::map<std::string, size_t> onlineTiles;
    std::chrono::steady_clock::duration onlineTook{};
    {
      Kx::Tools::SceneHost host;
      ASSERT_TRUE(Open(host, StreetsAt(-31.27)));
      host.Server()->SetHeaders("/", {{"Cache-Control", "max-age=1"}});
      const auto start = std::chrono::steady_clock::now();
      ASSERT_TRUE(Load(host));
      onlineTook = std::chrono::steady_clock::now() - start;
      online = host.Read();
      port = host.Server()->Port();
      onlineTiles = Asked(*host.Server(), vector);
      ASSERT_FALSE(onlineTiles.empty());
    }
    clock.SetTime(kStart + 100);

    for (const Outage outage : {Outage::Hanging, Outage::Dropping, Outage::Refused}) {
      SCOPED_TRACE(static_cast<int>(outage));
      Kx::Tools::SceneHost host;
      ASSERT_TRUE(Open(host, StreetsAt(-31.27, port)));
      ASSERT_TRUE(host.Server()->SetOutage(outage));
      const auto start = std::chrono::steady_clock::now();
      ASSERT_TRUE(Load(host));
      const auto took = std::chrono::steady_clock::now() - start;
      std::cout << "complete offline (" << static_cast<int>(outage) << ") after "
                << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms, online after "
                << std::chrono::duration_cast<std::chrono::milliseconds>(onlineTook).count() << " ms\n";
      const IKxMapEngine::EngineState state = State(host);
      EXPECT_EQ(state.m_failedTiles, 0);
      EXPECT_EQ(state.m_awaitedTiles, 0);
      if (outage == Outage::Hanging) {
        // Its refreshes went out, and the server still holds them.
        EXPECT_GT(host.Server()->Unanswered(), 0u);
      }
      Kx::Test::ExpectImagesMatch(host.Read(), online, "offline-expired", 8, 0.002);
      if (outage != Outage::Refused) continue;

      // The server is back, with bare tiles now: no roads, no names.
      com::koramex::proto::map::VectorMapTile bare;
      bare.set_dataversion("bare");
      const std::string bareBytes = bare.SerializeAsString();
      host.Server()->SetHandler(vector, [bareBytes](const RecordedRequest&) { return ScriptedResponse::Ok(bareBytes); });
      host.Server()->ClearLog();
      ASSERT_TRUE(host.Server()->SetOutage(Outage::None));
      // Within 20 s of the engine's clock every tile is asked again.
      for (long second = 0; second <= 20; ++second) {
        clock.Set(second * 1000);
        FramesUntilNothingPending(host);
      }
      for (const auto& entry : onlineTiles) EXPECT_TRUE(host.Server()->WaitForRequests(entry.first, 1)) << entry.first;
      for (long second = 21; second <= 60; ++second) {
        clock.Set(second * 1000);
        FramesUntilNothingPending(host);
      }
      // The new answers replace the tiles' data as they come.
      const auto allBare = [&host] {
        for (const auto& entry : host.Canvas()->TileCache()->Tiles()) {
          const KxMapTile& tile = *entry.second;
          if (tile.GetTileDataState(eTileDataType_Vector) == KxMapTile::eState_Loaded && tile.GetVersion() != "bare")
            return false;
        }
        return true;
      };
      const auto deadline = std::chrono::steady_clock::now() + Kx::Test::TimeLimit(std::chrono::seconds(30));
      while (!allBare() && std::chrono::steady_clock::now() < deadline) host.Frame();
      EXPECT_TRUE(allBare());
      ASSERT_TRUE(Kx::Test::FrameUntilComplete(host));
      // Once each.
      for (const auto& [target, count] : Asked(*host.Server(), vector)) EXPECT_EQ(count, 1u) << target;
      EXPECT_GT(Kx::Test::DifferingPixels(host.Read(), online, 8), 1000u) << "the new tiles are not drawn";
    }
  });
}

// At the edge of the data (two of the view's tiles answered 404 at
// -31.245, all four at -31.40) the view completes online; a fresh engine on
// that cache completes as well with the connections refused, draws the
// same, and counts nothing failed: "no tile here" was kept. Online again,
// the kept 404s are not asked for until they expire.
TEST(OfflineScene, NoTileHereIsKeptSoTheEdgeOfTheDataCompletesOffline) {
  const Kx::Tools::TownManifest town = Town();
  const std::string vector = "/" + town.vectorFolder + "/";
  for (const double lon : {-31.245, -31.40}) {
    SCOPED_TRACE(lon);
    int port = 0;
    RgbaImage online;
    std::set<std::string> missing;
    {
      Kx::Tools::SceneHost host;
      ASSERT_TRUE(Open(host, StreetsAt(lon)));
      ASSERT_TRUE(Load(host));
      EXPECT_GT(host.CountTiles().notFound, 0u);
      online = host.Read();
      port = host.Server()->Port();
      for (const auto& [target, count] : Asked(*host.Server(), vector)) {
        bool found = false;
        ReadTownFile(target, &found);
        if (!found) missing.insert(target);
      }
      ASSERT_FALSE(missing.empty());
    }
    {
      Kx::Tools::SceneHost host;
      ASSERT_TRUE(Open(host, StreetsAt(lon, port)));
      ASSERT_TRUE(host.Server()->SetOutage(Outage::Refused));
      ASSERT_TRUE(Load(host));
      const IKxMapEngine::EngineState state = State(host);
      EXPECT_EQ(state.m_failedTiles, 0);
      EXPECT_GT(host.CountTiles().notFound, 0u);
      Kx::Test::ExpectImagesMatch(host.Read(), online, "offline-edge", 8, 0.002);
    }
    Kx::Tools::SceneHost host;
    ASSERT_TRUE(Open(host, StreetsAt(lon, port)));
    ASSERT_TRUE(Load(host));
    for (const std::string& target : missing) EXPECT_EQ(Asked(*host.Server(), vector).count(target), 0u) << target;
  }
}

// The view's tiles not in the cache, the server dropping every connection
// for 10 or 30 minutes of the engine's clock: while it is away the tiles
// are asked for a bounded number of times a minute; once it answers again,
// every tile is drawn within 40 s: the back-off stops growing at half a
// minute, and the first answer lets every tile that found none be asked at
// once.
TEST(OfflineScene, AfterALongOutageEveryTileIsDrawnWithinSecondsOfTheReturn) {
  EXPECT_IN_FRESH_PROCESS({
    Kx::Test::FakeTime& clock = Kx::Test::FakeTimeFactory::Install();
    clock.SetTime(kStart);
    for (const long outage : {600L, 1800L}) {
      SCOPED_TRACE(outage);
      clock.Set(0);
      Kx::Tools::SceneHost host;
      ASSERT_TRUE(Open(host, StreetsAt(-31.27)));
      host.Sources()->GetDefaultCache()->Clear();
      ASSERT_TRUE(host.Server()->SetOutage(Outage::Dropping));
      size_t attempts = 0;
      size_t mostAMinute = 0;
      for (long second = 0; second < outage; second += 10) {
        clock.Set(second * 1000);
        FramesUntilNothingPending(host);
        if (second % 60 == 50) {
          // The first minutes' attempts come faster, while the delay grows.
          if (second > 240) mostAMinute = std::max(mostAMinute, host.Server()->Unanswered() - attempts);
          attempts = host.Server()->Unanswered();
        }
      }
      EXPECT_FALSE(State(host).m_sceneComplete);
      EXPECT_GT(attempts, 0u);
      const size_t tiles = host.Canvas()->TileCache()->Tiles().size();
      EXPECT_LE(mostAMinute, 3 * tiles) << "attempts a minute while the server was away";
      // The server comes back just after the tiles' last attempt, so that
      // each waits out the whole of its back-off: the worst time to return.
      long back = outage;
      for (const size_t before = host.Server()->Unanswered();
           host.Server()->Unanswered() == before && back < outage + 600; ++back) {
        clock.Set(back * 1000);
        FramesUntilNothingPending(host);
      }
      ASSERT_TRUE(host.Server()->SetOutage(Outage::None));
      std::optional<long> drawn;
      for (long second = back; second <= back + 180 && !drawn; ++second) {
        clock.Set(second * 1000);
        FramesUntilNothingPending(host);
        if (EveryTileAnswered(host)) drawn = second - back;
      }
      ASSERT_TRUE(drawn) << host.Missing();
      EXPECT_TRUE(Kx::Test::FrameUntilComplete(host));
      std::cout << "drawn " << *drawn << " s after a return from " << outage << " s away\n";
      EXPECT_LE(*drawn, 40);
    }
  });
}

// A reload of the traffic the host asks for asks the service for the tiles
// it shows, whatever their answers said of their expiry (none, a minute,
// "no-store"); a traffic answer without an expiry is kept two minutes, so
// that an engine started later asks again.
TEST(OfflineScene, TrafficIsNeverServedAsLiveForEver) {
  EXPECT_IN_FRESH_PROCESS({
    Kx::Test::FakeTime& clock = Kx::Test::FakeTimeFactory::Install();
    const Kx::Tools::TownManifest town = Town();
    const std::string traffic = "/" + town.trafficFolder;
    const std::optional<std::string> expiries[] = {std::nullopt, std::string("max-age=60"), std::string("no-store")};
    for (const std::optional<std::string>& expiry : expiries) {
      SCOPED_TRACE(expiry.value_or("none"));
      clock.SetTime(kStart);
      int port = 0;
      std::map<std::string, size_t> first;
      {
        Kx::Tools::SceneHost host;
        ASSERT_TRUE(Open(host, StreetsAt(-31.27)));
        if (expiry) host.Server()->SetHeaders(traffic, {{"Cache-Control", *expiry}});
        ASSERT_TRUE(Load(host));
        first = Asked(*host.Server(), traffic);
        ASSERT_FALSE(first.empty());
        size_t total = 0;
        for (const auto& entry : first) total += entry.second;
        host.Engine().Notify(host.View(), IKxMapEngine::eEvent_ReloadTraffic);
        ASSERT_TRUE(Kx::Test::FrameUntilComplete(host));
        // Asked behind the answer from the cache.
        EXPECT_TRUE(host.Server()->WaitForRequests(traffic, total + first.size()));
        ASSERT_TRUE(Kx::Test::FrameUntilComplete(host));
        const std::map<std::string, size_t> reloaded = Asked(*host.Server(), traffic);
        for (const auto& [target, count] : first) EXPECT_EQ(reloaded.at(target), count + 1) << target;
        port = host.Server()->Port();
      }
      if (expiry) continue;
      clock.SetTime(kStart + 200);
      Kx::Tools::SceneHost later;
      ASSERT_TRUE(Open(later, StreetsAt(-31.27, port)));
      ASSERT_TRUE(Load(later));
      EXPECT_TRUE(later.Server()->WaitForRequests(traffic, first.size()));
      const std::map<std::string, size_t> asked = Asked(*later.Server(), traffic);
      for (const auto& [target, count] : first) EXPECT_EQ(asked.count(target), 1u) << target;
    }
  });
}

}  // namespace
