// The host switching a view's ground between aerial imagery, terrain and
// none, as a user flips the map type: the synthetic town served by the
// loopback tile server (the render command's scene), 800 x 480 at 160 dpi,
// looked straight down on at zoom 3. Once the first picture is complete,
// the view is switched every 3 s (frames of 1/60 s of the host's clock)
// through aerial, terrain with aerial, terrain with the raster road map,
// the heightmap as raster, none, and aerial again, a second after the first
// picture is complete. A frame that first draws with a program or format
// the view has not used yet builds it then: switch_ms_max shows what such a
// frame costs the host.
//
// Counters, of the host thread's CPU per frame (CLOCK_THREAD_CPUTIME_ID:
// the frame's calls, Mesa's rasteriser threads not counted; run with
// LP_NUM_THREADS=0 to count its drawing too):
//   first_frame_ms          the view's first frame;
//   median_frame_ms         the median frame after the first picture;
//   switch_ms_max           the dearest frame within 3 s of a switch, at
//                           most over the switches;
//   switch_<kind>_ms        the same after the switch to each kind.
// For a cold driver shader cache add MESA_SHADER_CACHE_DISABLE=true.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "RenderEngine/IKxMapEngine.h"
#include "render/RenderScene.h"
#include "support/ProcessUsage.h"
#include "support/ProjectFolders.h"

namespace {

constexpr float kDt = 1.0f / 60;
constexpr int kFramesPerSwitch = 180;

const char* const kTopDown = R"({"view": {"default_zoom": 3.0, "default_declination_upper_bound": -90.0}})";

std::string ViewFile(const char* name, const char* json) {
  const std::string path = (std::filesystem::temp_directory_path() / name).string();
  std::ofstream(path) << json;
  return path;
}

void BM_RasterSwitch(benchmark::State& state) {
  struct Switch {
    const char* name;
    IKxMapEngine::eRasterEnable kind;
  };
  const Switch switches[] = {{"aerial", IKxMapEngine::eRasterEnable_Aerial},
                             {"terrain_aerial", IKxMapEngine::eRasterEnable_TerrainAerial},
                             {"terrain_road", IKxMapEngine::eRasterEnable_TerrainRasterRoad},
                             {"heightmap", IKxMapEngine::eRasterEnable_HeightmapAsRaster},
                             {"none", IKxMapEngine::eRasterEnable_None},
                             {"aerial_again", IKxMapEngine::eRasterEnable_Aerial}};
  for (auto _ : state) {
    Kx::Tools::RenderOptions options;
    options.resources = Kx::Test::SourceFolder() + "/resources";
    options.viewJson = ViewFile("raster-switch-view.json", kTopDown);
    options.town = true;
    Kx::Tools::SceneHost host;
    std::string error;
    if (!host.Open(options, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    IKxMapEngine& engine = host.Engine();
    engine.EnableRasterType(host.View(), IKxMapEngine::eRasterEnable_None);
    double start = Kx::Test::ThreadCpuMs();
    host.Frame(kDt);
    const double first = Kx::Test::ThreadCpuMs() - start;
    if (!host.LoadUntilComplete(std::chrono::seconds(60))) {
      state.SkipWithError("the first picture did not complete");
      return;
    }
    // A second's look at the picture before the first switch, as a user
    // takes.
    for (int f = 0; f < 60; ++f) host.Frame(kDt);
    std::vector<double> frames;
    double dearest = 0.0;
    for (const Switch& to : switches) {
      engine.EnableRasterType(host.View(), to.kind);
      double mostAfter = 0.0;
      for (int f = 0; f < kFramesPerSwitch; ++f) {
        start = Kx::Test::ThreadCpuMs();
        host.Frame(kDt);
        const double cpu = Kx::Test::ThreadCpuMs() - start;
        frames.push_back(cpu);
        mostAfter = std::max(mostAfter, cpu);
      }
      state.counters[std::string("switch_") + to.name + "_ms"] = mostAfter;
      dearest = std::max(dearest, mostAfter);
    }
    std::sort(frames.begin(), frames.end());
    state.counters["first_frame_ms"] = first;
    state.counters["median_frame_ms"] = frames[frames.size() / 2];
    state.counters["switch_ms_max"] = dearest;
  }
}
BENCHMARK(BM_RasterSwitch)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
