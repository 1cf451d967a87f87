// Cost of creating and destroying an engine on the headless device, warm: the
// process has made an engine before. Shader programs load at their first use,
// so creation only starts the global textures and builds the components.
#include <benchmark/benchmark.h>
#include <png.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "RenderEngine/IKxMapEngine.h"
#include "RenderInterface/GLES/KxGLESRenderInterface.h"
#include "foundation/DataPaths.h"
#include "headless/HeadlessGlContext.h"
#include "support/FileResourceProxy.h"
#include "support/ImageFixtures.h"
#include "support/ResourceProxyFactory.h"
#include "support/TempDir.h"

namespace {

// A resource directory like the one the host names: the project's shaders
// and a small PNG for each global texture.
void FillResources(const Kx::Test::TempDir& dir) {
  std::filesystem::copy(std::string(VELMARA_SOURCE_DIR) + "/resources/shaders", dir / "shaders",
                        std::filesystem::copy_options::recursive);
  Kx::Test::PngImageSpec spec;
  spec.width = spec.height = 2;
  spec.colorType = PNG_COLOR_TYPE_RGBA;
  spec.rows = Kx::Test::Bytes(16, 0xff);
  const Kx::Test::Bytes png = Kx::Test::MakePng(spec);
  for (const char* name : {"RoadTexture.png", "moon.png", "MapBar.png", "MapBarHalo.png"}) {
    dir.WriteFile(std::string("textures/") + name, std::string(png.begin(), png.end()));
  }
}

}  // namespace

static void BM_CreateAndDestroyEngine(benchmark::State& state) {
  Kx::Headless::HeadlessGlContext context;
  Kx::Test::TempDir resources;
  FillResources(resources);
  Kx::Foundation::SimpleFileSystem::SetDataStoragePath(resources.Path());
  std::shared_ptr<Kx::Graphics::RenderInterface> device = std::make_shared<Kx::Graphics::GLESRenderInterface>();
  std::shared_ptr<IKxMapProxyFactory> factory = std::make_shared<Kx::Test::ResourceProxyFactory>(
      std::make_shared<Kx::Test::FileResourceProxy>(resources.Path()));
  if (!IKxMapEngine::CreateMapEngine(device, factory, nullptr)) {
    state.SkipWithError("no engine");
    return;
  }
  for (auto _ : state) {
    std::shared_ptr<IKxMapEngine> engine = IKxMapEngine::CreateMapEngine(device, factory, nullptr);
    benchmark::DoNotOptimize(engine.get());
  }
}
BENCHMARK(BM_CreateAndDestroyEngine)->Unit(benchmark::kMicrosecond);
