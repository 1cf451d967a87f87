#include "GenericProxy/Raster/KxBingTileProvider.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "GenericProxy/Raster/KxBingTileSystem.h"
#include "GenericProxy/Raster/KxRasterServiceSettings.h"
#include "foundation/Log.h"
#include "url/KxUrl.h"
#include "url/KxUrlStatistics.h"
#include "url/MaskUrl.h"

using Kx::Foundation::LogLevel_Info;
using Kx::Foundation::LogLevel_Verbose;

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("KxBingTileProvider #raster");

namespace {

const std::chrono::milliseconds kFirstRetry(200);
const std::chrono::milliseconds kLastRetry(60000);

// What the service's images are until it answers.
KxBingImageryMetadata DefaultMetadata() {
  const KxRasterServiceSettings::Values settings = KxRasterServiceSettings::Get();
  KxBingImageryMetadata metadata;
  // Refused, it leaves a template that makes no URL; the service's answer
  // brings the one in use.
  metadata.imageUrl = KxRasterServiceSettings::ImageryTemplate(settings.imageryTileHost).value_or("");
  metadata.subdomains = settings.imagerySubdomains;
  metadata.imageWidth = 256;
  metadata.imageHeight = 256;
  metadata.zoomMin = 1;
  metadata.zoomMax = 19;
  return metadata;
}

}  // namespace

KxBingTileProvider::KxBingTileProvider(const std::string& accessKey, KxMapRasterTileData::eProviderType type)
    : KxTileProvider(type),
      m_metadataUrl(KxRasterServiceSettings::ImageryMetadataUrl(KxRasterServiceSettings::Get().imageryMetadataHost,
                                                                ImagerySet(type), accessKey)),
      m_metadata(DefaultMetadata()),
      m_url(std::make_unique<KxUrl>()) {
  if (m_metadataUrl)
    m_loader = std::thread(&KxBingTileProvider::BackgroundLoader, this);
  else
    m_loaderDone = true;
}

KxBingTileProvider::~KxBingTileProvider() {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_stop = true;
  m_wake.notify_all();
  // A cancel stays on the handle: it ends the request in flight, or the
  // next one before it reaches the server.
  m_url->Cancel();
  m_wake.wait(lock, [this] { return m_loaderDone; });
  lock.unlock();
  if (m_loader.joinable()) m_loader.join();
}

const char* KxBingTileProvider::ImagerySet(KxMapRasterTileData::eProviderType type) {
  switch (type) {
    case KxMapRasterTileData::eProviderType_AerialPhotosWithLabels: return "AerialWithLabels";
    case KxMapRasterTileData::eProviderType_RasterRoad: return "Road";
    default: return "Aerial";
  }
}

bool KxBingTileProvider::Ready() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_ready;
}

bool KxBingTileProvider::WaitReady(std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(m_mutex);
  return m_wake.wait_for(lock, timeout, [this] { return m_ready; });
}

int KxBingTileProvider::Attempts() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_attempts;
}

bool KxBingTileProvider::WaitFirstAttempt(std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(m_mutex);
  return m_wake.wait_for(lock, timeout, [this] { return m_attemptsEnded > 0; });
}

void KxBingTileProvider::BackgroundLoader() {
  // The key goes only into the request, over https unless a host or test
  // named http for the service; the statistics mask it.
  const std::string& request = *m_metadataUrl;
  std::chrono::milliseconds wait = kFirstRetry;
  std::unique_lock<std::mutex> lock(m_mutex);
  while (!m_ready && !m_stop) {
    ++m_attempts;
    lock.unlock();
    const bool accepted = LoadOnce(request);
    lock.lock();
    ++m_attemptsEnded;
    m_wake.notify_all();
    if (accepted || m_stop) break;
    KX_LOG(s_topic, LogLevel_Info) << "Bing background loader failed.  Retry in " << wait.count() << " milliseconds";
    if (m_wake.wait_for(lock, wait, [this] { return m_stop; })) break;
    wait = std::min(wait * 2, kLastRetry);
  }
  m_loaderDone = true;
  m_wake.notify_all();
}

