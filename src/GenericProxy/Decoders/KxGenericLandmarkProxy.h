#pragma once
// The source of the 3D landmark buildings of tiles. A vector tile names the
// landmark blocks its area needs; each block is downloaded once, through the
// resource proxy into the "cityscape.db" cache, and every tile request that
// names it joins that one download (KxMapLandmarkBlockData).
//
// Until the host sets a landmark URL the base URL names a host under the
// reserved ".invalid" domain, so no block request leaves the device.
#include <memory>
#include <string>

#include "RenderEngine/Proxy/KxPruningMap.h"
#include "GenericProxy/Network/KxServiceAddress.h"
#include "RenderEngine/Proxy/IKxMapLandmarkProxy.h"

class IKxMapResourceProxy;
class KxMapLandmarkBlockData;
class KxMapTileId;

class KxGenericLandmarkProxy : public IKxMapLandmarkProxy {
 public:
  static const std::string& DefaultCacheName();  // "cityscape.db"
  static const std::string& DefaultBaseURL();

  explicit KxGenericLandmarkProxy(const std::shared_ptr<IKxMapResourceProxy>& resourceProxy);
  ~KxGenericLandmarkProxy() override;

  // The engine's build thread. The request is completed once per block the
  // tile names (once for a tile that names none): at once for a block whose
  // set exists, else when the block's download ends; with no resource proxy
  // or a refused base URL each block is NotFound at once.
  void RequestTile(const std::shared_ptr<KxMapLandmarkData>& request) override;
  // Leaves the tile's blocks; a block no tile waits for any more is
  // cancelled.
  void CancelRequest(const std::shared_ptr<KxMapLandmarkData>& request) override;

  // Any thread. Blocks already requested keep the base URL they were made
  // with. A base that cannot be read is refused with an error line when it
  // is set, and nothing is asked with it.
  void SetLandmarkBaseURL(const std::string& url);
  std::string GetLandmarkBaseURL() const;
  uint64_t AddressVersion() const override { return m_address.Version(); }
  const std::shared_ptr<IKxMapResourceProxy>& GetResourceProxy() const { return m_resourceProxy; }

  // base + "/block/<depth>/<row>/<column>.bin": the row comes first. A base
  // that ends in "/" gives one, and the base's query stays its query. Empty
  // while the base is refused.
  std::string BuildBlockUrl(int depth, int column, int row) const;
  // base + "/tile/<level>/<row>/<column>.tl", joined the same way.
  std::string BuildIndexUrl(const KxMapTileId& tile) const;

 private:
  const std::shared_ptr<IKxMapResourceProxy> m_resourceProxy;
  // The host sets it from its own thread.
  KxServiceAddress m_address{"landmark service URL", "Landmarks"};
  // Block URL to its download; used from the build thread only.
  KxPruningMap<std::string, std::weak_ptr<KxMapLandmarkBlockData>> m_pending;
};
