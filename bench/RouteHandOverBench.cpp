// A long route handed over as a host's router does: committed to the route
// store on the host's thread, then Notify(eEvent_ReloadRoutes) on a view of
// the town, frames (Update + Render + Build, one thread) until the view
// says its scene is complete; then the same reload again, and the view
// moved to show the whole route. The route runs 1,000 km east from the
// town's centre, winding gently (500 m either side, every 20 km), with
// 2,000, 200,000 or 2,000,000 points.
//
// A short route is handed over first, so that the drawing of routes is
// ready (its programs made) before the long one comes. Each on the real
// device and on the counting device (draws, clears and
// read-backs skipped, everything else real: the engine's own share of the
// frames). Times are the host thread's CPU, so that load on the machine
// does not count:
//   - ordinary_ms: the median frame of the settled town before the route,
//     ordinary_max_ms the longest of those 30 frames;
//   - commit_ms: the route written to the store and committed;
//   - handover_cpu_ms, reload_cpu_ms: the host thread's CPU in the frames
//     from the Notify until complete, beyond that of as many ordinary ones:
//     the hand-over's work done on the host's thread;
//   - handover_max_ms, reload_max_ms, overview_max_ms: the longest frame
//     from the Notify (or the camera's move) until complete;
//   - bound_ms: twice the ordinary frame plus 8 ms, what none of them may
//     cost;
//   - handover_s: wall time from the Notify until complete (the route's
//     work off the frames);
//   - store_bytes_per_point, bytes_per_point: what the heap holds more once
//     the route is committed, and once it is shown, per point; a point's own
//     size is 24 bytes (latitude, longitude and height as the host gives
//     them).
// The software GL driver draws on threads of its own, and on a busy machine
// the frame thread's wait for them costs it CPU time of varying length, in
// ordinary frames too: LP_NUM_THREADS=0 has it draw on the frame thread.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <list>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "GenericProxy/KxGenericProxyFactoryTSI.h"
#include "GenericProxy/KxGenericRouteProxy.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "render/RenderScene.h"
#include "support/CountingGlesDevice.h"
#include "support/HostRoute.h"
#include "support/ProcessUsage.h"
#include "support/ProjectFolders.h"
#include "support/TownFolder.h"

namespace {

constexpr float kFrameTime = 1.0f / 30;
constexpr std::chrono::seconds kLimit(600);
const char* const kRoute = "long";

double HeapBytes() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks) + static_cast<double>(info.hblkhd);
}

struct Frames {
  double maxMs = 0.0;
  double totalMs = 0.0;
  double seconds = 0.0;
  unsigned count = 0;
  bool complete = false;
};

// One frame, and a wait for the next 30th of a second, as a host's
// display paces it.
double PacedFrameMs(Kx::Tools::SceneHost& host, std::chrono::steady_clock::time_point& next) {
  const double before = Kx::Test::ThreadCpuMs();
  host.Frame(kFrameTime);
  const double cpu = Kx::Test::ThreadCpuMs() - before;
  next += std::chrono::microseconds(33333);
  std::this_thread::sleep_until(next);
  return cpu;
}

// Frames until the view says its scene is complete.
Frames UntilComplete(Kx::Tools::SceneHost& host) {
  Frames frames;
  const auto start = std::chrono::steady_clock::now();
  auto next = start;
  IKxMapEngine::EngineState state;
  while (std::chrono::steady_clock::now() - start < kLimit) {
    const double cpu = PacedFrameMs(host, next);
    frames.maxMs = std::max(frames.maxMs, cpu);
    frames.totalMs += cpu;
    ++frames.count;
    if (host.Engine().GetViewState(host.View(), state) && state.m_sceneComplete && frames.count > 1) {
      frames.complete = true;
      break;
    }
  }
  frames.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return frames;
}

// The median and the longest of `count` frames.
std::pair<double, double> OrdinaryFrameMs(Kx::Tools::SceneHost& host, int count) {
  std::vector<double> times;
  auto next = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) times.push_back(PacedFrameMs(host, next));
  std::sort(times.begin(), times.end());
  return {times[times.size() / 2], times.back()};
}

