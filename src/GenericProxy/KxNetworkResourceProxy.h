#pragma once
// The last link of the resource chain: fetches resources named by URLs with
// an HTTP GET on a worker pool chosen by the request's source ("vector",
// "traffic", "raster", "Landmarks", "default"), each pool with as many
// reusable HTTP handles as threads, and completes each request with its
// bytes, its expiry and a result:
//   2xx                               Complete
//   404, 410                          NotFound (final for a tile)
//   401, 403                          Fail, marked as refused by the server
//   any other status of 400 or more   Fail (the engine retries later)
//   1xx, 3xx, 304, no connection,
//   cancel, any other failure         Fail
// The proxy mutex is never held during a download or a completion.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "RenderEngine/Engine/KxThreadSafeQueue.h"
#include "RenderEngine/Proxy/IKxMapResourceProxy.h"

class KxUrl;
class KxUrlWithProxy;

class KxNetworkResourceProxy : public IKxMapResourceProxy {
 public:
  // `threadCount` threads and handles for each request source; must be
  // greater than 0. Threads and handles are made on a source's first request.
  static std::shared_ptr<KxNetworkResourceProxy> Create(unsigned int threadCount);
  // Cancels everything, then waits for the running downloads to end.
  ~KxNetworkResourceProxy() override;
  KxNetworkResourceProxy(const KxNetworkResourceProxy&) = delete;
  KxNetworkResourceProxy& operator=(const KxNetworkResourceProxy&) = delete;

  // Not supported: logs and returns false without completing the request.
  bool RequestResourceSynchronously(const std::shared_ptr<IKxMapResourceData>& data) override;
  // Queues the request on its source's pool; a higher priority runs first.
  void RequestResource(const std::shared_ptr<IKxMapResourceData>& data, unsigned int priority) override;
  // A queued request is dropped and never completed; a running one is
  // aborted and completes with Fail.
  void CancelRequest(const std::shared_ptr<IKxMapResourceData>& data) override;
  bool PrefetchSupported(const std::string& cacheName) const override { return false; }
  // Not supported: logs only.
  void RequestResourcePrefetch(const std::string& url, const std::string& cacheName,
                               unsigned int priority) override;
  // Each takes effect on the downloads that start after it.
  void EnableHttpProxy(const std::string& host, int port, const std::string& user,
                       const std::string& password) override;
  void DisableHttpProxy() override;

  // Drops the request if it still waits in a queue and returns true; a
  // running download goes on. For a wrapper that queued its own request for
  // a caller's and must not abort a download it will keep.
  bool CancelQueuedRequest(const std::shared_ptr<IKxMapResourceData>& data);
  // Whether a request of that name is queued or running.
  bool IsPending(const std::string& name) const;
  // Aborts the running downloads (they complete with Fail); queued requests
  // and any made later are never completed.
  void CancelAll();

  // The expiry (seconds since 1970) that the Cache-Control lines among the
  // response header lines give; none when they give none.
  std::optional<long> FindExpirationDate(const std::vector<std::string>& headers) const;

 private:
  explicit KxNetworkResourceProxy(unsigned int threadCount);

  class Pool;
  using Request = std::shared_ptr<IKxMapResourceData>;
  using RequestOrder = std::owner_less<Request>;
  // A request object between RequestResource and its end, with the tasks
  // queued for it. A cancelled request that is requested again starts a new
  // generation; tasks of an older one do nothing.
  struct Pending {
    std::string name;
    uint64_t generation = 0;
    unsigned tasks = 0;
  };

  void AddToThreadPool(const Request& data, unsigned int priority, uint64_t generation);
  void HandleRequest(const Request& data, uint64_t generation);
  void HandleUrl(const Request& data, KxUrl& url) const;
  // Under the proxy mutex.
  void Synchronize(KxUrlWithProxy& handle);
  void RemovePending(std::map<Request, Pending, RequestOrder>::iterator entry);
  // Under the proxy mutex: one task of that generation ended.
  void TaskEnded(const Request& data, uint64_t generation);

  const unsigned int m_threadCount;
  std::map<std::string, std::shared_ptr<Pool>> m_pools;
  mutable std::mutex m_mutex;
  unsigned m_proxyVersion = 0;
  bool m_proxyEnabled = false;
  std::string m_proxyHost;
  int m_proxyPort = 0;
  std::string m_proxyUser;
  std::string m_proxyPassword;
  // Running downloads: one entry per task, so one request object queued twice
  // can run twice.
  std::multimap<Request, std::shared_ptr<KxUrl>, RequestOrder> m_active;
  std::map<Request, Pending, RequestOrder> m_pending;
  // The names of m_pending, for IsPending.
  std::multiset<std::string> m_pendingNames;
  uint64_t m_generations = 0;
  KxThreadSafeQueue<std::shared_ptr<KxUrlWithProxy>> m_handles;
  const long m_defaultExpiration = 1800;
  bool m_cancelAll = false;
};
