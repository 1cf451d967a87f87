// An app and its widget: whole engines in two processes on one cache
// folder, over one loopback tile server that holds answers on their way.
// The app is a copy of the test process forked before any thread starts,
// told what to do through a pipe. Each process's wall clock is a fake the
// test sets, so that which answer was asked for first is the test's.
//
// The view's tiles were answered "there is none" for a second, and a fresh
// widget draws those expired answers (ground) while its refreshes are held
// on their way; meanwhile the area is published, and the app draws it and
// stores it. Whatever the widget's held answers then bring, and whatever
// the server's Date lines say, the widget draws the published area, and the
// cache keeps it for every process.
//
// And while another process holds the cache file's write lock, the host's
// frames go on: they never wait for a write.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "GenericProxy/KxCache.h"
#include "GenericProxy/KxCacheNotFound.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Engine/KxMapTileCache.h"
#include "TownScene.h"
#include "foundation/DataPaths.h"
#include "support/FakeTime.h"
#include "support/ForkedChild.h"
#include "support/FreshProcess.h"
#include "support/HeldAnswers.h"
#include "support/HeldLockWaits.h"
#include "support/ImageCompare.h"
#include "support/PlainConnection.h"
#include "support/ProjectFolders.h"
#include "support/TempDir.h"
#include "support/TimeLimit.h"
#include "support/TownFolder.h"
#include "support/TownManifest.h"
#include "tileserver/HttpDate.h"
#include "tileserver/TileServer.h"

