#pragma once
// The engine behind IKxMapEngine.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "RenderEngine/Engine/KxImpl.h"
#include "RenderEngine/IKxMapEngine.h"

class KxMapConf;
class KxMapQueuedConf;
class IKxMapProxyFactory;
class KxMapInternalProxyFactory;

namespace Kx {
namespace Graphics {
class RenderInterface;
}
}  // namespace Kx

class KxMapEngine : public IKxMapEngine {
 public:
  // The private parts of the configuration handles.
  using ConfImpl = KxImpl<Conf, std::shared_ptr<KxMapConf>>;
  using EngineConfImpl = KxImpl<EngineConf, std::shared_ptr<KxMapQueuedConf>>;

  // What engine creation builds the engine on.
  struct EngineConfiguration {
    std::shared_ptr<KxMapConf> conf;
    // The Mercator table size in kilobytes when the configuration names one,
    // already bounded; the caller builds the table before any view exists.
    std::optional<unsigned> mercatorTableSizeKb;
  };

  // Largest Mercator table engine creation builds, in kilobytes.
  static constexpr unsigned s_maxMercatorTableSizeKb = 4096;

  KxMapEngine(std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
              const std::shared_ptr<IKxMapProxyFactory>& proxyFactory, const std::shared_ptr<KxMapConf>& conf);
  ~KxMapEngine() override;
  KxMapEngine(const KxMapEngine&) = delete;
  KxMapEngine& operator=(const KxMapEngine&) = delete;

  // The configuration steps of engine creation: applies the handle's queued
  // documents through the factory's resource proxy and chooses the queued
  // configuration, or a fresh built-in one when the last named file was not
  // delivered. Without a handle the fresh one is used.
  static EngineConfiguration ChooseEngineConfiguration(const std::shared_ptr<IKxMapProxyFactory>& proxyFactory,
                                                       const std::shared_ptr<EngineConf>& conf);
  // "mercator_table_size_kb" as an unsigned size, when present. A negative or
  // NaN value gives 0 (no table) and a value above the bound gives the bound,
  // each with a log line.
  static std::optional<unsigned> MercatorTableSizeKb(const KxMapConf& conf);

  using IKxMapEngine::AddConfig;
  std::shared_ptr<Conf> GetDefaultConfig() const override;
  bool AddConfig(const std::shared_ptr<Conf>& conf, const std::string& name) override;
  bool AddConfig(const std::shared_ptr<Conf>& conf, const std::vector<char>& json) override;

 private:
  // The engine's switchable view of the host's factory, for its own requests.
  std::shared_ptr<KxMapInternalProxyFactory> m_proxyFactory;
};
