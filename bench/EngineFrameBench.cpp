// Frames of one 800 x 480 view on the headless device: creating an engine
// and a view and drawing the first frame, then steady Update + Render frames
// with 0, 250 and 1,000 tiles in the view's tile cache (out of view, drawn
// before, so pruning keeps them). A frame visits every
// cached tile, so the 1,000-tile frame should cost less than 4.5 times the
// 250-tile one.
//
// Shader programs compile at their first use. For the cold figure run with
// Mesa's disk cache off:
//   MESA_SHADER_CACHE_DISABLE=true bench_EngineFrameBench --benchmark_filter=FirstFrame
// and for the warm one run twice without it (the first run primes the disk
// cache). The label of the creation benchmark says which it was.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapStyleParamsFactory.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Engine/KxMapEngine.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Engine/KxMapTileCache.h"
#include "RenderEngine/Engine/KxMapTileFactory.h"
#include "RenderInterface/GLES/KxGLESRenderInterface.h"
#include "foundation/DataPaths.h"
#include "headless/HeadlessGlContext.h"
#include "headless/HeadlessRenderTarget.h"
#include "support/EngineFixture.h"
#include "support/FileResourceProxy.h"
#include "support/ProjectFolders.h"
#include "support/ResourceProxyFactory.h"
#include "support/TempDir.h"

namespace {

constexpr unsigned kWidth = 800;
constexpr unsigned kHeight = 480;
constexpr float kFrameTime = 1.0f / 30;

// A resource folder like the one a host names, with the data sources over it.
struct Resources {
  Resources() {
    std::filesystem::copy(Kx::Test::SourceFolder() + "/resources/shaders", folder / "shaders",
                          std::filesystem::copy_options::recursive);
    Kx::Test::WriteGlobalTextures(folder.Path());
    Kx::Test::WriteViewTextures(folder.Path());
    Kx::Foundation::SimpleFileSystem::SetDataStoragePath(folder.Path());
    sources = std::make_shared<Kx::Tools::ResourceProxyFactory>(
        std::make_shared<Kx::Tools::FileResourceProxy>(folder.Path()));
  }
  Kx::Test::TempDir folder;
  std::shared_ptr<IKxMapProxyFactory> sources;
};

Resources& SharedResources() {
  static Resources resources;
  return resources;
}

// An engine with one view, on the caller's context.
struct Scene {
  explicit Scene(std::shared_ptr<Kx::Graphics::RenderInterface> device) {
    engine = std::dynamic_pointer_cast<KxMapEngine>(
        IKxMapEngine::CreateMapEngine(device, SharedResources().sources, nullptr));
    if (!engine) return;
    conf = engine->GetDefaultConfig();
    // Room for every tile the steady frames keep in the cache.
    KxMapEngine::ConfImpl::Open(conf)->SetParam<double>("view.cache.capacity_tiles", 4096);
    view = engine->CreateView(conf, 0, 0, kWidth, kHeight, 160, 1);
  }
  std::shared_ptr<KxMapEngine> engine;
  std::shared_ptr<IKxMapEngine::Conf> conf;
  const IKxMapEngine::View* view = nullptr;
};

void BM_CreateAndFirstFrame(benchmark::State& state) {
  Kx::Headless::HeadlessGlContext context;
  Kx::Headless::HeadlessRenderTarget target(kWidth, kHeight);
  std::shared_ptr<Kx::Graphics::RenderInterface> device = std::make_shared<Kx::Graphics::GLESRenderInterface>();
  for (auto _ : state) {
    Scene scene(device);
    if (!scene.view) {
      state.SkipWithError("no view");
      return;
    }
    scene.engine->UpdateAndRenderAndBuild(kFrameTime);
    target.ReadPixel(0, 0);  // waits for the frame to be drawn
  }
  const char* cache = std::getenv("MESA_SHADER_CACHE_DISABLE");
  state.SetLabel(cache && std::string(cache) == "true" ? "cold: shader cache off" : "warm: shader cache on");
}
BENCHMARK(BM_CreateAndFirstFrame)->Unit(benchmark::kMillisecond);

void BM_SteadyFrame(benchmark::State& state) {
  Kx::Headless::HeadlessGlContext context;
  Kx::Headless::HeadlessRenderTarget target(kWidth, kHeight);
  std::shared_ptr<Kx::Graphics::RenderInterface> device = std::make_shared<Kx::Graphics::GLESRenderInterface>();
  Scene scene(device);
  if (!scene.view) {
    state.SkipWithError("no view");
    return;
  }
  std::shared_ptr<KxMapCanvas> canvas = scene.engine->ViewIdToCanvas(scene.view);
  auto styles = std::make_shared<KxMapStyleParamsFactory>(KxMapEngine::ConfImpl::Open(scene.conf));
  const uint32_t tiles = static_cast<uint32_t>(state.range(0));
  for (uint32_t i = 0; i < tiles; ++i) {
    canvas->TileCache()->GetAndLoad(0, Kx::math::QuadCoord(i % 64, i / 64, 14u), styles, 0);
  }
  // Out of view and never drawn, the tiles would go at the first prune:
  // marked as drawn they stay, as a cache full of earlier views' tiles does.
  for (const auto& entry : canvas->TileCache()->Tiles()) entry.second->SetFrameRendered(0);
  scene.engine->Build();
  scene.engine->UpdateAndRender(kFrameTime);
  if (canvas->TileCache()->TilesTotal() < tiles) {
    state.SkipWithError("the cache dropped the tiles");
    return;
  }
  for (auto _ : state) {
    scene.engine->Update(kFrameTime);
    scene.engine->Render();
    target.ReadPixel(0, 0);
  }
  state.counters["tiles"] = canvas->TileCache()->TilesTotal();
}
BENCHMARK(BM_SteadyFrame)->Arg(0)->Arg(250)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