namespace {

using Kx::Test::ForkedChild;
using Kx::Test::TimeLimit;
using Kx::Tools::RecordedRequest;
using Kx::Tools::RgbaImage;
using Kx::Tools::ScriptedResponse;
using namespace std::chrono_literals;

const std::string kSource = Kx::Test::SourceFolder();
// The wall clock of the runs, seconds since 1970.
constexpr long kStart = 1800000000;

// The town's street names from straight above at 43.51 / -31.27, 640 x
// 480, with vector tiles from `vectorUrl` alone.
Kx::Tools::RenderOptions Above(const std::string& vectorUrl) {
  Kx::Tools::RenderOptions options;
  options.resources = kSource + "/resources";
  options.viewJson = kSource + "/tools/render/town-labels-view.json";
  options.hostObjects = false;
  options.width = 640;
  options.height = 480;
  options.latitude = 43.51;
  options.longitude = -31.27;
  options.vectorUrl = vectorUrl;
  return options;
}

::testing::AssertionResult Open(Kx::Tools::SceneHost& host, const std::string& vectorUrl) {
  const Kx::Tools::RenderOptions options = Above(vectorUrl);
  std::string error;
  if (!host.Open(options, error)) return ::testing::AssertionFailure() << "the scene did not open: " << error;
  host.Engine().SetTransitionTime(host.View(), 0);
  host.Engine().LookAt(host.View(), *options.latitude, *options.longitude, 0);
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult OpenAndLoad(Kx::Tools::SceneHost& host, const std::string& vectorUrl) {
  const ::testing::AssertionResult opened = Open(host, vectorUrl);
  if (!opened) return opened;
  if (host.LoadUntilComplete(TimeLimit(30s))) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "not complete: " << host.Missing();
}

bool EveryTileLoaded(Kx::Tools::SceneHost& host) {
  for (const auto& entry : host.Canvas()->TileCache()->Tiles()) {
    if (entry.second->GetTileDataState(eTileDataType_Vector) != KxMapTile::eState_Loaded) return false;
  }
  return true;
}

// Frames until every tile of the view has its roads and the view is
// complete: the published area drawn. False when that does not come
// within the limit (the picture is then read as it stands).
bool DrawsThePublishedArea(Kx::Tools::SceneHost& host) {
  const auto deadline = std::chrono::steady_clock::now() + TimeLimit(20s);
  while (!EveryTileLoaded(host) && std::chrono::steady_clock::now() < deadline) host.Frame();
  return EveryTileLoaded(host) && Kx::Test::FrameUntilComplete(host);
}

// The app, a process of its own, doing what the test says with one answer
// each: "time <seconds>" sets its wall clock ("set"); "draw <vectorUrl>"
// opens an engine there, loads the view and frames until the published
// area is drawn ("drawn", else "ground: " and what the view waits for).
int App(ForkedChild::Channel& test, Kx::Test::FakeTime& clock) {
  while (const std::optional<std::string> command = test.Receive(TimeLimit(120s))) {
    const std::string verb = command->substr(0, command->find(' '));
    const std::string operand = command->substr(verb.size() + (verb.size() < command->size() ? 1 : 0));
    if (verb == "time") {
      clock.SetTime(std::stol(operand));
      test.Send("set");
    } else if (verb == "draw") {
      Kx::Tools::SceneHost host;
      if (!Open(host, operand)) return 3;
      test.Send(DrawsThePublishedArea(host) ? "drawn" : "ground: " + host.Missing());
    } else {
      return command == "quit" ? 0 : 2;
    }
  }
  return 1;
}

std::string Ask(ForkedChild& process, const std::string& command) {
  process.Messages().Send(command);
  return process.Messages().Receive(TimeLimit(120s)).value_or("no answer");
}

// The town's vector tile of the path below "/<prefix>/", or none.
std::optional<std::string> TownTile(const std::string& folder, const std::string& path) {
  const std::string tile = path.substr(path.find('/', 1));
  std::ifstream in(Kx::Tools::TownFolder() + "/" + folder + tile, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// What the area's server answers once it is published: the town's tile,
// good for an hour.
ScriptedResponse Published(const std::string& folder, const RecordedRequest& request) {
  const std::optional<std::string> tile = TownTile(folder, request.path);
  ScriptedResponse answer = tile ? ScriptedResponse::Ok(*tile) : ScriptedResponse::Status(404);
  answer.headers = {{"Cache-Control", "max-age=3600"}};
  return answer;
}

// What the widget's held refreshes bring.
enum class HeldAnswer {
  // The published tiles: the same bytes the app stores.
  Published,
  // "There is none", without Cache-Control: made before the area was
  // published, and kept a day if stored.
  NoneYet,
};

// Makes `caches` the data cache path of every engine of the process.
::testing::AssertionResult UseCacheFolder(const Kx::Test::TempDir& caches) {
  Kx::Foundation::SimpleFileSystem::SetDataCachePath(caches.Path());
  if (Kx::Foundation::SimpleFileSystem::GetDataCachePath().empty()) {
    return ::testing::AssertionFailure() << "no data cache path";
  }
  return ::testing::AssertionSuccess();
}

// Reads the town's manifest and starts the server.
::testing::AssertionResult StartServer(Kx::Tools::TileServer& server, Kx::Tools::TownManifest& town) {
  std::string error;
  if (!Kx::Tools::LoadTownManifest(Kx::Tools::TownFolder(), &town, &error)) {
    return ::testing::AssertionFailure() << error;
  }
  if (!server.Start()) return ::testing::AssertionFailure() << "the server did not start";
  return ::testing::AssertionSuccess();
}

// Starts the server with the published area under names of its own,
// "/published/", and draws it into `published`, for pictures to match.
::testing::AssertionResult ServeThePublishedArea(Kx::Tools::TileServer& server, Kx::Tools::TownManifest& town,
                                                 RgbaImage& published) {
  const ::testing::AssertionResult started = StartServer(server, town);
  if (!started) return started;
  server.ServeFolder("/published/", Kx::Tools::TownFolder() + "/" + town.vectorFolder);
  Kx::Tools::SceneHost host;
  const ::testing::AssertionResult loaded = OpenAndLoad(host, server.Url("/published"));
  if (loaded) published = host.Read();
  return loaded;
}

// `answer` with a Date line of `seconds`, or as it is without them.
ScriptedResponse Dated(ScriptedResponse answer, std::optional<long> seconds) {
  if (seconds) answer.headers.emplace_back("Date", Kx::Tools::FormatHttpDate(*seconds));
  return answer;
}

// The view's tiles under "/shared/" answered "there is none" for a second,
// with a Date line of `date` if any, loaded by an engine: the paths of the
// tiles it asked for go to `tiles`.
::testing::AssertionResult NothingThereYet(Kx::Tools::TileServer& server, std::optional<long> date,
                                           std::set<std::string>& tiles) {
  ScriptedResponse nothingYet = ScriptedResponse::Status(404);
  nothingYet.headers = {{"Cache-Control", "max-age=1"}};
  nothingYet = Dated(nothingYet, date);
  server.SetHandler("/shared/", [nothingYet](const RecordedRequest&) { return nothingYet; });
  Kx::Tools::SceneHost host;
  const ::testing::AssertionResult loaded = OpenAndLoad(host, server.Url("/shared"));
  if (!loaded) return loaded;
  for (const RecordedRequest& request : server.Requests()) {
    if (request.path.rfind("/shared/", 0) == 0) tiles.insert(request.path);
  }
  if (tiles.empty()) return ::testing::AssertionFailure() << "no tile asked for";
  return ::testing::AssertionSuccess();
}

// The widget, in the test's process, and the app end on the published
// area, and so does an engine started afresh on the cache they share: of
// its entries none holds "there is none" any more. With `serverAhead` the
// server dates its answers by a clock that many seconds ahead of the
// device's, the app's 2 s after the widget's.
void WidgetAndAppEndOnThePublishedArea(HeldAnswer held, std::optional<long> serverAhead = std::nullopt) {
  Kx::Test::FakeTime& clock = Kx::Test::FakeTimeFactory::Install();
  clock.SetTime(kStart);
  const Kx::Test::TempDir caches;
  ASSERT_TRUE(UseCacheFolder(caches));
  ForkedChild app([&clock](ForkedChild::Channel& test) { return App(test, clock); });

  Kx::Tools::TownManifest town;
  Kx::Tools::TileServer server;
  RgbaImage published;
  ASSERT_TRUE(ServeThePublishedArea(server, town, published));
  // Nothing here yet, for a second: kept as "there is none".
  std::set<std::string> tiles;
  ASSERT_TRUE(NothingThereYet(server, std::nullopt, tiles));

  // Long expired, the widget draws those answers at once and asks for them
  // again behind them: the server makes the answers as they are asked for
  // and holds them, and answers any later request at once.
  clock.SetTime(kStart + 100);
  Kx::Test::HeldAnswers refreshes(tiles.size());
  std::atomic<bool> areaPublished{held == HeldAnswer::Published};
  const std::string folder = town.vectorFolder;
  server.SetHandler("/shared/", [&refreshes, &areaPublished, folder, serverAhead](const RecordedRequest& request) {
    const bool published = areaPublished;
    const std::optional<long> date =
        serverAhead ? std::optional<long>(kStart + 100 + *serverAhead + (published ? 2 : 0)) : std::nullopt;
    return refreshes.Hold(request, Dated(published ? Published(folder, request) : ScriptedResponse::Status(404), date));
  });
  auto widget = std::make_unique<Kx::Tools::SceneHost>();
  ASSERT_TRUE(OpenAndLoad(*widget, server.Url("/shared")));
  const auto deadline = std::chrono::steady_clock::now() + TimeLimit(30s);
  while (refreshes.Held() < tiles.size() && std::chrono::steady_clock::now() < deadline) widget->Frame();
  ASSERT_EQ(refreshes.Held(), tiles.size());
  areaPublished = true;
  EXPECT_GT(Kx::Test::DifferingPixels(widget->Read(), published, 8), 1000u) << "the widget draws ground first";

  // The app, later, draws the published area and stores it.
  ASSERT_EQ(Ask(app, "time " + std::to_string(kStart + 200)), "set");
  ASSERT_EQ(Ask(app, "draw " + server.Url("/shared")), "drawn");
  app.Messages().Send("quit");
  EXPECT_EQ(app.Wait(TimeLimit(60s)), 0);

  // Then the widget's refreshes land.
  clock.SetTime(kStart + 300);
  refreshes.Release();
  EXPECT_TRUE(DrawsThePublishedArea(*widget)) << widget->Missing();
  Kx::Test::ExpectImagesMatch(widget->Read(), published, "widget-after-its-refreshes", 8, 0.002);
  widget.reset();

  KxCache cache("cache.db", caches.Path());
  size_t holdingNone = 0;
  for (const std::string& path : tiles) holdingNone += KxCacheNotFound::Is(cache.Find(server.Url(path)).second);
  EXPECT_EQ(holdingNone, 0u) << "of " << tiles.size() << " entries hold \"there is none\"";
  Kx::Tools::SceneHost again;
  ASSERT_TRUE(OpenAndLoad(again, server.Url("/shared")));
  Kx::Test::ExpectImagesMatch(again.Read(), published, "started-again", 8, 0.002);
}

TEST(SharedCacheScene, ARefreshAnotherProcessStoredFirstStillReachesThisProcesssPicture) {
  EXPECT_IN_FRESH_PROCESS(WidgetAndAppEndOnThePublishedArea(HeldAnswer::Published));
}

TEST(SharedCacheScene, AnOlderAnswerLandingLateNeverReplacesTheNewerOne) {
  EXPECT_IN_FRESH_PROCESS(WidgetAndAppEndOnThePublishedArea(HeldAnswer::NoneYet));
}

// The server's clock runs ahead of the device's, by five minutes or a day:
// its Date lines say nothing of which request the device sent first.
class SharedCacheSceneOfAServerAhead : public ::testing::TestWithParam<long> {};

TEST_P(SharedCacheSceneOfAServerAhead, AnOlderAnswerLandingLateNeverReplacesTheNewerOne) {
  EXPECT_IN_FRESH_PROCESS(WidgetAndAppEndOnThePublishedArea(HeldAnswer::NoneYet, GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Seconds, SharedCacheSceneOfAServerAhead, ::testing::Values(300L, 86400L));

// Servers whose clocks disagree: the Date lines of "there is none" and of
// the area published later, relative to when each was asked for; none:
// without a Date line.
struct Disagreeing {
  const char* what;
  std::optional<long> none;
  std::optional<long> published;
};

void PrintTo(const Disagreeing& dates, std::ostream* out) { *out << dates.what; }

class SharedCacheSceneOfClocksThatDisagree : public ::testing::TestWithParam<Disagreeing> {};

// The view's tiles were answered "there is none" for a second; 2 s later
// the area is published, by servers whose Date lines put it earlier. An
// engine started then draws the expired answers and asks again behind
// them: it draws the published area, which the cache then keeps.
void AnExpiredAnswerGivesWayToTheNewerOne(const Disagreeing& dates) {
  Kx::Test::FakeTime& clock = Kx::Test::FakeTimeFactory::Install();
  clock.SetTime(kStart);
  const Kx::Test::TempDir caches;
  ASSERT_TRUE(UseCacheFolder(caches));
  Kx::Tools::TownManifest town;
  Kx::Tools::TileServer server;
  RgbaImage published;
  ASSERT_TRUE(ServeThePublishedArea(server, town, published));
  std::set<std::string> tiles;
  ASSERT_TRUE(NothingThereYet(server, dates.none ? std::optional<long>(kStart + *dates.none) : std::nullopt, tiles));

  clock.SetTime(kStart + 2);
  const std::string folder = town.vectorFolder;
  const std::optional<long> date = dates.published ? std::optional<long>(kStart + 2 + *dates.published) : std::nullopt;
  server.SetHandler("/shared/", [folder, date](const RecordedRequest& request) {
    return Dated(Published(folder, request), date);
  });
  Kx::Tools::SceneHost host;
  ASSERT_TRUE(OpenAndLoad(host, server.Url("/shared")));
  EXPECT_TRUE(DrawsThePublishedArea(host)) << host.Missing();
  Kx::Test::ExpectImagesMatch(host.Read(), published, std::string("disagreeing-") + dates.what, 8, 0.002);
}

TEST_P(SharedCacheSceneOfClocksThatDisagree, AnExpiredAnswerGivesWayToTheNewerOne) {
  EXPECT_IN_FRESH_PROCESS(AnExpiredAnswerGivesWayToTheNewerOne(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Dates, SharedCacheSceneOfClocksThatDisagree,
                         ::testing::Values(Disagreeing{"five-minutes-apart", 0L, -300L},
                                           Disagreeing{"none-undated", std::nullopt, -3600L}),
                         [](const ::testing::TestParamInfo<Disagreeing>& info) {
                           std::string name = info.param.what;
                           for (char& c : name) c = c == '-' ? '_' : c;
                           return name;
                         });

// The widget, a process of its own, holding the write lock of the cache
// file at `path` from "hold" ("held") until "let go" ("let go"), as a long
// eviction or any long write of it does.
int LockHolder(const std::string& path, ForkedChild::Channel& test) {
  std::unique_ptr<Kx::Test::PlainConnection> holder;
  while (const std::optional<std::string> command = test.Receive(TimeLimit(120s))) {
    if (*command == "hold") {
      holder = std::make_unique<Kx::Test::PlainConnection>(path);
      test.Send(holder->Exec("BEGIN IMMEDIATE") == SQLITE_OK ? "held" : "not held");
    } else if (*command == "let go") {
      holder.reset();
      test.Send("let go");
    } else {
      return command == "quit" ? 0 : 2;
    }
  }
  return 1;
}

// The town drawn, the widget holds the cache's write lock; the host pans,
// a jump every 10 frames: the stores of its downloads wait for the lock,
// held there, and the frames go on all the same, none of them waiting for
// a lock. Once the widget lets go, the stores are kept and the view
// completes where it stands.
void FramesGoOnWhileAnotherProcessWrites() {
  const Kx::Test::TempDir caches;
  ASSERT_TRUE(UseCacheFolder(caches));
  ForkedChild widget([&caches](ForkedChild::Channel& test) { return LockHolder(caches / "cache.db", test); });
  Kx::Tools::TownManifest town;
  Kx::Tools::TileServer server;
  ASSERT_TRUE(StartServer(server, town));
  server.ServeFolder("/town/", Kx::Tools::TownFolder() + "/" + town.vectorFolder);
  Kx::Tools::SceneHost host;
  ASSERT_TRUE(OpenAndLoad(host, server.Url("/town")));

  Kx::Test::HeldLockWaits waits(TimeLimit(30s));
  ASSERT_EQ(Ask(widget, "hold"), "held");
  const Kx::Tools::RenderOptions options = Above(server.Url("/town"));
  int frames = 0;
  for (int jump = 1; jump <= 4; ++jump) {
    host.Engine().LookAt(host.View(), *options.latitude + 0.2 * jump, *options.longitude, 0);
    for (int frame = 0; frame < 10; ++frame, ++frames) host.Frame();
    // From the first jump on, a store waits.
    const auto deadline = std::chrono::steady_clock::now() + TimeLimit(30s);
    while (!waits.AnyHeld() && std::chrono::steady_clock::now() < deadline) host.Frame();
    ASSERT_TRUE(waits.AnyHeld());
  }
  EXPECT_GE(frames, 40);
  EXPECT_EQ(waits.HostWaits(), 0);
  EXPECT_TRUE(waits.HeldThroughout()) << "a frame waited until a store gave up";

  waits.Release();
  ASSERT_EQ(Ask(widget, "let go"), "let go");
  EXPECT_TRUE(Kx::Test::FrameUntilComplete(host));
  widget.Messages().Send("quit");
  EXPECT_EQ(widget.Wait(TimeLimit(30s)), 0);
}

TEST(SharedCacheScene, NoFrameOfTheHostWaitsForAnotherProcesssWrite) {
  EXPECT_IN_FRESH_PROCESS(FramesGoOnWhileAnotherProcessWrites());
}

}  // namespace
