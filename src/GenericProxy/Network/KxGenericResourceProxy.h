#pragma once
// The engine's one source of named resources: a name that contains "://" is
// a URL and goes to the caching network proxy; any other is a file of the
// resource folder and goes to the file proxy.
#include <atomic>
#include <memory>
#include <string>

#include "GenericProxy/Network/KxFileResourceProxy.h"
#include "RenderEngine/Proxy/IKxMapResourceProxy.h"

class KxCache;
class KxCachingNetworkResourceProxy;

class KxGenericResourceProxy : public IKxMapResourceProxy {
 public:
  // `threadCount` threads for file reads, cache loads and each network pool.
  static std::shared_ptr<KxGenericResourceProxy> Create(KxFileResourceProxy::Translator translator,
                                                        unsigned int threadCount);
  ~KxGenericResourceProxy() override;
  KxGenericResourceProxy(const KxGenericResourceProxy&) = delete;
  KxGenericResourceProxy& operator=(const KxGenericResourceProxy&) = delete;

  // Files only: a URL gives false and stays pending.
  bool RequestResourceSynchronously(const std::shared_ptr<IKxMapResourceData>& data) override;
  void RequestResource(const std::shared_ptr<IKxMapResourceData>& data, unsigned int priority) override;
  void CancelRequest(const std::shared_ptr<IKxMapResourceData>& data) override;
  bool PrefetchSupported(const std::string& cacheName) const override;
  void RequestResourcePrefetch(const std::string& url, const std::string& cacheName,
                               unsigned int priority) override;
  void RequestLivePrefetch(const std::string& url, const std::string& cacheName, unsigned int priority,
                           long lifetime) override;
  void EnableHttpProxy(const std::string& host, int port, const std::string& user,
                       const std::string& password) override;
  void DisableHttpProxy() override;
  // The caching proxy's refreshes.
  void Poll() override;

  void SetDevMode(bool devMode);
  void AddCache(const std::shared_ptr<KxCache>& cache);

 private:
  KxGenericResourceProxy(KxFileResourceProxy::Translator translator, unsigned int threadCount);
  // Whether the prefetch of `url` may go to the caching proxy; logs why not.
  bool MayPrefetch(const std::string& url, const std::string& cacheName);

  // Destroyed in reverse: the network side first.
  const std::shared_ptr<KxFileResourceProxy> m_files;
  const std::shared_ptr<KxCachingNetworkResourceProxy> m_network;
  std::atomic<bool> m_noPrefetchLogged{false};
};
