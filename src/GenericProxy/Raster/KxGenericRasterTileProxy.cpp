/*
 * Turns the engine's raster requests into image downloads. The provider of the request's type adds
 * image URLs to the request, then each URL gets its own download, sent down the resource chain and
 * remembered weakly. Cancelling walks the same URLs to find those downloads again, so it relies on
 * the request still listing what was added to it.
 */
#include "GenericProxy/Raster/KxGenericRasterTileProxy.h"

#include "GenericProxy/Raster/KxHeightmapTileProvider.h"
#include "GenericProxy/Raster/KxMapRasterResourceData.h"
#include "RenderEngine/Proxy/IKxMapResourceProxy.h"

namespace {

const unsigned int kImagePriority = 10;

}  // namespace

KxGenericRasterTileProxy::KxGenericRasterTileProxy(const std::shared_ptr<IKxMapResourceProxy>& resourceProxy,
                                                   const std::string& accessKey)
    : m_resourceProxy(resourceProxy),
      m_pending(KxPruning::Always<PendingKey>, KxPruning::NotExpired<IKxMapResourceData>),
      m_accessKey(accessKey) {
  // Done in the body because GetProviderInfo reads m_accessKey, the last member to be initialized.
  GetTileProvider(KxMapRasterTileData::eProviderType_AerialPhotos);
}

KxTileProvider::ProviderInfo KxGenericRasterTileProxy::GetProviderInfo(KxMapRasterTileData::eProviderType type) const {
  KxTileProvider::ProviderInfo info;
  info.type = type;
  if (type == KxMapRasterTileData::eProviderType_AerialPhotos ||
      type == KxMapRasterTileData::eProviderType_AerialPhotosWithLabels ||
      type == KxMapRasterTileData::eProviderType_RasterRoad) {
    info.accessKey = m_accessKey;
  }
  return info;
}

// The lock is held while the provider is made, so two threads cannot make two for one type. The
// returned reference outlives the lock because std::map entries do not move when others are
// inserted.
std::shared_ptr<KxTileProvider>& KxGenericRasterTileProxy::GetTileProvider(KxMapRasterTileData::eProviderType type) {
  std::lock_guard<std::mutex> lock(m_providersMutex);
  std::shared_ptr<KxTileProvider>& provider = m_providers[type];
  if (!provider) provider = KxTileProvider::ChooseProvider(GetProviderInfo(type));
  return provider;
}

void KxGenericRasterTileProxy::RequestTile(const std::shared_ptr<KxMapRasterTileData>& data, int levelBias) {
  if (!data || !m_resourceProxy) return;
  const KxMapRasterTileData::eProviderType type = data->GetProviderType();
  GetTileProvider(type)->GetTilesFor(data, levelBias);
  const std::string cacheName = type == KxMapRasterTileData::eProviderType_Heightmap
                                    ? KxMapRasterTileData::DefaultHeightmapCacheName()
                                    : KxMapRasterTileData::DefaultRasterCacheName();
  std::string url;
  // A request to which the provider added no image starts no download here; the provider has
  // already given it its result.
  for (int index = 0; data->GetTileURL(url, index); ++index) {
    auto download = std::make_shared<KxMapRasterResourceData>(url, data, cacheName);
    download->SetRequestSource("raster");
    m_resourceProxy->RequestResource(download, kImagePriority);
    m_pending.insert(PendingKey(data.get(), url), download);
  }
}

void KxGenericRasterTileProxy::CancelRequest(const std::shared_ptr<KxMapRasterTileData>& data) {
  if (!data || !m_resourceProxy) return;
  std::string url;
  for (int index = 0; data->GetTileURL(url, index); ++index) {
    // Extracting removes the entry, so a second cancel finds nothing. The lock yields null when
    // the download has already gone.
    if (const auto pending = m_pending.extract(PendingKey(data.get(), url))) {
      if (const std::shared_ptr<IKxMapResourceData> download = pending->lock()) m_resourceProxy->CancelRequest(download);
    }
  }
}

bool KxGenericRasterTileProxy::SetTerrainGridResolution(IKxMapEngine::eTerrainGridResolution resolution) {
  // Makes the provider if no heightmap was requested yet, so a resolution set early is not lost.
  const auto heightmaps =
      std::dynamic_pointer_cast<KxHeightmapTileProvider>(GetTileProvider(KxMapRasterTileData::eProviderType_Heightmap));
  if (!heightmaps) return false;
  const int value = static_cast<int>(resolution);
  // Grid resolution 3 selects the 256 heightmaps; 4 becomes 0, which selects the 32 ones.
  return heightmaps->SetHeightmapResolution(static_cast<KxHeightmapTileProvider::eHeightmapResolution>(
      value >= 1 && value <= 3 ? value : 0));
}
