// A host's engine configuration document, the whole way engine creation
// takes it: queued on the built-in engine configuration as the host queues
// it, applied when the engine is created, checked, and every setting it
// holds read by the engine's parts as they are made (Mercator table, retry
// delays, logging level, glyph atlas, texture loader, vertex budgets,
// shaders, tile builder), on a device without GL. A created engine runs a
// frame and is destroyed again.
#include <cstdint>
#include <memory>
#include <vector>

#include "FuzzCheck.h"
#include "RenderEngine/IKxMapEngine.h"
#include "RenderEngine/Proxy/NullProxyFactory.h"
#include "foundation/Topic.h"
#include "support/NullDevice.h"
#include "support/ServedResources.h"

namespace {

// The host's factory as far as engine creation reads it: a resource source
// (which has no files: shaders and textures are not found) and no others.
class ResourcesOnly : public NullProxyFactory {
 public:
  std::shared_ptr<IKxMapResourceProxy> GetResourceProxy() override { return m_resources; }

 private:
  std::shared_ptr<IKxMapResourceProxy> m_resources = std::make_shared<Kx::Fuzz::ServedResources>();
};

void Quiet() { Kx::Foundation::Topic::SetAllLevels(Kx::Foundation::LogLevel_Disabled); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool s_quiet = (Quiet(), true);
  (void)s_quiet;
  static std::shared_ptr<Kx::Graphics::RenderInterface> s_device = std::make_shared<Kx::Fuzz::NullDevice>();
  static const std::shared_ptr<IKxMapProxyFactory> s_factory = std::make_shared<ResourcesOnly>();

  const std::shared_ptr<IKxMapEngine::EngineConf> conf = IKxMapEngine::GetDefaultEngineConfig();
  IKxMapEngine::AddConfig(conf, std::vector<char>(data, data + size));
  std::shared_ptr<IKxMapEngine> engine = IKxMapEngine::CreateMapEngine(s_device, s_factory, conf);
  // The document sets every topic's level.
  Quiet();
  if (engine) {
    engine->UpdateAndRenderAndBuild(0.016f);
    engine.reset();
  }
  return 0;
}
