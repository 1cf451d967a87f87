// The smallest C++ host of the map engine. It owns its GL context (a headless
// EGL one from the package's HeadlessEgl.h), makes an engine over a vector tile
// service and one top-down view, runs frames until the view reports its scene
// complete, and writes the picture as a PNG.
//
//   cpp-host <vector tile URL> <latitude> <longitude> <picture.png>
//
// The download caches go to ./cache and ./storage of the working directory;
// the label fonts come from the resource folder's fonts/.
#include <png.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "RenderEngine/IKxMapEngine.h"
#include "RenderEngine/KxMapHostServices.h"
#include "HeadlessEgl.h"

namespace {

constexpr int kWidth = 512;
constexpr int kHeight = 512;

// A view document: straight down on the point, without the sky.
std::vector<char> TopDownView(const std::string& latitude, const std::string& longitude) {
  const std::string json = R"({"view": {"default_lat": )" + latitude + R"(, "default_lon": )" + longitude +
                           R"(, "default_zoom": 2.0, "default_declination_2d": -90.0,)"
                           R"( "default_declination_3d": -90.0, "defaults": {"show_sky": false}}})";
  return std::vector<char>(json.begin(), json.end());
}

// The snapshot's rows run bottom first; PNG rows top first.
bool WritePng(const KxBitmap& bitmap, const char* path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = bitmap.GetWidth();
  image.height = bitmap.GetHeight();
  image.format = PNG_FORMAT_RGBA;
  const png_int_32 stride = -static_cast<png_int_32>(PNG_IMAGE_ROW_STRIDE(image));
  return bitmap.GetPixels() && png_image_write_to_file(&image, path, 0, bitmap.GetPixels().get(), stride, nullptr);
}

int Fail(const std::string& what) {
  std::fprintf(stderr, "cpp-host: %s\n", what.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return Fail("usage: cpp-host <vector tile URL> <latitude> <longitude> <picture.png>");
  if (!OpenHeadlessEgl(kWidth, kHeight)) return Fail("no OpenGL ES 2.0 context");
  const std::filesystem::path work = std::filesystem::current_path();
  std::filesystem::create_directories(work / "cache");
  std::filesystem::create_directories(work / "storage");
  KxMapHostServices::SetDataFolders(work / "cache", work / "storage");

  std::shared_ptr<Kx::Graphics::RenderInterface> device = KxMapHostServices::CreateRenderInterface();
  std::shared_ptr<IKxMapEngine> engine =
      IKxMapEngine::CreateMapEngine(device, KxMapHostServices::CreateDataSources(VELMARA_RESOURCE_DIR, argv[1]),
                                    IKxMapEngine::GetDefaultEngineConfig());
  if (!engine) return Fail("no engine");
  std::shared_ptr<IKxMapEngine::Conf> conf = engine->GetDefaultConfig();
  // False when the document could not be read at all; the log says where.
  if (!engine->AddConfig(conf, TopDownView(argv[2], argv[3]))) return Fail("the view document was not merged");
  const IKxMapEngine::View* view = engine->CreateView(conf, 0, 0, kWidth, kHeight, 160, 1);
  if (!view) return Fail("no view");

  // Frames until the view has drawn everything it asked for. Tiles whose
  // download failed are asked for again on their back-off and keep the
  // scene incomplete meanwhile; a server that refuses them for good is not
  // waited for, once no other data is on its way.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  IKxMapEngine::EngineState state;
  do {
    engine->UpdateAndRenderAndBuild(1.0f / 30);
    if (!engine->GetViewState(view, state)) return Fail("the view is gone");
    if (state.m_failedTiles > 0 && state.m_refusedTiles == state.m_failedTiles && state.m_awaitedTiles == 0) {
      return Fail("the tile server refuses " + std::to_string(state.m_refusedTiles) +
                  " tiles (HTTP 401 or 403): check its URL and key");
    }
    if (std::chrono::steady_clock::now() > deadline) {
      if (state.m_failedTiles > 0) {
        return Fail(std::to_string(state.m_failedTiles) +
                    " tiles failed to download within 60 s: is the tile server up?");
      }
      return Fail("the scene did not complete within 60 s");
    }
  } while (!state.m_sceneComplete);

  const bool written = WritePng(engine->GetBitmapSnapshot(0, 0, kWidth, kHeight), argv[4]);
  // The engine goes while the context is current, then the device.
  engine.reset();
  device.reset();
  return written ? 0 : Fail("cannot write the picture");
}
