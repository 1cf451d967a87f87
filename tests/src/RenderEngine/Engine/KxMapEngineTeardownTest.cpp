// Releasing an engine while its data requests are in flight: nothing keeps
// the engine, its data sources or their threads alive afterwards.
#include <gtest/gtest.h>
#include <malloc.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "GenericProxy/KxCache.h"
#include "GenericProxy/KxGenericProxyFactoryTSI.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Engine/KxMapEngine.h"
#include "RenderEngine/Gpu/KxMapTextureLoader.h"
#include "render/RenderScene.h"
#include "support/TempDir.h"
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

}  // namespace
