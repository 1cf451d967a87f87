#pragma once
// The source of the 3D landmark buildings of tiles, fetched from a landmark
// service through the resource proxy into the "cityscape.db" cache. Until
// the service's block requests are made here, every tile request completes
// with NotFound: the tiles have no landmarks.
#include <memory>
#include <mutex>
#include <string>

#include "RenderEngine/Proxy/IKxMapLandmarkProxy.h"

class IKxMapResourceProxy;

class KxGenericLandmarkProxy : public IKxMapLandmarkProxy {
 public:
  static const std::string& DefaultCacheName();  // "cityscape.db"

  explicit KxGenericLandmarkProxy(const std::shared_ptr<IKxMapResourceProxy>& resourceProxy);
  ~KxGenericLandmarkProxy() override;

  void RequestTile(const std::shared_ptr<KxMapLandmarkData>& request) override;
  void CancelRequest(const std::shared_ptr<KxMapLandmarkData>& request) override;

  void SetLandmarkBaseURL(const std::string& url);
  std::string GetLandmarkBaseURL() const;
  const std::shared_ptr<IKxMapResourceProxy>& GetResourceProxy() const { return m_resourceProxy; }

 private:
  const std::shared_ptr<IKxMapResourceProxy> m_resourceProxy;
  mutable std::mutex m_mutex;  // guards m_baseUrl: the host sets it from its own thread
  std::string m_baseUrl;
};
