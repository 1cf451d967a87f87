// The host's end of a map, as an activity's onDestroy has it on the UI
// thread: the engine, then its data sources (SceneHost's order), ended
// while idle (a view of empty tiles, 480 x 320), while the route store
// replays a 2,000,000-point route there (committed,
// Notify(eEvent_ReloadRoutes) and one frame), or while the town's tiles
// are on their way and decoding (its first three frames run). What the end
// costs the host's thread:
//   - end_cpu_ms: its CPU time;
//   - end_wall_ms: its wall time, which on a busy machine varies more.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "GenericProxy/KxGenericProxyFactoryTSI.h"
#include "GenericProxy/KxGenericRouteProxy.h"
#include "render/RenderScene.h"
#include "support/HostRoute.h"
#include "support/ProcessUsage.h"
#include "support/ProjectFolders.h"

namespace {

using Kx::Test::ThreadCpuMs;

// state.range(0): 0 idle, 1 with the route replaying, 2 the town loading.
void BM_EndEngineAndSources(benchmark::State& state) {
  const bool replaying = state.range(0) == 1;
  const bool town = state.range(0) == 2;
  std::vector<std::array<double, 2>> route;
  if (replaying) {
    route.reserve(2000000);
    for (size_t i = 0; i < 2000000; ++i) route.push_back({47.0 + double(i) * 1e-6, 8.5 + double(i) * 1e-6});
  }
  double cpuMs = 0.0, wallMs = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    auto host = std::make_unique<Kx::Tools::SceneHost>();
    Kx::Tools::RenderOptions options;
    options.resources = Kx::Test::SourceFolder() + "/resources";
    options.width = 480;
    options.height = 320;
    options.town = town;
    std::string error;
    if (!host->Open(options, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    for (int frame = 0; frame < (town ? 3 : 10); ++frame) host->Frame();
    if (replaying) {
      Kx::Test::CommitRoute(*host->Sources()->GetGenericRouteProxy(), "long", route, route.size());
      host->Engine().Notify(host->View(), IKxMapEngine::eEvent_ReloadRoutes);
      host->Frame();
    }
    state.ResumeTiming();
    const double cpu = ThreadCpuMs();
    const auto wall = std::chrono::steady_clock::now();
    host.reset();
    cpuMs += ThreadCpuMs() - cpu;
    wallMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall).count();
  }
  state.counters["end_cpu_ms"] = benchmark::Counter(cpuMs, benchmark::Counter::kAvgIterations);
  state.counters["end_wall_ms"] = benchmark::Counter(wallMs, benchmark::Counter::kAvgIterations);
}

}  // namespace

BENCHMARK(BM_EndEngineAndSources)->Arg(0)->Arg(1)->Arg(2)->Iterations(5)->Unit(benchmark::kMillisecond);
