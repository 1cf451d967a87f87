#pragma once
// The download caches in front of the network proxy. A request whose name
// the cache its cache name selects holds, fresh or expired, is served from
// that cache at once, on a pool of its own: what the device holds is drawn
// without waiting for the network. The status it asks on the requester's
// thread (a frame of the host's) waits for no write to the cache's file
// (KxCache). An expired entry is refreshed behind
// that answer (KxCacheRefreshes). Any other request, and one that
// revalidates (a host's reload), goes to the network, wrapped so that the
// download is stored (or, when it fails, answered from what the cache holds
// by then). The
// server's "there is none" is stored as an entry too (KxCacheNotFound) and
// answers as not found. A request with no cache name, or naming no
// registered cache, is downloaded without caching. Prefetches fill a cache
// ahead of need.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "RenderEngine/Proxy/KxPruningMap.h"
#include "GenericProxy/Network/KxCacheRefreshes.h"
#include "RenderEngine/Proxy/IKxMapResourceProxy.h"

class KxCache;
class KxCacheResourceData;
class KxNetworkResourceProxy;

class KxCachingNetworkResourceProxy : public IKxMapResourceProxy {
 public:
  // `threadCount` threads for the cache loads and for each network pool.
  static std::shared_ptr<KxCachingNetworkResourceProxy> Create(unsigned int threadCount);
  // Waits for the queued and running cache loads, then ends the downloads.
  ~KxCachingNetworkResourceProxy() override;
  KxCachingNetworkResourceProxy(const KxCachingNetworkResourceProxy&) = delete;
  KxCachingNetworkResourceProxy& operator=(const KxCachingNetworkResourceProxy&) = delete;

  // Not supported: returns false and leaves the request pending.
  bool RequestResourceSynchronously(const std::shared_ptr<IKxMapResourceData>& data) override { return false; }
  void RequestResource(const std::shared_ptr<IKxMapResourceData>& data, unsigned int priority) override;
  // The request is never completed. A download that still waits in a queue
  // is dropped; a running download goes on to fill the cache.
  void CancelRequest(const std::shared_ptr<IKxMapResourceData>& data) override;
  // Whether a cache of that name is registered and open.
  bool PrefetchSupported(const std::string& cacheName) const override;
  // Downloads `url` into the cache unless it is fresh there or pending;
  // within the budget of the prefetch call that asks, if any
  // (KxPrefetchBudget).
  void RequestResourcePrefetch(const std::string& url, const std::string& cacheName,
                               unsigned int priority) override;
  void RequestLivePrefetch(const std::string& url, const std::string& cacheName, unsigned int priority,
                           long lifetime) override;
  void EnableHttpProxy(const std::string& host, int port, const std::string& user,
                       const std::string& password) override;
  void DisableHttpProxy() override;
  // Starts the refreshes due again.
  void Poll() override;

  // Registers a cache under its base name; the first of a name stays. One
  // that is not open yet is used from the first request at which it opens.
  void AddCache(const std::shared_ptr<KxCache>& cache);
  bool RemoveCache(const std::string& name);

  // The cache-load task: completes the wrapper's caller from the cache. A
  // damaged entry is deleted, and the wrapper goes to the network, as it
  // does when the entry went meanwhile. An entry found expired is then
  // refreshed as `refresh` says.
  void LoadFromCache(const std::shared_ptr<KxCacheResourceData>& wrapper, unsigned int priority,
                     std::optional<KxCacheRefreshes::Wanted> refresh = std::nullopt);

 private:
  explicit KxCachingNetworkResourceProxy(unsigned int threadCount);

  class Pool;
  using Request = std::shared_ptr<IKxMapResourceData>;
  using Wrappers = std::vector<std::weak_ptr<KxCacheResourceData>>;

  std::shared_ptr<KxCache> FindCache(const std::string& name) const;
  bool HasCaches() const;
  // A wrapper for the request, to load it or send it to the network,
  // remembered for a cancel.
  std::shared_ptr<KxCacheResourceData> Wrap(const Request& data, const std::shared_ptr<KxCache>& cache);
  static bool AnyWaiting(const Wrappers& wrappers);
  // The wrapper of a prefetch, kept within the budget current on this
  // thread and withdrawn from the queue should that call stop.
  std::shared_ptr<KxCacheResourceData> PrefetchWrapper(const std::string& url, const std::shared_ptr<KxCache>& cache);
  void Prefetch(const std::string& url, const std::string& cacheName, unsigned int priority,
                std::optional<long> lifetime);

  std::unique_ptr<Pool> m_pool;
  std::shared_ptr<KxNetworkResourceProxy> m_network;
  KxCacheRefreshes m_refreshes;
  mutable std::mutex m_mutex;
  std::map<std::string, std::shared_ptr<KxCache>> m_caches;
  // The wrappers made for each caller's request, until the network proxy
  // or the cache load lets go of them. The caller's request is observed,
  // not held: it may hold what owns this proxy, and a stale entry lives
  // until a later call sweeps it.
  KxPruningMap<std::weak_ptr<IKxMapResourceData>, Wrappers> m_wrappers;
};