bool KxBingTileProvider::LoadOnce(const std::string& request) {
  std::vector<char> body;
  std::vector<std::string> headers;
  long status = 0;
  KxUrlStatistics::GetInstance()->NoteResourceRequest();
  const KxUrl::ErrorCode code = m_url->Get(request, body, headers, 0, std::string());
  if (m_url->ResponseCode(status) != KxUrl::OK) status = 0;
  {
    // Each answer replaces the mark: a refusal counts only while it lasts.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_refused = KxMapDataRequest::IsRefusalStatus(status);
  }
  if (code != KxUrl::OK || status < 200 || status > 299) return false;
  std::string reason;
  std::optional<KxBingImageryMetadata> metadata = KxBingImageryMetadata::Parse(body.data(), body.size(), &reason);
  if (!metadata) {
    KX_LOG(s_topic, LogLevel_Info) << "Bing metadata refused: " << reason;
    return false;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  m_metadata = std::move(*metadata);
  m_ready = true;
  m_wake.notify_all();
  // The service's template may carry a session's user-info or token.
  KX_LOG(s_topic, LogLevel_Info) << "Bing URL pattern: " << Kx::Url::MaskUrl(m_metadata.imageUrl);
  return true;
}

bool KxBingTileProvider::UrlForQuadkey(const std::string& quadkey, std::string& url) {
  const auto cached = m_urlCache.find(quadkey);
  if (cached != m_urlCache.end()) {
    url = cached->second;
    return false;
  }
  std::optional<std::string> made;
  {
    // Before the answer the loader may still write the metadata.
    std::lock_guard<std::mutex> lock(m_mutex);
    made = m_metadata.TileUrl(quadkey);
  }
  if (!made) return true;
  url = *made;
  m_urlCache.emplace(quadkey, url);
  return false;
}

void KxBingTileProvider::GetTilesFor(const std::shared_ptr<KxMapRasterTileData>& data, int levelBias) {
  if (!data) return;
  const KxMapRasterTileData::eProviderType type = ProviderType();
  const int zoom = data->GetTileZoomLevel();
  KX_LOG(s_topic, LogLevel_Verbose) << "Getting tiles for " << KxMapRasterTileData::toString(type)
                                    << " at zoom:" << zoom << " with bias:" << levelBias;
  if (!m_metadataUrl) {
    // No service to ask (logged when the settings were read): no retry
    // would find an image, as without a key.
    data->SetRequestResult(eKxMapRequestResult_NotFound);
    return;
  }
  double north, east, south, west;
  data->GetTileBounds(north, east, south, west);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_ready) {
      // The engine asks again later; a refused key marks its tiles refused.
      data->CompleteWith(eKxMapRequestResult_Fail, m_refused);
      return;
    }
  }
  if (m_loader.joinable()) m_loader.join();

  const int64_t wanted = int64_t(std::max(levelBias, -2)) + 19 - zoom;
  if (wanted < m_metadata.zoomMin || wanted > m_metadata.zoomMax) {
    data->SetRequestResult(eKxMapRequestResult_NotFound);
    return;
  }
  const int level = static_cast<int>(wanted);
  const KxBingTileSystem tiles(m_metadata.imageWidth, m_metadata.imageHeight);
  // One pixel inwards, so an edge on an image boundary does not pull in the
  // neighbouring row or column.
  int pixelX, pixelY, firstX, firstY, lastX, lastY;
  tiles.LatLonToPixelXY(north, west, level, pixelX, pixelY);
  tiles.PixelXYToTileXY(pixelX + 1, pixelY + 1, firstX, firstY);
  tiles.LatLonToPixelXY(south, east, level, pixelX, pixelY);
  tiles.PixelXYToTileXY(pixelX - 1, pixelY - 1, lastX, lastY);
  size_t added = 0;
  for (int row = firstY; row <= lastY; ++row) {
    for (int column = firstX; column <= lastX; ++column) {
      std::string quadkey, url;
      KxBingTileSystem::TileXYToQuadkey(column, row, level, quadkey);
      if (UrlForQuadkey(quadkey, url)) continue;
      int cornerX, cornerY;
      double imageNorth, imageWest, imageSouth, imageEast;
      tiles.TileXYToPixelXY(column, row, cornerX, cornerY);
      tiles.PixelXYToLatLon(cornerX, cornerY, level, imageNorth, imageWest);
      tiles.TileXYToPixelXY(column + 1, row + 1, cornerX, cornerY);
      tiles.PixelXYToLatLon(cornerX, cornerY, level, imageSouth, imageEast);
      data->AddRasterTile(url, imageNorth, imageEast, imageSouth, imageWest);
      ++added;
    }
  }
  if (added == 0) {
    // Nothing will be downloaded, so nothing else would ever settle the tile.
    KX_LOG(s_topic, LogLevel_Verbose) << "No images for " << KxMapRasterTileData::toString(type) << " at zoom:" << zoom;
    data->SetRequestResult(eKxMapRequestResult_NotFound);
    return;
  }
  KX_LOG(s_topic, LogLevel_Verbose) << "Successful fetch for " << KxMapRasterTileData::toString(type)
                                    << " at zoom:" << zoom << " with bias:" << levelBias;
}
