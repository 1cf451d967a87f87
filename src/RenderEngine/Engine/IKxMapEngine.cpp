/*
 * Implements the static entry points of the public engine interface, through which a host gets a
 * configuration, adds documents to it and creates an engine. The configuration travels as an
 * opaque handle: it is wrapped around a queued configuration here and opened again whenever
 * something is added.
 */
#include "RenderEngine/IKxMapEngine.h"

#include "RenderEngine/Config/KxMapConfSchema.h"
#include "RenderEngine/Config/KxMapDefaultEngineConf.h"
#include "RenderEngine/Engine/KxMapEngine.h"
#include "RenderEngine/Proxy/KxMapConfigData.h"
#include "RenderEngine/Proxy/KxMapQueuedConf.h"
#include "foundation/NeverDestroyed.h"

using EngineConfImpl = KxMapEngine::EngineConfImpl;

std::shared_ptr<IKxMapEngine::EngineConf> IKxMapEngine::GetDefaultEngineConfig() {
  auto conf = std::make_shared<KxMapQueuedConf>(configs_default_engine_json);
  conf->CheckDocumentsAgainst(KxMapConfSchema::Engine());
  return EngineConfImpl::Make(conf);
}

// A handle that opens to nothing gives false; otherwise the result is that of queueing the bytes.
bool IKxMapEngine::AddConfig(const std::shared_ptr<EngineConf>& conf, const std::vector<char>& json) {
  std::shared_ptr<KxMapQueuedConf> queued = EngineConfImpl::Open(conf);
  return queued && queued->QueueConfig(json);
}

// The name is first mapped to a resource name, and an empty one means failure, which also covers a
// handle that did not open. True says that the resource was queued, not that its content was read.
bool IKxMapEngine::AddConfig(const std::shared_ptr<EngineConf>& conf, const std::string& name) {
  std::shared_ptr<KxMapQueuedConf> queued = EngineConfImpl::Open(conf);
  const std::string resourceName = queued ? KxMapConfigData::ResourceNameFor(name) : std::string();
  if (resourceName.empty()) return false;
  queued->QueueConfig(resourceName);
  return true;
}

std::shared_ptr<IKxMapEngine> IKxMapEngine::CreateMapEngine(
    std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
    const std::shared_ptr<IKxMapProxyFactory>& proxyFactory, const std::shared_ptr<EngineConf>& conf) {
  return KxMapEngine::Create(renderInterface, proxyFactory, conf);
}

const std::string& IKxMapEngine::GetVersionNumber() {
  // Never destroyed: a host thread may ask while the process exits.
  static const Kx::Foundation::NeverDestroyed<std::string> s_version("2.6 Dev");
  return s_version.Get();
}

// Forwards to the longer overload with null as its last argument.
const IKxMapEngine::Annotation* IKxMapEngine::AddModelAnnotation(const View* view, eKxMapLayer layer,
                                                                 std::shared_ptr<Model> model, double x, double y,
                                                                 double z) {
  return AddModelAnnotation(view, layer, std::move(model), x, y, z, nullptr);
}
