#pragma once
// The source of named resources: files of the host's resource directory, and
// URLs (names containing "://") fetched over the network.
#include <memory>
#include <string>

class IKxMapResourceData;

class IKxMapResourceProxy {
 public:
  virtual ~IKxMapResourceProxy() = default;
  // Serves the request and returns once it completed: true when it was
  // delivered and completed with Complete.
  virtual bool RequestResourceSynchronously(const std::shared_ptr<IKxMapResourceData>& request) = 0;
  // Serves the request later, completing it on a worker thread.
  virtual void RequestResource(const std::shared_ptr<IKxMapResourceData>& request, unsigned int priority) = 0;
  virtual void CancelRequest(const std::shared_ptr<IKxMapResourceData>& request) = 0;
  virtual bool PrefetchSupported(const std::string& cacheName) const = 0;
  virtual void RequestResourcePrefetch(const std::string& url, const std::string& cacheName,
                                       unsigned int priority) = 0;
  // A prefetch of live data, whose answer when it states no expiry is kept
  // `lifetime` seconds. A source without such answers prefetches as usual.
  virtual void RequestLivePrefetch(const std::string& url, const std::string& cacheName, unsigned int priority,
                                   long /*lifetime*/) {
    RequestResourcePrefetch(url, cacheName, priority);
  }
  virtual void EnableHttpProxy(const std::string& host, int port, const std::string& user,
                               const std::string& password) = 0;
  virtual void DisableHttpProxy() = 0;
  // The engine's frame, on the thread that builds: a source starts what
  // waits for its time (a cache refresh the network did not answer, asked
  // again on its back-off or once the network is back). Nothing by default.
  virtual void Poll() {}

  bool PrefetchSupported() const;
  void RequestResourcePrefetch(const std::string& url, unsigned int priority);

  static bool IsURL(const std::string& name);
  static bool IsURL(const IKxMapResourceData& request);
};
