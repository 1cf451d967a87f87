// An app and its widget: whole engines in two processes on one cache
// folder, over one loopback tile server that holds answers on their way.
// The app is a copy of the test process forked before any thread starts,
// told what to do through a pipe. Each process's wall clock is a fake the
// test sets, so that which answer was asked for first is the test's.
//
// The view's tiles were answered "there is none" for a second, and a fresh
// widget draws those expired answers (ground) while its refreshes are held
// on their way; meanwhile the area is published, and the app draws it and
// stores it. Whatever the widget's held answers then bring, the widget draws
// the published area, and the cache keeps it for every process.
#include <gtest/gtest.h>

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
#include "support/ImageCompare.h"
#include "support/TempDir.h"
#include "support/TimeLimit.h"
#include "support/TownFolder.h"
#include "support/TownManifest.h"
#include "tileserver/TileServer.h"

namespace {

using Kx::Test::ForkedChild;
using Kx::Test::TimeLimit;
using Kx::Tools::RecordedRequest;
using Kx::Tools::RgbaImage;
using Kx::Tools::ScriptedResponse;
using namespace std::chrono_literals;

const std::string kSource = VELMARA_SOURCE_DIR;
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

// The widget, in the test's process, and the app end on the published
// area, and so does an engine started afresh on the cache they share: of
// its entries none holds "there is none" any more.
void WidgetAndAppEndOnThePublishedArea(HeldAnswer held) {
  Kx::Test::FakeTime& clock = Kx::Test::FakeTimeFactory::Install();
  clock.SetTime(kStart);
  const Kx::Test::TempDir caches;
  Kx::Foundation::SimpleFileSystem::SetDataCachePath(caches.Path());
  ASSERT_FALSE(Kx::Foundation::SimpleFileSystem::GetDataCachePath().empty());
  ForkedChild app([&clock](ForkedChild::Channel& test) { return App(test, clock); });

  Kx::Tools::TownManifest town;
  std::string error;
  ASSERT_TRUE(Kx::Tools::LoadTownManifest(Kx::Tools::TownFolder(), &town, &error)) << error;
  Kx::Tools::TileServer server;
  ASSERT_TRUE(server.Start());
  // The published area under names of its own, for the picture to match.
  server.ServeFolder("/published/", Kx::Tools::TownFolder() + "/" + town.vectorFolder);
  RgbaImage published;
  {
    Kx::Tools::SceneHost host;
    ASSERT_TRUE(OpenAndLoad(host, server.Url("/published")));
    published = host.Read();
  }

  // Nothing here yet, for a second: kept as "there is none".
  ScriptedResponse nothingYet = ScriptedResponse::Status(404);
  nothingYet.headers = {{"Cache-Control", "max-age=1"}};
  server.SetHandler("/shared/", [nothingYet](const RecordedRequest&) { return nothingYet; });
  std::set<std::string> tiles;
  {
    Kx::Tools::SceneHost host;
    ASSERT_TRUE(OpenAndLoad(host, server.Url("/shared")));
    for (const RecordedRequest& request : server.Requests()) {
      if (request.path.rfind("/shared/", 0) == 0) tiles.insert(request.path);
    }
    ASSERT_FALSE(tiles.empty());
  }

  // Long expired, the widget draws those answers at once and asks for them
  // again behind them: the server makes the answers as they are asked for
  // and holds them, and answers any later request at once.
  clock.SetTime(kStart + 100);
  Kx::Test::HeldAnswers refreshes(tiles.size());
  std::atomic<bool> areaPublished{held == HeldAnswer::Published};
  const std::string folder = town.vectorFolder;
  server.SetHandler("/shared/", [&refreshes, &areaPublished, folder](const RecordedRequest& request) {
    return refreshes.Hold(request, areaPublished ? Published(folder, request) : ScriptedResponse::Status(404));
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

}  // namespace
