#pragma once
// The network-facing half of the vector data source: turns a request for
// the vector tile of a tile id into a resource request for
// <base>/<level>/<row from north>/<column> (one "/" after a base that ends in
// one), the base's query and the post parameter after it, on the "vector"
// pool, and remembers which resource request it made for which requester so
// the requester can be cancelled.
#include <cstdint>
#include <memory>
#include <string>

#include "GenericProxy/Decoders/IKxVDProtoBufProxy.h"
#include "RenderEngine/Proxy/KxPruningMap.h"
#include "GenericProxy/Network/KxServiceAddress.h"

class IKxMapResourceData;
class IKxMapResourceProxy;

class KxVectorProtoBufProxy : public IKxVDProtoBufProxy,
                              public std::enable_shared_from_this<KxVectorProtoBufProxy> {
 public:
  static std::shared_ptr<KxVectorProtoBufProxy> Create(const std::shared_ptr<IKxMapResourceProxy>& resourceProxy);

  // The host sets the service's address while tiles are requested on the
  // build thread and prefetched on another. The post parameter joins the
  // base's query with "&" as given, without escaping. SetAddress replaces
  // both in one step; the other two replace one part and keep the other.
  void SetAddress(const std::string& url, const std::string& parameter);
  void SetBaseURL(const std::string& url);
  void SetPostParameter(const std::string& parameter);
  // Reads the address once. Empty while the base is empty or refused: its
  // tiles are then not found, and nothing is asked.
  std::string BuildUrl(const KxMapTileId& id) const;
  uint64_t AddressVersion() const override;

  bool PrefetchSupported() const override;
  void RequestTilePrefetch(const KxMapTileId& id) override;
  // Request and cancel come from the tile builder's thread only.
  void RequestTile(const std::shared_ptr<IKxVDProtoBufData>& data) override;
  void CancelRequest(const std::shared_ptr<IKxVDProtoBufData>& data) override;

 private:
  explicit KxVectorProtoBufProxy(const std::shared_ptr<IKxMapResourceProxy>& resourceProxy);

  const std::shared_ptr<IKxMapResourceProxy> m_resourceProxy;
  KxPruningMap<std::shared_ptr<IKxVDProtoBufData>, std::weak_ptr<IKxMapResourceData>> m_requests;
  KxServiceAddress m_address{"vector service URL", "vector"};
};