// 1,000 km east of the start, winding 500 m either side every 20 km.
std::vector<std::array<double, 2>> LongRoute(double lat, double lon, size_t points) {
  std::vector<std::array<double, 2>> route;
  route.reserve(points);
  const double metresPerDegree = 111320.0;
  for (size_t i = 0; i < points; ++i) {
    const double along = 1e6 * static_cast<double>(i) / static_cast<double>(points - 1);
    const double north = 500.0 * std::sin(2.0 * M_PI * along / 20000.0);
    route.push_back({lat + north / metresPerDegree,
                     lon + along / (metresPerDegree * std::cos(lat * M_PI / 180.0))});
  }
  return route;
}

void BM_HandOver(benchmark::State& state) {
  const size_t points = static_cast<size_t>(state.range(0));
  const bool counting = state.range(1) != 0;
  state.SetLabel(counting ? "counting device" : "real device");
  for (auto _ : state) {
    Kx::Tools::RenderOptions options;
    options.resources = Kx::Test::SourceFolder() + "/resources";
    options.town = true;
    options.hostObjects = false;
    Kx::Tools::SceneHost host;
    std::string error;
    const Kx::Tools::SceneHost::DeviceFactory countingDevice = [] {
      return std::make_shared<Kx::Test::CountingGlesDevice>();
    };
    if (!host.Open(options, error, counting ? countingDevice : nullptr) ||
        !host.LoadUntilComplete(std::chrono::seconds(60))) {
      state.SkipWithError(("the town does not load: " + error).c_str());
      return;
    }
    Kx::Tools::TownManifest town;
    if (!Kx::Tools::LoadTownManifest(Kx::Tools::TownFolder(), &town, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    // The route's programs made at their first use, by a short route, so
    // that the figures are those of the long one.
    KxGenericRouteProxy& store = *host.Sources()->GetGenericRouteProxy();
    Kx::Test::CommitRoute(store, "short", LongRoute(town.centre.lat, town.centre.lon, 2), 0);
    host.Engine().Notify(host.View(), IKxMapEngine::eEvent_ReloadRoutes);
    if (!UntilComplete(host).complete) {
      state.SkipWithError("the view did not complete");
      return;
    }
    const auto [ordinary, ordinaryMax] = OrdinaryFrameMs(host, 30);
    const std::vector<std::array<double, 2>> route = LongRoute(town.centre.lat, town.centre.lon, points);

    malloc_trim(0);
    const double heapBefore = HeapBytes();
    const double commitStart = Kx::Test::ThreadCpuMs();
    Kx::Test::CommitRoute(store, kRoute, route, points / 2);
    const double commit = Kx::Test::ThreadCpuMs() - commitStart;
    const double heapCommitted = HeapBytes();
    host.Engine().Notify(host.View(), IKxMapEngine::eEvent_ReloadRoutes);
    const Frames handOver = UntilComplete(host);
    const double heapAfter = HeapBytes();

    host.Engine().Notify(host.View(), IKxMapEngine::eEvent_ReloadRoutes);
    const Frames reload = UntilComplete(host);

    host.Engine().ShowRegionForRoutes(host.View(), std::list<std::string>{kRoute}, 0, 0, 800, 480);
    const Frames overview = UntilComplete(host);

    if (!handOver.complete || !reload.complete || !overview.complete) {
      state.SkipWithError("the view did not complete");
      return;
    }
    const double n = static_cast<double>(points);
    state.counters["ordinary_ms"] = ordinary;
    state.counters["ordinary_max_ms"] = ordinaryMax;
    state.counters["bound_ms"] = 2 * ordinary + 8;
    state.counters["commit_ms"] = commit;
    state.counters["handover_cpu_ms"] = handOver.totalMs - handOver.count * ordinary;
    state.counters["handover_max_ms"] = handOver.maxMs;
    state.counters["handover_s"] = handOver.seconds;
    state.counters["reload_cpu_ms"] = reload.totalMs - reload.count * ordinary;
    state.counters["reload_max_ms"] = reload.maxMs;
    state.counters["overview_max_ms"] = overview.maxMs;
    state.counters["store_bytes_per_point"] = (heapCommitted - heapBefore) / n;
    state.counters["bytes_per_point"] = (heapAfter - heapBefore) / n;
  }
}
BENCHMARK(BM_HandOver)
    ->ArgsProduct({{2000, 200000, 1000000, 2000000}, {0, 1}})
    ->ArgNames({"points", "counting"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
