#include "render/RenderScene.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "RenderEngine/IKxMapEngine.h"
#include "RenderInterface/GLES/KxGLESRenderInterface.h"
#include "headless/HeadlessGlContext.h"
#include "headless/HeadlessRenderTarget.h"
#include "support/FileResourceProxy.h"
#include "support/ResourceProxyFactory.h"

namespace Kx {
namespace Tools {

namespace {

bool ReadFile(const std::string& path, std::vector<char>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// The density the view is drawn at, dots per inch.
constexpr float kDotsPerInch = 160;
constexpr float kFrameTime = 1.0f / 30;

}  // namespace

bool RenderScene(const RenderOptions& options, RgbaImage& image, std::string& error) {
  std::vector<char> viewDocument;
  if (!options.viewJson.empty() && !ReadFile(options.viewJson, viewDocument)) {
    error = "cannot read the view document " + options.viewJson;
    return false;
  }
  Headless::HeadlessGlContext context;
  if (!context.IsValid()) {
    error = "no OpenGL ES context: " + context.GetErrorText();
    return false;
  }
  Headless::HeadlessRenderTarget target(static_cast<int>(options.width), static_cast<int>(options.height));
  if (!target.IsComplete()) {
    error = "no off-screen target of that size";
    return false;
  }
  std::shared_ptr<Graphics::RenderInterface> device = std::make_shared<Graphics::GLESRenderInterface>();
  std::shared_ptr<IKxMapProxyFactory> sources =
      std::make_shared<ResourceProxyFactory>(std::make_shared<FileResourceProxy>(options.resources));
  {
    std::shared_ptr<IKxMapEngine> engine =
        IKxMapEngine::CreateMapEngine(device, sources, IKxMapEngine::GetDefaultEngineConfig());
    if (!engine) {
      error = "no engine; see the log";
      return false;
    }
    std::shared_ptr<IKxMapEngine::Conf> conf = engine->GetDefaultConfig();
    if (!viewDocument.empty()) engine->AddConfig(conf, viewDocument);
    const IKxMapEngine::View* view =
        options.zoom ? engine->CreateView(conf, *options.zoom, 0, 0, options.width, options.height, kDotsPerInch, 1)
                     : engine->CreateView(conf, 0, 0, options.width, options.height, kDotsPerInch, 1);
    if (!view) {
      error = "no view; see the log";
      return false;
    }
    for (unsigned frame = 0; frame < options.frames; ++frame) {
      engine->UpdateAndRenderAndBuild(kFrameTime);
    }
    // The engine's own read-back of the target, as a host takes its picture.
    const KxBitmap snapshot = engine->GetBitmapSnapshot(0, 0, options.width, options.height);
    const uint8_t* pixels = snapshot.GetPixels().get();
    image = FromBottomUp(options.width, options.height, std::vector<uint8_t>(pixels, pixels + snapshot.GetSize()));
  }
  return true;
}

}  // namespace Tools
}  // namespace Kx
