// Memory over an app's life of engines destroyed from its UI thread: each
// round the GL thread makes an engine with a 256 x 256 view of the town,
// draws 12 frames, and another thread destroys it; the context then draws
// a frame of the scene's own engine. After warm-up rounds for what lives as
// long as the process, the counters give the resident size's growth a round
// (fitted as a line over the measured rounds) and the GL objects the
// measured rounds left in the context.
//
//   bench_EngineContextBench
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "GenericProxy/KxGenericProxyFactoryTSI.h"
#include "RenderEngine/IKxMapEngine.h"
#include "RenderInterface/RenderInterface.h"
#include "render/RenderScene.h"
#include "support/GlObjectCount.h"
#include "support/ProjectFolders.h"

namespace {

constexpr unsigned kSize = 256;
constexpr int kWarmUp = 30;

// VmRSS of /proc/self/status, in megabytes.
double ResidentMegabytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

// The least-squares slope of the values over their indices.
double Slope(const std::vector<double>& values) {
  const double n = double(values.size());
  const double meanX = (n - 1) / 2;
  double meanY = 0;
  for (double v : values) meanY += v / n;
  double covariance = 0, variance = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    covariance += (double(i) - meanX) * (values[i] - meanY);
    variance += (double(i) - meanX) * (double(i) - meanX);
  }
  return variance > 0 ? covariance / variance : 0;
}

void Round(Kx::Tools::SceneHost& scene, std::shared_ptr<Kx::Graphics::RenderInterface>& device) {
  std::shared_ptr<IKxMapEngine> engine =
      IKxMapEngine::CreateMapEngine(device, scene.Sources(), IKxMapEngine::GetDefaultEngineConfig());
  if (!engine) return;
  engine->CreateView(engine->GetDefaultConfig(), 0, 0, kSize, kSize, 160, 1);
  for (int frame = 0; frame < 12; ++frame) engine->UpdateAndRenderAndBuild(1.0f / 30);
  std::thread ui([dropped = std::move(engine)]() mutable { dropped.reset(); });
  ui.join();
  scene.Frame();
}

void BM_EnginesDestroyedOnTheUiThread(benchmark::State& state) {
  // Two arenas: with one per core, the data sources' short-lived threads
  // spread over arenas that grow for a long while holding nothing.
  mallopt(M_ARENA_MAX, 2);
  Kx::Tools::RenderOptions options;
  options.resources = Kx::Test::SourceFolder() + "/resources";
  options.town = true;
  options.width = options.height = kSize;
  Kx::Tools::SceneHost scene;
  std::string error;
  if (!scene.Open(options, error) || !scene.LoadUntilComplete(std::chrono::seconds(60))) {
    state.SkipWithError(error.empty() ? "the town did not load" : error.c_str());
    return;
  }
  std::shared_ptr<Kx::Graphics::RenderInterface> device = scene.Device();
  for (int round = 0; round < kWarmUp; ++round) Round(scene, device);
  const Kx::Test::GlObjectCount before = Kx::Test::CountGlObjects();
  std::vector<double> megabytes;
  for (auto _ : state) {
    Round(scene, device);
    state.PauseTiming();
    malloc_trim(0);
    megabytes.push_back(ResidentMegabytes());
    state.ResumeTiming();
  }
  const Kx::Test::GlObjectCount after = Kx::Test::CountGlObjects();
  state.counters["MB_per_round"] = Slope(megabytes);
  state.counters["MB_first"] = megabytes.empty() ? 0 : megabytes.front();
  state.counters["MB_last"] = megabytes.empty() ? 0 : megabytes.back();
  state.counters["GL_objects_left"] = double(after.Total()) - double(before.Total());
}

}  // namespace

BENCHMARK(BM_EnginesDestroyedOnTheUiThread)->Iterations(300)->Unit(benchmark::kMillisecond);
