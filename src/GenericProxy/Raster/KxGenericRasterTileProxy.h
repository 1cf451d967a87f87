#pragma once
// The engine's raster source: aerial photos, aerial photos with labels,
// raster roads and terrain heightmaps. One provider per type, made on first
// use, turns a tile's request into images; each image is downloaded through
// the resource chain into the type's cache and handed to the request.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "RenderEngine/Proxy/KxPruningMap.h"
#include "GenericProxy/Raster/KxTileProvider.h"
#include "RenderEngine/Proxy/IKxMapRasterTileProxy.h"

class IKxMapResourceData;
class IKxMapResourceProxy;

class KxGenericRasterTileProxy : public IKxMapRasterTileProxy {
 public:
  // Makes the aerial photos' provider at once, so its metadata loads early.
  // An empty key leaves the imagery types without a source.
  KxGenericRasterTileProxy(const std::shared_ptr<IKxMapResourceProxy>& resourceProxy, const std::string& accessKey);

  // Request and cancel come from the engine's build thread only.
  void RequestTile(const std::shared_ptr<KxMapRasterTileData>& data, int levelBias) override;
  void CancelRequest(const std::shared_ptr<KxMapRasterTileData>& data) override;
  // The heightmaps' resolution: grid resolutions 1 to 3 as they are, any
  // other as 0. True when it changed.
  bool SetTerrainGridResolution(IKxMapEngine::eTerrainGridResolution resolution) override;

  KxTileProvider::ProviderInfo GetProviderInfo(KxMapRasterTileData::eProviderType type) const;
  // Made on first use; the entry lives as long as the proxy.
  std::shared_ptr<KxTileProvider>& GetTileProvider(KxMapRasterTileData::eProviderType type);

 private:
  // A download is remembered per engine request and URL, so that cancelling
  // one request never reaches another's download of the same image. While
  // the download lives it holds the request, so the address stays its own.
  using PendingKey = std::pair<const KxMapRasterTileData*, std::string>;

  // The host's thread may make the heightmaps' provider while the build
  // thread makes another; entries are never replaced or removed.
  std::mutex m_providersMutex;
  std::map<KxMapRasterTileData::eProviderType, std::shared_ptr<KxTileProvider>> m_providers;
  const std::shared_ptr<IKxMapResourceProxy> m_resourceProxy;
  KxPruningMap<PendingKey, std::weak_ptr<IKxMapResourceData>> m_pending;
  const std::string m_accessKey;
};
