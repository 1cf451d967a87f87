#pragma once
// The network-facing half of the traffic source: turns a request for the
// traffic tile of a tile id into a resource request for
// <base>?x=<column>&y=<row from north>&z=<level>, the tile's parameters
// joining the base's query and the post parameter after them, on the
// "traffic" pool, the data version of the request's vector tile put in as
// the "dataset=" value, and remembers which resource request it made
// for which decoder so the decoder can be cancelled.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "GenericProxy/Decoders/IKxTrafficProtoBufProxy.h"
#include "RenderEngine/Proxy/KxPruningMap.h"
#include "GenericProxy/Network/KxServiceAddress.h"

class IKxMapResourceData;
class IKxMapResourceProxy;

class KxTrafficProtoBufProxy : public IKxTrafficProtoBufProxy,
                               public std::enable_shared_from_this<KxTrafficProtoBufProxy> {
 public:
  // How long a traffic answer that states no expiry (no Cache-Control) is
  // kept in the cache, in seconds: the flows change by the minute, and an
  // old jam must not pass for the traffic of now.
  static constexpr long kDefaultLifetime = 120;

  static std::shared_ptr<KxTrafficProtoBufProxy> Create(const std::shared_ptr<IKxMapResourceProxy>& resourceProxy);

  // The host sets the service's address while tiles are requested on the
  // build thread and prefetched on another. The base may end with the start
  // of a query ("...?" or "...&"); the post parameter joins the query behind
  // the tile's parameters with "&", as given. SetAddress replaces both in
  // one step; the other two replace one part and keep the other.
  void SetAddress(const std::string& url, const std::string& parameter);
  void SetBaseURL(const std::string& url);
  void SetPostParameter(const std::string& parameter);
  // Empty while the base is empty or refused. A dataset value replaces the
  // text after the URL's first "dataset=" up to the next "&",
  // percent-encoded; without a "dataset=" the URL stays as it is. Reads the
  // address once.
  std::string BuildUrl(const KxMapTileId& id, const std::optional<std::string>& dataset) const;
  uint64_t AddressVersion() const override;

  bool PrefetchSupported() const override;
  // Prefetches the tile's URL without a dataset value; nothing without a
  // base URL.
  void RequestTilePrefetch(const KxMapTileId& id) override;
  // Request and cancel come from the tile builder's thread only. Without a
  // base URL, or with a refused one, traffic is off: nothing is requested,
  // the request completes at once with Complete and no message (loaded,
  // nothing to draw), and one Info line says so until a base URL is set.
  void RequestTile(const std::shared_ptr<IKxTrafficProtoBufData>& data) override;
  void CancelRequest(const std::shared_ptr<IKxTrafficProtoBufData>& data) override;

 private:
  explicit KxTrafficProtoBufProxy(const std::shared_ptr<IKxMapResourceProxy>& resourceProxy);

  const std::shared_ptr<IKxMapResourceProxy> m_resourceProxy;
  KxPruningMap<std::shared_ptr<IKxTrafficProtoBufData>, std::weak_ptr<IKxMapResourceData>> m_requests;
  KxServiceAddress m_address{"traffic service URL", "traffic"};
  // Whether the line saying traffic is off was written since the base URL
  // was last set.
  std::atomic<bool> m_offLogged{false};
};
