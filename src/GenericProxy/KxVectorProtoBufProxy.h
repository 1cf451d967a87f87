#pragma once
// The network-facing half of the vector data source: turns a request for
// the vector tile of a tile id into a resource request for
// <base>/<level>/<row from north>/<column>[?<post parameter>] on the "vector"
// pool, and remembers which resource request it made for which requester so
// the requester can be cancelled.
#include <memory>
#include <mutex>
#include <string>

#include "GenericProxy/IKxVDProtoBufProxy.h"
#include "GenericProxy/KxPruningMap.h"

class IKxMapResourceData;
class IKxMapResourceProxy;

class KxVectorProtoBufProxy : public IKxVDProtoBufProxy,
                              public std::enable_shared_from_this<KxVectorProtoBufProxy> {
 public:
  static std::shared_ptr<KxVectorProtoBufProxy> Create(const std::shared_ptr<IKxMapResourceProxy>& resourceProxy);

  // The host sets these while tiles are requested on the build thread and
  // prefetched on another: both are read and written under one lock.
  void SetBaseURL(const std::string& url);
  // Appended after "?" as given, without escaping.
  void SetPostParameter(const std::string& parameter);
  std::string BuildUrl(const KxMapTileId& id) const;

  bool PrefetchSupported() const override;
  void RequestTilePrefetch(const KxMapTileId& id) override;
  // Request and cancel come from the tile builder's thread only.
  void RequestTile(const std::shared_ptr<IKxVDProtoBufData>& data) override;
  void CancelRequest(const std::shared_ptr<IKxVDProtoBufData>& data) override;

 private:
  explicit KxVectorProtoBufProxy(const std::shared_ptr<IKxMapResourceProxy>& resourceProxy);

  const std::shared_ptr<IKxMapResourceProxy> m_resourceProxy;
  KxPruningMap<std::shared_ptr<IKxVDProtoBufData>, std::weak_ptr<IKxMapResourceData>> m_requests;
  mutable std::mutex m_urlMutex;
  std::string m_baseUrl;
  std::string m_postParameter;
};
