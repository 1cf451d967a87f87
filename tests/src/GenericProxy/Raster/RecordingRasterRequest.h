#pragma once
// An engine raster request of one tile that records what the raster source
// does with it: the images added, the bytes handed over and the results.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "RenderEngine/Proxy/KxMapRasterTileData.h"
#include "RenderEngine/Proxy/KxMapTileId.h"
#include "foundation/Math/GlobalGrid.h"

namespace Kx {
namespace Test {

class RecordingRasterRequest : public KxMapRasterTileData {
 public:
  struct Image {
    std::string url;
    double north, east, south, west;
  };

  RecordingRasterRequest(const math::QuadCoord& qc, eProviderType provider = eProviderType_AerialPhotos)
      : m_id(qc, 256), m_provider(provider), m_zoom(17 - static_cast<int>(qc.level)) {}

  // The zoom level a 256-pixel engine tile has, unless set otherwise.
  void SetTileZoomLevel(int zoom) { m_zoom = zoom; }

  const KxMapTileId& GetTileId() const override { return m_id; }
  eProviderType GetProviderType() const override { return m_provider; }
  void GetTileBounds(double& north, double& east, double& south, double& west) const override {
    const auto bounds = m_id.GetBounds();
    north = math::globalToLat(bounds.corner(7));
    east = math::globalToLon(bounds.corner(7));
    south = math::globalToLat(bounds.corner(0));
    west = math::globalToLon(bounds.corner(0));
  }
  int GetTileZoomLevel() const override { return m_zoom; }
  void AddRasterTile(const std::string& url, double north, double east, double south, double west) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_images.push_back({url, north, east, south, west});
  }
  bool GetTileURL(std::string& url, int index) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (index < 0 || size_t(index) >= m_images.size()) return false;
    url = m_images[index].url;
    return true;
  }
  // Bytes that begin with "<" (an error page) are refused, as the engine's
  // request refuses what is no image.
  bool AddTexture(const std::string& url, KxByteArray& bytes, unsigned int length) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_textures.emplace_back(url, std::string(bytes.get(), bytes.get() + length));
    return m_textures.back().second.rfind("<", 0) != 0;
  }
  void SetRequestResult(eKxMapRequestResult result) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_results.push_back(result);
    m_refusals.push_back(ServerRefused());
    m_changed.notify_all();
  }

  std::vector<Image> Images() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_images;
  }
  std::vector<std::pair<std::string, std::string>> Textures() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_textures;
  }
  std::vector<eKxMapRequestResult> Results() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_results;
  }
  // Whether the server refused, per result.
  std::vector<bool> Refusals() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_refusals;
  }
  // The results once `count` arrived, waiting up to 10 s.
  std::vector<eKxMapRequestResult> WaitResults(size_t count) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_results.size() >= count; });
    return m_results;
  }

 private:
  const KxMapTileId m_id;
  const eProviderType m_provider;
  int m_zoom;
  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<Image> m_images;
  std::vector<std::pair<std::string, std::string>> m_textures;
  std::vector<eKxMapRequestResult> m_results;
  std::vector<bool> m_refusals;
};

}  // namespace Test
}  // namespace Kx
