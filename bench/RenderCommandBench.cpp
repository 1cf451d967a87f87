// The render command's town, start to PNG, as `velmara_render --town
// --view-json <view>` draws it: the flat 3-D view (tools/render/
// town-view.json) beside the same town on its terrain with aerial imagery
// and landmarks (tools/render/town-terrain-view.json), which loads imagery
// and heights besides and waits for the camera to stand on the terrain.
// Each iteration makes a new engine on a new GL context with empty download
// caches, so every tile comes over HTTP from the loopback tile server, and
// writes the picture as a PNG file.
//
// Counters: "frames" the frames run after loading, "settled" 1 when the
// scene settled within the command's time limit (30 s).
//
// Run with repetitions for medians, e.g.
//   bench_RenderCommandBench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "foundation/DataPaths.h"
#include "render/RenderScene.h"
#include "support/DownloadCaches.h"
#include "support/ProjectFolders.h"
#include "support/RgbaPng.h"

namespace {

void BM_RenderCommand(benchmark::State& state, const char* view) {
  Kx::Tools::RenderOptions options;
  options.resources = Kx::Test::SourceFolder() + "/resources";
  options.viewJson = Kx::Test::SourceFolder() + "/tools/render/" + view;
  options.town = true;
  Kx::Foundation::SimpleFileSystem::SetDataStoragePath(options.resources);
  const std::string png = (std::filesystem::temp_directory_path() / "velmara-render-command-bench.png").string();
  Kx::Tools::RenderReport report;
  for (auto _ : state) {
    Kx::Tools::RgbaImage image;
    std::string error;
    if (!Kx::Tools::RenderScene(options, image, error, &report) || !Kx::Tools::WriteRgbaPng(png, image, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    state.PauseTiming();
    Kx::Test::EmptyDownloadCaches();
    state.ResumeTiming();
  }
  std::error_code ignored;
  std::filesystem::remove(png, ignored);
  state.counters["frames"] = report.frames;
  state.counters["settled"] = report.settled ? 1 : 0;
}

BENCHMARK_CAPTURE(BM_RenderCommand, Flat, "town-view.json")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_RenderCommand, Terrain, "town-terrain-view.json")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
