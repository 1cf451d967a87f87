// Cost of creating and destroying an engine on the headless device, warm: the
// process has made an engine before. Shader programs load at their first use,
// so creation only starts the global textures and builds the components.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "RenderEngine/IKxMapEngine.h"
#include "RenderInterface/GLES/KxGLESRenderInterface.h"
#include "foundation/DataPaths.h"
#include "headless/HeadlessGlContext.h"
#include "support/EngineFixture.h"
#include "support/FileResourceProxy.h"
#include "support/ProjectFolders.h"
#include "support/ResourceProxyFactory.h"
#include "support/TempDir.h"

static void BM_CreateAndDestroyEngine(benchmark::State& state) {
  Kx::Headless::HeadlessGlContext context;
  // A resource directory like the one a host names.
  Kx::Test::TempDir resources;
  std::filesystem::copy(Kx::Test::SourceFolder() + "/resources/shaders", resources / "shaders",
                        std::filesystem::copy_options::recursive);
  Kx::Test::WriteGlobalTextures(resources.Path());
  Kx::Foundation::SimpleFileSystem::SetDataStoragePath(resources.Path());
  std::shared_ptr<Kx::Graphics::RenderInterface> device = std::make_shared<Kx::Graphics::GLESRenderInterface>();
  std::shared_ptr<IKxMapProxyFactory> factory = std::make_shared<Kx::Tools::ResourceProxyFactory>(
      std::make_shared<Kx::Tools::FileResourceProxy>(resources.Path()));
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
