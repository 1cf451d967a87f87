/*
 * Prepares a resource folder from which a real engine can start, and makes engines over it. SetUp
 * writes placeholder textures first and then puts a file proxy over the folder into the recording
 * factory, which CreateEngine hands to the engine together with the fixture's device.
 */
#include "support/EngineFixture.h"

#include <png.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "support/ImageFixtures.h"

namespace Kx {
namespace Test {

const char* const kGlobalTextures[4] = {"RoadTexture.png", "moon.png", "MapBar.png",
                                                       "MapBarHalo.png"};

const char* const kViewTextures[4] = {"TurnArrowHead.png", "arrow.png", "DenoteLineTexture.png", "radius.png"};

namespace {

void WriteWhitePngs(const std::string& resourceDir, const char* const* names, size_t count) {
  PngImageSpec spec;
  spec.width = spec.height = 2;
  spec.colorType = PNG_COLOR_TYPE_RGBA;
  // Four pixels of four channels, 16 bytes of 0xff: white and fully opaque.
  spec.rows = Bytes(2 * 2 * 4, 0xff);
  const Bytes png = MakePng(spec);
  for (size_t i = 0; i < count; ++i) {
    const std::filesystem::path file = std::filesystem::path(resourceDir) / "textures" / names[i];
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
  }
}

}  // namespace

void WriteGlobalTextures(const std::string& resourceDir) { WriteWhitePngs(resourceDir, kGlobalTextures, 4); }

void WriteViewTextures(const std::string& resourceDir) { WriteWhitePngs(resourceDir, kViewTextures, 4); }

void EngineFixture::SetUp() {
  ShaderFixture::SetUp();
  // A fatal assertion only leaves the base SetUp, not this one, so the failure has to be checked
  // here before anything builds on it.
  if (HasFatalFailure()) return;
  WriteGlobalTextures(WritableResources());
  WriteViewTextures(WritableResources());
  m_files = std::make_shared<Tools::FileResourceProxy>(WritableResources());
  m_factory = std::make_shared<RecordingProxyFactory>();
  m_factory->resource = m_files;
}

std::shared_ptr<KxMapEngine> EngineFixture::CreateEngine(const std::shared_ptr<IKxMapEngine::EngineConf>& conf) {
  std::shared_ptr<Graphics::RenderInterface> device = m_device;
  // The cast gives an empty pointer when creation returned none, so callers must check the result.
  return std::dynamic_pointer_cast<KxMapEngine>(IKxMapEngine::CreateMapEngine(device, m_factory, conf));
}

std::shared_ptr<IKxMapEngine::EngineConf> EngineFixture::EngineConfWith(const std::string& json) {
  auto conf = IKxMapEngine::GetDefaultEngineConfig();
  // The text is only queued here; it is copied without a terminating zero.
  IKxMapEngine::AddConfig(conf, std::vector<char>(json.begin(), json.end()));
  return conf;
}

void EngineFixture::WriteResource(const std::string& name, const std::string& content) {
  const std::filesystem::path file = std::filesystem::path(WritableResources()) / name;
  // The name may hold subfolders, which are made as needed; a file already there is overwritten.
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
}

}  // namespace Test
}  // namespace Kx
