#pragma once
// The aerial imagery provider (aerial photos, with labels, raster roads).
// A loader thread asks the imagery metadata service for the imagery set's
// URL template, image size, zoom range and subdomains; until it has an
// accepted answer every request fails, so the engine asks again later, and
// while the service refuses the key the failure is marked refused. Then each
// tile is covered with the service's images of the level that the tile's
// zoom and the bias choose.
//
// The loader waits longer after each failed attempt (200 ms doubling up to
// 60 s) and ends within a moment when the provider is destroyed. With a
// metadata host that the settings refuse there is no loader: nothing is
// asked, the key goes nowhere, and every tile is not found.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "GenericProxy/Raster/KxBingImageryMetadata.h"
#include "GenericProxy/Raster/KxTileProvider.h"

class KxUrl;

class KxBingTileProvider : public KxTileProvider {
 public:
  // Starts the loader. The metadata service and the template in use until it
  // answers are the ones the settings name now.
  KxBingTileProvider(const std::string& accessKey, KxMapRasterTileData::eProviderType type);
  // Stops the loader: its wait ends and a running request is cancelled.
  ~KxBingTileProvider() override;

  // Build thread only.
  void GetTilesFor(const std::shared_ptr<KxMapRasterTileData>& data, int levelBias) override;
  // The imagery set of a type: "Aerial", "AerialWithLabels", "Road"; "Aerial"
  // for any other.
  static const char* ImagerySet(KxMapRasterTileData::eProviderType type);
  // True when the template cannot make a URL; each quadkey's URL is made once.
  bool UrlForQuadkey(const std::string& quadkey, std::string& url);

  // True once an answer was accepted.
  bool Ready() const;
  // Ready(), waiting for an answer at most `timeout`.
  bool WaitReady(std::chrono::milliseconds timeout) const;
  // Metadata requests made so far.
  int Attempts() const;
  // Whether the first metadata request has ended, accepted or not, waiting
  // for it at most `timeout`.
  bool WaitFirstAttempt(std::chrono::milliseconds timeout) const;
  // Quadkeys whose URL was made.
  size_t CachedUrls() const { return m_urlCache.size(); }

 private:
  void BackgroundLoader();
  // One request; true when its answer was accepted and stored.
  bool LoadOnce(const std::string& request);

  // The imagery set's metadata URL with the key; nothing when refused.
  const std::optional<std::string> m_metadataUrl;
  // Written by the loader under the mutex until ready; read freely after.
  KxBingImageryMetadata m_metadata;
  bool m_ready = false;
  // The service's last answer refused the key (HTTP 401 or 403); under the
  // mutex.
  bool m_refused = false;
  // Build thread only.
  std::map<std::string, std::string> m_urlCache;

  mutable std::mutex m_mutex;
  mutable std::condition_variable m_wake;
  bool m_stop = false;
  bool m_loaderDone = false;
  int m_attempts = 0;
  int m_attemptsEnded = 0;
  const std::unique_ptr<KxUrl> m_url;  // the loader's; cancelled from the destructor
  std::thread m_loader;
};
