// What a prefetch costs the threads around it. A host thread walks a named
// route of about 1,000 km (areas of 5 km at level 15) while another thread
// hands the prefetcher new routes, as a route reload of a frame does: how
// long that hand-over takes, and how long the walk itself takes. Then how
// soon a walk of about 40,000 tiles stops once its sources are released, and
// how long the refusal of a call over the limit takes. The vector source
// looks each tile up in an SQLite download cache, as the caching proxy does
// before it queues a download.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "GenericProxy/Cache/KxCache.h"
#include "GenericProxy/Prefetch/KxPrefetch.h"
#include "GenericProxy/Routes/KxGenericRouteProxy.h"
#include "RenderEngine/Config/KxMapArrowParams.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultViewConf.h"
#include "RenderEngine/Proxy/IKxMapVectorDataProxy.h"
#include "RenderEngine/Proxy/KxMapTileId.h"
#include "support/TempDir.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kBase = 256;

// Looks each tile up in a cache, and counts them.
class CacheLookupVectorProxy : public IKxMapVectorDataProxy {
 public:
  explicit CacheLookupVectorProxy(std::shared_ptr<KxCache> cache) : m_cache(std::move(cache)) {}
  bool PrefetchSupported() const override { return true; }
  void RequestTilePrefetch(const KxMapTileId& id) override {
    std::ostringstream url;
    url << "http://vector.test/" << id;
    m_cache->GetStatus(url.str());
    ++tiles;
  }
  void RequestTile(const std::shared_ptr<KxMapVectorData>&) override {}
  void CancelRequest(const std::shared_ptr<KxMapVectorData>&) override {}

  std::atomic<uint64_t> tiles{0};

 private:
  std::shared_ptr<KxCache> m_cache;
};

// A route request that keeps nothing.
class DiscardingRouteData : public IKxMapRouteData {
 public:
  void SetRequestResult(eKxMapRequestResult) override {}
  void NewRoute(const std::string&, const std::string&, const KxMapArrowParams&) override {}
  void NewSegment() override {}
  void NewSegment(const KxMapArrowParams&) override {}
  void NewEdge() override {}
  void NewEdge(const std::string&) override {}
  void AddPoint(double, double, double) override {}
  void SetStyle(const std::string&) override {}
  void SetStart(double, double, double) override {}
  void SetFinish(double, double, double) override {}
};

// A download cache in a folder of its own, gone with the object.
struct BenchCache {
  // Made first, gone last: the cache closes its file before the folder goes.
  Kx::Test::TempDir folder;
  std::shared_ptr<KxCache> cache = std::make_shared<KxCache>("cache.db", folder.Path());
};

// The prefetcher of a chain whose store holds "drive", about 1,000 km north
// from 40 degrees, and whose vector source is `vector`.
std::shared_ptr<KxPrefetch> RouteChain(const std::shared_ptr<IKxMapVectorDataProxy>& vector) {
  auto store = std::make_shared<KxGenericRouteProxy>();
  store->NewRoute("drive", "default",
                  KxMapArrowParams(std::make_shared<KxMapConf>(configs_default_view_json), "route_arrows.default"));
  store->NewSegment();
  store->NewEdge();
  for (int i = 0; i <= 90; ++i) store->AddPoint(40.0 + 0.1 * i, 8.5, 0);
  store->SetRequestResult(eKxMapRequestResult_Complete);
  auto prefetch = KxPrefetch::Create(store, vector, nullptr);
  prefetch->RequestRoute("drive", std::make_shared<DiscardingRouteData>());
  return prefetch;
}

void BM_NamedRouteWalk(benchmark::State& state) {
  BenchCache cache;
  auto vector = std::make_shared<CacheLookupVectorProxy>(cache.cache);
  auto prefetch = RouteChain(vector);
  for (auto _ : state) prefetch->PrefetchRoute(kBase, "drive", 5000.0, 15, 0, 0, 1e12);
  state.counters["tiles"] = static_cast<double>(vector->tiles) / state.iterations();
}
BENCHMARK(BM_NamedRouteWalk)->Unit(benchmark::kMillisecond);

// A route hand-over while the walk runs: taken once the walk has named its
// first tile.
void BM_SetRoutesDuringAWalk(benchmark::State& state) {
  BenchCache cache;
  auto vector = std::make_shared<CacheLookupVectorProxy>(cache.cache);
  auto prefetch = RouteChain(vector);
  auto routes = std::make_shared<KxPrefetchRouteData::Routes>();
  for (auto _ : state) {
    const uint64_t before = vector->tiles;
    std::thread walk([&] { prefetch->PrefetchRoute(kBase, "drive", 5000.0, 15, 0, 0, 1e12); });
    while (vector->tiles == before) std::this_thread::yield();
    const auto start = Clock::now();
    prefetch->SetRoutes(routes);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    walk.join();
    prefetch = RouteChain(vector);
  }
}
BENCHMARK(BM_SetRoutesDuringAWalk)->UseManualTime()->Iterations(20)->Unit(benchmark::kMicrosecond);

// How long the release takes once the walk of an area has named its first
// tile, and (counter) how much later the walk returns.
void BM_ReleaseDuringAWalk(benchmark::State& state) {
  BenchCache cache;
  double returnMs = 0;
  uint64_t named = 0;
  for (auto _ : state) {
    auto vector = std::make_shared<CacheLookupVectorProxy>(cache.cache);
    auto prefetch = KxPrefetch::Create(std::make_shared<KxGenericRouteProxy>(), vector, nullptr);
    Clock::time_point returned;
    std::thread walk([&] {
      prefetch->PrefetchArea(kBase, Kx::math::LatLonHeight(47.37, 8.54, 0), 41000.0, 16);
      returned = Clock::now();
    });
    while (vector->tiles == 0) std::this_thread::yield();
    const auto start = Clock::now();
    prefetch->ReleaseSources();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    walk.join();
    returnMs += std::chrono::duration<double, std::milli>(returned - start).count();
    named += vector->tiles;
  }
  state.counters["walk_returns_ms"] = returnMs / state.iterations();
  state.counters["tiles_named"] = static_cast<double>(named) / state.iterations();
}
BENCHMARK(BM_ReleaseDuringAWalk)->UseManualTime()->Iterations(20)->Unit(benchmark::kMicrosecond);

// A call of about 10^12 tiles, refused.
void BM_RefusedArea(benchmark::State& state) {
  auto prefetch = KxPrefetch::Create(std::make_shared<KxGenericRouteProxy>(), nullptr, nullptr);
  for (auto _ : state) prefetch->PrefetchArea(kBase, Kx::math::LatLonHeight(48.85, 2.35, 0), 1e7, 20);
}
BENCHMARK(BM_RefusedArea)->Unit(benchmark::kMicrosecond);

}  // namespace
