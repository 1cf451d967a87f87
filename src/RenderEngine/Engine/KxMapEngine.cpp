#include "RenderEngine/Engine/KxMapEngine.h"

#include <cmath>

#include "RenderEngine/Config/KxMapDefaultEngineConf.h"
#include "RenderEngine/Config/KxMapDefaultViewConf.h"
#include "RenderEngine/Config/KxMapQueuedConf.h"
#include "RenderEngine/Proxy/IKxMapResourceProxy.h"
#include "RenderEngine/Proxy/KxMapConfigData.h"
#include "RenderEngine/Proxy/KxMapInternalProxyFactory.h"
#include "foundation/Log.h"

using Kx::Foundation::LogLevel_Error;
using Kx::Foundation::LogLevel_Warning;
using Kx::Foundation::Topic;

KX_LOG_INIT();
namespace Kx {
namespace engine {
static Topic meTopic("KxMapEngine");
}
}  // namespace Kx
using Kx::engine::meTopic;

KxMapEngine::KxMapEngine(std::shared_ptr<Kx::Graphics::RenderInterface>& /*renderInterface*/,
                         const std::shared_ptr<IKxMapProxyFactory>& proxyFactory,
                         const std::shared_ptr<KxMapConf>& /*conf*/)
    : m_proxyFactory(std::make_shared<KxMapInternalProxyFactory>(proxyFactory)) {}

KxMapEngine::~KxMapEngine() {
  // Detach the data sources first, so nothing released below reaches them.
  m_proxyFactory->Set(nullptr);
}

KxMapEngine::EngineConfiguration KxMapEngine::ChooseEngineConfiguration(
    const std::shared_ptr<IKxMapProxyFactory>& proxyFactory, const std::shared_ptr<EngineConf>& conf) {
  EngineConfiguration chosen;
  chosen.conf = std::make_shared<KxMapConf>(configs_default_engine_json);
  if (std::shared_ptr<KxMapQueuedConf> queued = EngineConfImpl::Open(conf)) {
    std::shared_ptr<IKxMapResourceProxy> proxy = proxyFactory ? proxyFactory->GetResourceProxy() : nullptr;
    if (queued->ProcessQueue(proxy)) {
      chosen.conf = queued;
    } else {
      KX_LOG(meTopic, LogLevel_Error) << "Unable to parse engine configuration, using defaults.";
    }
  }
  chosen.mercatorTableSizeKb = MercatorTableSizeKb(*chosen.conf);
  return chosen;
}

std::optional<unsigned> KxMapEngine::MercatorTableSizeKb(const KxMapConf& conf) {
  KxMapConfHandle<double> handle = conf.GetParam<double>("mercator_table_size_kb");
  if (!handle) {
    return std::nullopt;
  }
  const double kb = *handle;
  if (std::isnan(kb) || kb < 0) {
    KX_LOG(meTopic, LogLevel_Warning) << "mercator_table_size_kb " << kb << " is not a size; no Mercator table";
    return 0u;
  }
  if (kb > s_maxMercatorTableSizeKb) {
    KX_LOG(meTopic, LogLevel_Warning) << "mercator_table_size_kb " << kb << " is too large; using "
                                      << s_maxMercatorTableSizeKb;
    return s_maxMercatorTableSizeKb;
  }
  return static_cast<unsigned>(kb);
}

std::shared_ptr<IKxMapEngine::Conf> KxMapEngine::GetDefaultConfig() const {
  return ConfImpl::Make(std::make_shared<KxMapConf>(configs_default_view_json));
}

bool KxMapEngine::AddConfig(const std::shared_ptr<Conf>& conf, const std::vector<char>& json) {
  std::shared_ptr<KxMapConf> configuration = ConfImpl::Open(conf);
  if (!configuration) {
    return false;
  }
  configuration->ExtendFromJSON(json);
  return true;
}

bool KxMapEngine::AddConfig(const std::shared_ptr<Conf>& conf, const std::string& name) {
  std::shared_ptr<KxMapConf> configuration = ConfImpl::Open(conf);
  if (!configuration) {
    return false;
  }
  const std::string resourceName = KxMapConfigData::ResourceNameFor(name);
  if (resourceName.empty()) {
    return false;
  }
  auto request = std::make_shared<KxMapConfigData>(resourceName, configuration);
  std::shared_ptr<IKxMapResourceProxy> proxy = m_proxyFactory->GetResourceProxy();
  if (!proxy) {
    KX_LOG(meTopic, LogLevel_Warning) << "KxMapEngine::AddConfig() Invalid resource proxy";
    return false;
  }
  return proxy->RequestResourceSynchronously(request);
}
