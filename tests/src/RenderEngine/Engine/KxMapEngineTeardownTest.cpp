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
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "GenericProxy/Cache/KxCache.h"
#include "GenericProxy/KxGenericProxyFactoryTSI.h"
#include "GenericProxy/Routes/KxGenericRouteProxy.h"
#include "GenericProxy/Routes/KxNavSimulator.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Engine/KxMapEngine.h"
#include "RenderEngine/Proxy/KxMapTextureLoader.h"
#include "RenderEngine/KxMapHostServices.h"
#include "RenderEngine/Overlays/KxMapRoute.h"
#include "RenderEngine/Proxy/IKxMapRouteData.h"
#include "RenderEngine/Proxy/KxMapTileRouteProxy.h"
#include "headless/HeadlessGlContext.h"
#include "headless/HeadlessRenderTarget.h"
#include "render/RenderScene.h"
#include "support/EmptyTiles.h"
#include "support/HostRoute.h"
#include "support/ProjectFolders.h"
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

// A route of `count` points from the town's latitude northwards, 1 m apart.
std::vector<std::array<double, 2>> LongRoute(int count) {
  std::vector<std::array<double, 2>> points;
  for (int i = 0; i < count; ++i) points.push_back({47.0 + i * 1e-5, 8.5});
  return points;
}

// Holds the store's first replay at its start until its request is
// withdrawn, as a replay under way when its engine ends: the replay goes on
// only once the engine's end has begun, and stops at its first look.
class HeldFirstReplay {
 public:
  explicit HeldFirstReplay(KxGenericRouteProxy& store) {
    store.SetReplayHook([this](const IKxMapRouteData& request) {
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_entered) return;
        m_entered = true;
      }
      m_changed.notify_all();
      // Not a wait on a signal: withdrawal is a state its requester sets.
      const auto deadline = std::chrono::steady_clock::now() + Kx::Test::TimeLimit(std::chrono::seconds(30));
      while (!request.Withdrawn() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
      std::lock_guard<std::mutex> lock(m_mutex);
      m_sawWithdrawn = request.Withdrawn();
    });
  }
  bool WaitEntered() {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, Kx::Test::TimeLimit(std::chrono::seconds(30)), [&] { return m_entered; });
  }
  bool SawWithdrawn() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sawWithdrawn;
  }

 private:
  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_entered = false;
  bool m_sawWithdrawn = false;
};

// The engine and its data sources ended in the host's order while the
// route store replays the host's route: the end stops the replay and
// returns once it has let go of the view's route receiver and what that
// holds, so nothing of the engine goes on the store's worker afterwards.
TEST(KxMapEngineTeardown, EndingWhileARouteReplaysStopsItAndReturnsOnceItLetGo) {
  Kx::Tools::RenderOptions options;
  options.resources = Kx::Test::SourceFolder() + "/resources";
  auto host = std::make_unique<Kx::Tools::SceneHost>();
  std::string error;
  ASSERT_TRUE(host->Open(options, error)) << error;
  KxGenericRouteProxy& store = *host->Sources()->GetGenericRouteProxy();
  const std::vector<std::array<double, 2>> points = LongRoute(20000);
  Kx::Test::CommitRoute(store, "long", points, points.size());
  HeldFirstReplay replay(store);
  host->Engine().Notify(host->View(), IKxMapEngine::eEvent_ReloadRoutes);
  host->Frame();
  ASSERT_TRUE(replay.WaitEntered());
  std::weak_ptr<KxMapTileRouteProxy> routes = host->Canvas()->TileRouteProxy();

  host.reset();
  EXPECT_TRUE(routes.expired()) << "the replay still holds the view's routes";
  EXPECT_TRUE(replay.SawWithdrawn());
}

