// The town's still frame on the rendering thread: the synthetic town from
// the loopback tile server, loaded until its scene is complete, then frames
// of Update + Render with nothing moving, on the counting device (draws,
// clears and read-backs skipped, everything else real), so the CPU column is
// the engine's own share of the rendering thread. Two views:
//   - TopDown: the street names from above (tools/render/town-labels-view.json,
//     800 x 480), the picture the render command draws;
//   - Tilted: the city view of FrameBench (tools/render/town-view.json,
//     2560 x 1440 at 40 dpi, 50 or more tiles).
// "tiles" counts the tiles of the frame's vector render set.
//
// Wall and CPU times move with the load of a shared machine; instruction
// counts do not. Each frame runs in StillFrame, so callgrind can count it
// alone:
//   valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*::StillFrame(*' \
//     bench_StillFrameBench --benchmark_filter=Tilted
// and the instructions per frame are the total over the calls of StillFrame.
// The load waits long enough for a run under valgrind.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Engine/KxMapLoadedCriteria.h"
#include "foundation/DataPaths.h"
#include "render/RenderScene.h"
#include "support/CountingGlesDevice.h"
#include "support/ProjectFolders.h"

namespace {

constexpr float kFrameTime = 1.0f / 30;
constexpr std::chrono::minutes kLoadLimit(10);

Kx::Tools::RenderOptions TopDown() {
  Kx::Tools::RenderOptions options;
  options.viewJson = Kx::Test::SourceFolder() + "/tools/render/town-labels-view.json";
  return options;
}

Kx::Tools::RenderOptions Tilted() {
  Kx::Tools::RenderOptions options;
  options.viewJson = Kx::Test::SourceFolder() + "/tools/render/town-view.json";
  options.width = 2560;
  options.height = 1440;
  options.dotsPerInch = 40;
  return options;
}

// One still frame, out of line so that a profiler can take it alone.
[[gnu::noinline]] void StillFrame(IKxMapEngine& engine) {
  engine.Update(kFrameTime);
  engine.Render();
}

void BM_StillFrame(benchmark::State& state, Kx::Tools::RenderOptions options) {
  options.resources = Kx::Test::SourceFolder() + "/resources";
  options.town = true;
  options.loadLimit = std::chrono::duration_cast<std::chrono::seconds>(kLoadLimit);
  Kx::Foundation::SimpleFileSystem::SetDataStoragePath(options.resources);
  Kx::Tools::SceneHost host;
  std::string error;
  const auto counting = [] { return std::make_shared<Kx::Test::CountingGlesDevice>(); };
  if (!host.Open(options, error, counting)) {
    state.SkipWithError(error.c_str());
    return;
  }
  unsigned frames = 0;
  if (!host.LoadUntilComplete(kLoadLimit) ||
      !host.SettleUntil(std::chrono::steady_clock::now() + kLoadLimit, frames)) {
    state.SkipWithError("the town did not settle");
    return;
  }
  IKxMapEngine& engine = host.Engine();
  for (auto _ : state) StillFrame(engine);
  const auto set = host.Canvas()->GetRenderSet(
      static_cast<eKxMapLoadedCriteria>(eKxMapLoadedCriteria_Roads | eKxMapLoadedCriteria_Regions));
  state.counters["tiles"] = set ? static_cast<double>(set->size()) : 0.0;
}

BENCHMARK_CAPTURE(BM_StillFrame, TopDown, TopDown())->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_StillFrame, Tilted, Tilted())->Unit(benchmark::kMicrosecond);

}  // namespace
