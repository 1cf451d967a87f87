#pragma once
// A request for one named resource (a file of the resource directory or a URL)
// with the settings that steer the network side: request source, cache, expiry.
#include <optional>
#include <string>

#include "RenderEngine/Proxy/KxMapDataRequest.h"
#include "RenderEngine/Proxy/KxMapResource.h"

class IKxMapResourceData : public KxMapDataRequest {
 public:
  IKxMapResourceData();

  virtual const std::string& GetResourceName() const = 0;
  // Stores the loaded bytes; the producer calls it before completing with Complete.
  virtual void SetResource(const KxMapResource& resource) = 0;

  static const std::string& DefaultCacheName();

  const std::string& GetCacheName() const { return m_cacheName; }
  void SetCacheName(const std::string& name) { m_cacheName = name; }
  void UseNoCache() { m_cacheName.clear(); }
  void UseDefaultCache() { m_cacheName = DefaultCacheName(); }

  const std::string& GetRequestSource() const { return m_requestSource; }
  void SetRequestSource(const std::string& source) { m_requestSource = source; }

  std::optional<long> GetExpirationDate() const { return m_expirationDate; }
  void SetExpirationDate(long seconds) { m_expirationDate = seconds; }

 private:
  std::string m_requestSource;
  std::optional<long> m_expirationDate;
  std::string m_cacheName;
};
