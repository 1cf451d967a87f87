// A vector tile service that moved and redirects every tile to its new
// address, as real services do: the town loads as from the new address,
// kept in the cache under the address asked; a service that redirects in a
// loop fails its tiles under a name of their own. The service's token
// travels in the query and shows on no log line.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "GenericProxy/KxCache.h"
#include "GenericProxy/KxGenericProxyFactoryTSI.h"
#include "RenderEngine/Camera/KxMapViewingAlgorithm.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "TownScene.h"
#include "render/RenderScene.h"
#include "support/ImageCompare.h"
#include "support/LogCapture.h"
#include "support/ProjectFolders.h"
#include "support/TimeLimit.h"
#include "support/TownFolder.h"
#include "tileserver/TileServer.h"

namespace {

using Kx::Tools::RecordedRequest;
using Kx::Tools::RgbaImage;
using Kx::Tools::ScriptedResponse;

const std::string kToken = "Tok-3n_Secret";

// The town's centre from straight above at zoom 2, a few tiles across,
// over the vector service `url`.
Kx::Tools::RenderOptions Above(const std::string& url) {
  Kx::Tools::RenderOptions options =
      Kx::Test::TownOptions(Kx::Test::SourceFolder() + "/tools/render/town-labels-view.json");
  options.town = false;
  options.vectorUrl = url;
  options.zoom = 2.0f;
  options.width = 640;
  options.height = 480;
  return options;
}

// A redirect with `status` to `location`.
ScriptedResponse Redirect(int status, const std::string& location) {
  ScriptedResponse redirect = ScriptedResponse::Status(status);
  redirect.headers = {{"Location", location}};
  return redirect;
}

struct Loaded {
  RgbaImage picture;
  Kx::Tools::TileCounts counts;
};

// The town over `url`, loaded until complete; `check` looks at the host then.
::testing::AssertionResult LoadTown(const std::string& url, Loaded& loaded,
                                    const std::function<void(Kx::Tools::SceneHost&)>& check = nullptr) {
  Kx::Tools::SceneHost host;
  const ::testing::AssertionResult opened = Kx::Test::OpenAtTownCentre(host, Above(url));
  if (!opened) return opened;
  const ::testing::AssertionResult complete = Kx::Test::FrameUntilComplete(host);
  if (!complete) return complete;
  loaded.picture = host.Read();
  loaded.counts = host.CountTiles();
  if (check) check(host);
  return ::testing::AssertionSuccess();
}

// A service that moved: each tile's address answers a 301 to the next hop,
// which answers a 302 to the next, and so on through 303, 307 and 308 to
// the tile at the new address, with the same query.
ScriptedResponse Moved(const Kx::Tools::TileServer& server, const RecordedRequest& request) {
  static const int kStatuses[] = {301, 302, 303, 307, 308};
  int hop = 0;
  std::string path = request.path;
  if (path.rfind("/hop", 0) == 0) {
    hop = std::atoi(path.c_str() + std::strlen("/hop"));
    path = path.substr(path.find('/', 1));
  }
  const std::string next = hop + 1 < 5 ? "/hop" + std::to_string(hop + 1) : std::string("/new");
  return Redirect(kStatuses[hop], server.Url(next + path + "?" + request.query));
}

// Each tile of the moved service reaches the new address through the five
// redirects. The town loads and draws as from the new address asked
// directly (before: every tile failed, "vector HTTP 301"), each tile asked
// for once and kept in the cache under the address asked, not the one it
// moved to.
TEST(RedirectScene, TheTownBehindAServiceThatMovedLoadsAsFromItsNewAddress) {
  Kx::Tools::TileServer server;
  ASSERT_TRUE(server.Start());
  server.ServeFolder("/new/", Kx::Tools::TownFolder());
  const auto moved = [&server](const RecordedRequest& request) { return Moved(server, request); };
  server.SetHandler("/vector/", moved);
  for (int hop = 1; hop < 5; ++hop) server.SetHandler("/hop" + std::to_string(hop) + "/", moved);

  Kx::Test::LogCapture log;
  Loaded redirected;
  ASSERT_TRUE(LoadTown(server.Url("/vector?access_token=" + kToken), redirected, [&server](Kx::Tools::SceneHost& host) {
    const std::shared_ptr<KxCache> cache = host.Sources()->GetDefaultCache();
    for (const RecordedRequest& request : server.Requests()) {
      if (request.path.rfind("/vector/", 0) != 0) continue;
      EXPECT_EQ(cache->GetStatus(server.Url(request.target)), eKxCacheDataStatus_InStore) << request.target;
      EXPECT_EQ(cache->GetStatus(server.Url("/new" + request.target)), eKxCacheDataStatus_NotInStore);
    }
  }));
  EXPECT_EQ(redirected.counts.failed, 0u) << Kx::Tools::FailedText(redirected.counts);
  std::map<std::string, size_t> asks;
  for (const RecordedRequest& request : server.Requests()) ++asks[request.path];
  size_t tiles = 0;
  for (const auto& [path, times] : asks) {
    EXPECT_EQ(times, 1u) << path;
    if (path.rfind("/vector/", 0) != 0) continue;
    ++tiles;
    for (const std::string hop : {"/hop1", "/hop2", "/hop3", "/hop4", "/new"}) EXPECT_EQ(asks[hop + path], 1u) << path;
  }
  EXPECT_GT(tiles, 1u);
  for (const std::string& text : log.Texts()) EXPECT_EQ(text.find(kToken), std::string::npos) << text;

  Loaded direct;
  ASSERT_TRUE(LoadTown(server.Url("/new/vector?access_token=" + kToken), direct));
  ASSERT_GT(direct.counts.loaded, 0u);
  EXPECT_EQ(redirected.counts.loaded, direct.counts.loaded);
  EXPECT_EQ(redirected.counts.notFound, direct.counts.notFound);
  Kx::Test::ExpectImagesMatch(redirected.picture, direct.picture, "redirected-town", 8, 0.001);
  server.Stop();
}

// A service that redirects each tile to itself: the tiles fail, counted
// under "too many redirects", which the log names beside the tile's address,
// its token masked.
TEST(RedirectScene, AServiceThatRedirectsInALoopFailsItsTilesNamed) {
  Kx::Tools::TileServer server;
  ASSERT_TRUE(server.Start());
  server.SetHandler("/vector/", [&server](const RecordedRequest& request) {
    return Redirect(302, server.Url(request.target));
  });
  Kx::Test::TopicLevelScope warnings("KxNetworkResourceProxy", Kx::Foundation::LogLevel_Warning);
  Kx::Test::LogCapture log;
  Kx::Tools::SceneHost host;
  ASSERT_TRUE(Kx::Test::OpenAtTownCentre(host, Above(server.Url("/vector?access_token=" + kToken))));
  const auto deadline = std::chrono::steady_clock::now() + Kx::Test::TimeLimit(std::chrono::seconds(30));
  Kx::Tools::TileCounts counts;
  do {
    host.Frame();
    counts = host.CountTiles();
  } while ((counts.failed == 0 || counts.failed < host.Canvas()->ViewingAlgorithm()->RequestedTiles().size()) &&
           std::chrono::steady_clock::now() < deadline);
  ASSERT_GT(counts.failed, 0u) << host.Missing();
  EXPECT_EQ(counts.failedBy, (std::map<std::string, unsigned>{{"vector too many redirects", counts.failed}}));
  EXPECT_GT(log.Count("(too many redirects: "), 0u);
  for (const std::string& text : log.Texts()) EXPECT_EQ(text.find(kToken), std::string::npos) << text;
  server.Stop();
}

}  // namespace
