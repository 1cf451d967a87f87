#pragma once
#include <memory>
#include <string>

#include "RenderEngine/Engine/KxMapEngine.h"
#include "support/FileResourceProxy.h"
#include "support/RecordingProxyFactory.h"
#include "support/ShaderFixture.h"

namespace Kx {
namespace Test {

// The file names of the built-in engine document's global textures, in the
// order the engine loads them.
extern const char* const kGlobalTextures[4];
// The file names of the textures every view of the built-in view document
// loads.
extern const char* const kViewTextures[4];
// Each of them a small opaque white PNG, below `resourceDir`/textures.
void WriteGlobalTextures(const std::string& resourceDir);
void WriteViewTextures(const std::string& resourceDir);

// Engines on the real device: the resource directory holds the project's
// shaders and a small PNG for each global and view texture, read by a
// file-backed resource proxy behind a recording data-source factory.
class EngineFixture : public ShaderFixture {
 protected:
  void SetUp() override;

  // IKxMapEngine::CreateMapEngine on the fixture's device; empty when it fails.
  std::shared_ptr<KxMapEngine> CreateEngine(const std::shared_ptr<IKxMapEngine::EngineConf>& conf = nullptr);
  // An engine configuration with one JSON text queued.
  static std::shared_ptr<IKxMapEngine::EngineConf> EngineConfWith(const std::string& json);
  // The resource directory's files; names are relative to it.
  static void WriteResource(const std::string& name, const std::string& content);

  std::shared_ptr<Tools::FileResourceProxy> m_files;
  std::shared_ptr<RecordingProxyFactory> m_factory;
};

}  // namespace Test
}  // namespace Kx
