// Frames of the render command's scene: the synthetic town from the loopback
// tile server in a tilted 2560 x 1440 city view, loaded until complete, then
// timed frames of Update + Render:
//   - RealDevice: the submission on the GL ES device (the driver may still
//     be drawing when the frame's calls return);
//   - RealDeviceFinished: the same with glFinish, the whole frame drawn;
//   - CountingDevice: draws, clears and read-backs skipped, everything else
//     real: the engine's own CPU share of a frame.
// Counters per frame (from the counting device): draws, effective state
// changes, program, texture and buffer binds; "tiles" is the number of tiles
// in the frame's text render set. Ratios to watch: CountingDevice time over
// RealDevice time, and draws per frame against the tiles.
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Engine/KxMapLoadedCriteria.h"
#include "foundation/DataPaths.h"
#include "render/RenderScene.h"
#include "support/CountingGlesDevice.h"

namespace {

constexpr float kFrameTime = 1.0f / 30;

Kx::Tools::RenderOptions TownOptions() {
  Kx::Tools::RenderOptions options;
  options.resources = std::string(VELMARA_SOURCE_DIR) + "/resources";
  options.viewJson = std::string(VELMARA_SOURCE_DIR) + "/tools/render/town-view.json";
  options.town = true;
  // A large, coarse screen, so the tilted view holds 50 or more of the
  // town's tiles.
  options.width = 2560;
  options.height = 1440;
  options.dotsPerInch = 40;
  return options;
}

size_t TextSetTiles(const KxMapCanvas& canvas) {
  const auto set = canvas.GetRenderSet(
      static_cast<eKxMapLoadedCriteria>(eKxMapLoadedCriteria_Roads | eKxMapLoadedCriteria_Regions));
  return set ? set->size() : 0;
}

// The town loaded on the device; false, with the benchmark skipped, when it
// does not load.
bool OpenTown(benchmark::State& state, Kx::Tools::SceneHost& host,
              const Kx::Tools::SceneHost::DeviceFactory& makeDevice = nullptr) {
  Kx::Foundation::SimpleFileSystem::SetDataStoragePath(TownOptions().resources);
  std::string error;
  if (!host.Open(TownOptions(), error, makeDevice)) {
    state.SkipWithError(error.c_str());
    return false;
  }
  if (!host.LoadUntilComplete(TownOptions().loadLimit)) {
    state.SkipWithError("the town did not load");
    return false;
  }
  return true;
}

void Frames(benchmark::State& state, Kx::Tools::SceneHost& host, bool finish) {
  IKxMapEngine& engine = host.Engine();
  for (auto _ : state) {
    engine.Update(kFrameTime);
    engine.Render();
    if (finish) glFinish();
  }
  state.counters["tiles"] = static_cast<double>(TextSetTiles(*host.Canvas()));
}

void BM_RealDevice(benchmark::State& state) {
  Kx::Tools::SceneHost host;
  if (OpenTown(state, host)) Frames(state, host, false);
}
BENCHMARK(BM_RealDevice)->Unit(benchmark::kMicrosecond);

void BM_RealDeviceFinished(benchmark::State& state) {
  Kx::Tools::SceneHost host;
  if (OpenTown(state, host)) Frames(state, host, true);
}
BENCHMARK(BM_RealDeviceFinished)->Unit(benchmark::kMicrosecond);

void BM_CountingDevice(benchmark::State& state) {
  Kx::Tools::SceneHost host;
  std::shared_ptr<Kx::Test::CountingGlesDevice> device;
  const auto makeDevice = [&device] {
    device = std::make_shared<Kx::Test::CountingGlesDevice>();
    return device;
  };
  if (!OpenTown(state, host, makeDevice)) return;
  device->ResetCounters();
  Frames(state, host, false);
  const Kx::Test::CountingGlesDevice::Counters& counters = device->GetCounters();
  const auto perFrame = [&state](uint64_t n) {
    return benchmark::Counter(static_cast<double>(n), benchmark::Counter::kAvgIterations);
  };
  state.counters["draws"] = perFrame(counters.draws);
  state.counters["state_changes"] = perFrame(counters.stateChanges);
  state.counters["program_binds"] = perFrame(counters.programBinds);
  state.counters["texture_binds"] = perFrame(counters.textureBinds);
  state.counters["buffer_binds"] = perFrame(counters.bufferBinds);
}
BENCHMARK(BM_CountingDevice)->Unit(benchmark::kMicrosecond);

}  // namespace
