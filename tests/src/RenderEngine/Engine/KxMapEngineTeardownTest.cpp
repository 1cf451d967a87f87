// Releasing an engine while its data requests are in flight: nothing keeps
// the engine, its data sources or their threads alive afterwards.
#include <gtest/gtest.h>
#include <malloc.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "GenericProxy/KxCache.h"
#include "GenericProxy/KxGenericProxyFactoryTSI.h"
#include "GenericProxy/KxGenericRouteProxy.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Engine/KxMapEngine.h"
#include "RenderEngine/Gpu/KxMapTextureLoader.h"
#include "RenderEngine/Proxy/KxMapTileRouteProxy.h"
#include "render/RenderScene.h"
#include "support/HostRoute.h"
#include "support/TempDir.h"
#include "support/TimeLimit.h"
#include "tileserver/TileServer.h"
#include "tools/render/TownScene.h"

namespace {

size_t ThreadCount() {
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) count += entry.exists();
  return count;
}

// Bytes the C library's allocator has handed out and not got back.
size_t HeapInUse() { return mallinfo2().uordblks; }

// Requests the server has seen whose path starts with the prefix.
size_t Served(const Kx::Tools::TileServer& server, const std::string& prefix) {
  size_t count = 0;
  for (const auto& request : server.Requests()) count += request.path.rfind(prefix, 0) == 0;
  return count;
}

// The download caches live in one folder for the whole process, keyed by
// URL, and a round's loopback server may get the port of an earlier one:
// that round's landmark blocks and imagery would then come from the cache
// and never reach the server. Emptied before the first frame, they make
// every round fetch from its server as the first one does.
void EmptyDownloadCaches(const KxGenericProxyFactoryTSI& sources) {
  for (const std::shared_ptr<KxCache>& cache : {sources.GetDefaultCache(), sources.GetCityScapeCache(),
                                                sources.GetRasterCache(), sources.GetHeightmapCache()}) {
    cache->Clear();
  }
}

// The town with landmarks, terrain under aerial imagery and traffic shown.
const char* const kEveryKind = R"({
  "view": {"default_zoom": 0.0,
           "defaults": {"show_sky": false, "show_landmarks": true, "show_terrain_aerial": true,
                        "show_traffic_highlight": true, "show_traffic_incidents": true}}
})";

TEST(KxMapEngineTeardown, TwentyEnginesWithEveryDataKindLeaveNothingBehind) {
  Kx::Test::TempDir dir;
  const Kx::Tools::RenderOptions options = Kx::Test::TownOptions(dir.WriteFile("every-kind.json", kEveryKind));
  // The first round starts what lives as long as the process (the GL
  // driver's rasteriser and shader-cache threads, the town's files); every
  // later one must end where it started. An engine that stayed alive would
  // leave its data sources' threads and megabytes of tiles behind.
  size_t threads = 0;
  size_t heap = 0;
  for (int round = 0; round < 20; ++round) {
    std::weak_ptr<KxMapCanvas> canvas;
    std::weak_ptr<KxMapTextureLoader> loader;
    std::weak_ptr<KxGenericProxyFactoryTSI> sources;
    {
      Kx::Tools::SceneHost host;
      std::string error;
      ASSERT_TRUE(host.Open(options, error)) << error;
      canvas = host.Canvas();
      loader = dynamic_cast<KxMapEngine&>(host.Engine()).GetTextureLoader();
      sources = host.Sources();
      EmptyDownloadCaches(*host.Sources());
      // Released with landmark blocks and imagery still on their way.
      const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while ((Served(*host.Server(), "/landmark/") == 0 || Served(*host.Server(), "/tiles/") == 0) &&
             std::chrono::steady_clock::now() < limit) {
        host.Frame();
      }
      EXPECT_GT(Served(*host.Server(), "/landmark/"), 0u) << "round " << round;
      EXPECT_GT(Served(*host.Server(), "/tiles/"), 0u) << "round " << round;
    }
    EXPECT_TRUE(canvas.expired()) << "round " << round;
    EXPECT_TRUE(loader.expired()) << "round " << round;
    EXPECT_TRUE(sources.expired()) << "round " << round;
    if (round == 0) threads = ThreadCount();
    if (round == 4) heap = HeapInUse();
    EXPECT_EQ(ThreadCount(), threads) << "threads left after round " << round;
  }
  // The sanitizer builds' allocators report nothing here (their own leak
  // check covers them).
  EXPECT_LT(HeapInUse(), heap + 256 * 1024) << "bytes in use after round 4: " << heap;
}

// The engine and its data sources ended in the host's order while the
// route store replays the host's route, the replay held in its hook: the
// end returns without it, and the replay, let on, stops and lets go of the
// view's route receiver and what it holds.
TEST(KxMapEngineTeardown, EndingWhileARouteReplaysWaitsForNoReplayAndFreesIt) {
  Kx::Tools::RenderOptions options;
  options.resources = std::string(VELMARA_SOURCE_DIR) + "/resources";
  auto host = std::make_unique<Kx::Tools::SceneHost>();
  std::string error;
  ASSERT_TRUE(host->Open(options, error)) << error;
  KxGenericRouteProxy& store = *host->Sources()->GetGenericRouteProxy();
  std::vector<std::array<double, 2>> points;
  for (int i = 0; i < 20000; ++i) points.push_back({47.0 + i * 1e-5, 8.5});
  Kx::Test::CommitRoute(store, "long", points, points.size());
  std::mutex mutex;
  std::condition_variable changed;
  bool entered = false, letGo = false, heldToTheEnd = true;
  store.SetReplayHook([&] {
    std::unique_lock<std::mutex> lock(mutex);
    entered = true;
    changed.notify_all();
    // A store whose end waits for the replay would wait here: the hook
    // gives up, and says so, rather than hold the test for ever.
    heldToTheEnd = changed.wait_for(lock, Kx::Test::TimeLimit(std::chrono::seconds(10)), [&] { return letGo; });
  });
  host->Engine().Notify(host->View(), IKxMapEngine::eEvent_ReloadRoutes);
  host->Frame();
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, Kx::Test::TimeLimit(std::chrono::seconds(30)), [&] { return entered; }));
  }
  std::weak_ptr<KxMapTileRouteProxy> routes = host->Canvas()->TileRouteProxy();

  host.reset();
  {
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_FALSE(letGo);
    EXPECT_FALSE(routes.expired()) << "the held replay's receiver holds the view's routes";
    letGo = true;
    changed.notify_all();
  }
  const auto deadline = std::chrono::steady_clock::now() + Kx::Test::TimeLimit(std::chrono::seconds(30));
  while (!routes.expired() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  EXPECT_TRUE(routes.expired()) << "the replay let go of what it held";
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_TRUE(heldToTheEnd) << "the end waited for the replay";
}

}  // namespace