// A C++ host that keeps its data sources across engines: each engine on a
// GL context of its own, current on this thread; ending an engine destroys
// its device and context at once. One view of 480 x 320 over empty tiles.
class KeptSourcesHost {
 public:
  bool Start() {
    if (!m_tiles.Start()) return false;
    m_sources = std::dynamic_pointer_cast<KxGenericProxyFactoryTSI>(KxMapHostServices::CreateDataSources(
        Kx::Test::SourceFolder() + "/resources", m_tiles.Url(), ""));
    return m_sources != nullptr;
  }
  bool MakeEngine() {
    m_context = std::make_unique<Kx::Headless::HeadlessGlContext>();
    if (!m_context->IsValid()) return false;
    m_target = std::make_unique<Kx::Headless::HeadlessRenderTarget>(kWidth, kHeight);
    m_device = KxMapHostServices::CreateRenderInterface();
    m_engine = IKxMapEngine::CreateMapEngine(m_device, m_sources, IKxMapEngine::GetDefaultEngineConfig());
    if (!m_engine) return false;
    m_view = m_engine->CreateView(m_engine->GetDefaultConfig(), 0, 0, kWidth, kHeight, 160, 1);
    return m_view != nullptr;
  }
  void EndEngine() {
    m_engine.reset();
    m_device.reset();
    m_target.reset();
    m_context.reset();
  }
  void Frame() {
    m_engine->UpdateAndRenderAndBuild(1.0f / 30);
    m_context->Present();
  }
  // Frames until the view has a route of that name.
  bool FrameUntilRouteShows(const std::string& name) {
    const auto deadline = std::chrono::steady_clock::now() + Kx::Test::TimeLimit(std::chrono::seconds(60));
    while (std::chrono::steady_clock::now() < deadline) {
      Frame();
      for (const auto& route : Canvas()->GetRoutes()) {
        if (route->GetName() == name) return true;
      }
    }
    return false;
  }
  IKxMapEngine& Engine() { return *m_engine; }
  const IKxMapEngine::View* View() const { return m_view; }
  std::shared_ptr<KxMapCanvas> Canvas() const { return dynamic_cast<KxMapEngine&>(*m_engine).ViewIdToCanvas(m_view); }
  const std::shared_ptr<KxGenericProxyFactoryTSI>& Sources() const { return m_sources; }

 private:
  static constexpr unsigned kWidth = Kx::Test::EmptyTiles::kWidth;
  static constexpr unsigned kHeight = Kx::Test::EmptyTiles::kHeight;
  Kx::Test::EmptyTiles m_tiles;
  std::shared_ptr<KxGenericProxyFactoryTSI> m_sources;
  std::unique_ptr<Kx::Headless::HeadlessGlContext> m_context;
  std::unique_ptr<Kx::Headless::HeadlessRenderTarget> m_target;
  std::shared_ptr<Kx::Graphics::RenderInterface> m_device;
  std::shared_ptr<IKxMapEngine> m_engine;
  const IKxMapEngine::View* m_view = nullptr;
};

// An engine ended while its route replays on data sources the host keeps,
// its context destroyed and the next engine made at once on the same
// sources: the end stops the replay and returns once it has let go of the
// engine's objects (the sanitizer builds find nothing of it freed or used
// later), and the next engine's route replays as soon as it asks, the
// ended one's never run to its end.
TEST(KxMapEngineTeardown, AnEngineEndedWhileItsRouteReplaysLeavesTheKeptSourcesToTheNextAtOnce) {
  KeptSourcesHost host;
  ASSERT_TRUE(host.Start());
  ASSERT_TRUE(host.MakeEngine());
  KxGenericRouteProxy& store = *host.Sources()->GetGenericRouteProxy();
  const std::vector<std::array<double, 2>> points = LongRoute(200000);
  Kx::Test::CommitRoute(store, "long", points, points.size() / 2);
  HeldFirstReplay replay(store);
  host.Engine().Notify(host.View(), IKxMapEngine::eEvent_ReloadRoutes);
  host.Frame();
  ASSERT_TRUE(replay.WaitEntered());
  std::weak_ptr<KxMapTileRouteProxy> routes = host.Canvas()->TileRouteProxy();

  host.EndEngine();
  EXPECT_TRUE(routes.expired()) << "the replay still holds the ended engine's routes";
  EXPECT_TRUE(replay.SawWithdrawn());

  ASSERT_TRUE(host.MakeEngine());
  store.Clear();
  Kx::Test::CommitRoute(store, "trip", LongRoute(401), 200);
  // The simulator takes a route in once a replay into it has run to its
  // end: the ended engine's must not have, when the next one's begins.
  const std::shared_ptr<KxNavSimulator> simulator = host.Sources()->GetNavSimulator();
  std::optional<bool> endedOnesRanToItsEnd;
  std::mutex mutex;
  store.SetReplayHook([&](const IKxMapRouteData&) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!endedOnesRanToItsEnd) endedOnesRanToItsEnd = simulator->GetRoutes().count("long") != 0;
  });
  host.Engine().Notify(host.View(), IKxMapEngine::eEvent_ReloadRoutes);
  EXPECT_TRUE(host.FrameUntilRouteShows("trip"));
  std::lock_guard<std::mutex> lock(mutex);
  ASSERT_TRUE(endedOnesRanToItsEnd.has_value());
  EXPECT_FALSE(*endedOnesRanToItsEnd) << "the next engine's replay waited for the ended one's";
}

}  // namespace
