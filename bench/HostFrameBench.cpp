// The host's frames in a host's life, by the wall clock: CI's host-life
// seeds played whole (tests/tools/hostlife), each host frame timed by the
// wall clock less the time the system kept the host thread waiting for a
// core. What stalls the host on a worker's work (a lock a worker holds
// while it works, a queue hand-off) shows here as a long frame; the
// driver does not judge it in CI, where a busy machine's waits for a core
// would count as the engine's. Run it on a quiet machine:
//   bench_HostFrameBench
// Each seed is one iteration; the counters are the frames' wall times in
// milliseconds (median, 99th percentile, longest) and how many frames took
// over the driver's bound of a second. The longest frame's stack samples
// (where it was blocked or running) are printed to standard error.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "HostLifeDraw.h"
#include "HostLifeRules.h"
#include "HostLifeRunner.h"
#include "foundation/PlatformLog.h"

namespace {

using Kx::Test::HostLifeRunner;

double Quantile(std::vector<double> values, double q) {
  if (values.empty()) return 0.0;
  const size_t at = std::min(values.size() - 1, size_t(q * double(values.size())));
  std::nth_element(values.begin(), values.begin() + long(at), values.end());
  return values[at];
}

void BM_HostFrameWall(benchmark::State& state) {
  // Mesa's rasteriser draws on the host thread, as in the driver's tests.
  setenv("LP_NUM_THREADS", "0", 0);
  const auto previous = Kx::Foundation::PlatformLog::SetSink([](int, const std::string&, const std::string&) {});
  const unsigned seed = unsigned(state.range(0));
  HostLifeRunner::Settings settings;
  settings.frameWall = true;
  HostLifeRunner::Result result;
  for (auto _ : state) {
    result = HostLifeRunner::Run(Kx::Test::HostLifeDraw::Draw(seed), settings);
  }
  Kx::Foundation::PlatformLog::SetSink(previous);
  const std::vector<double>& walls = result.frameWalls;
  state.counters["frames"] = double(walls.size());
  state.counters["median_ms"] = 1000.0 * Quantile(walls, 0.5);
  state.counters["p99_ms"] = 1000.0 * Quantile(walls, 0.99);
  state.counters["longest_ms"] = 1000.0 * result.longestFrameWall;
  state.counters["over_bound"] = double(std::count_if(walls.begin(), walls.end(), [](double wall) {
    return wall > Kx::Test::HostLifeRules::kFrameSeconds;
  }));
  std::fprintf(stderr, "seed %u, the longest frame: %s\n", seed, result.longestFrameWaits.c_str());
}

// Seeds of CI's list: a fast car followed over terrain, a low tilt over the
// hill, a view that waited for its roads, fleets, a still view at rest.
BENCHMARK(BM_HostFrameWall)
    ->Arg(8)
    ->Arg(13)
    ->Arg(31)
    ->Arg(51)
    ->Arg(1081)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
