#pragma once
// The terrain heightmaps: one PNG from the terrain server covers each tile,
// at the grid resolution the host chose.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "GenericProxy/Raster/KxTileProvider.h"
#include "url/ServiceUrl.h"

class KxHeightmapTileProvider : public KxTileProvider {
 public:
  enum eHeightmapResolution : int32_t {
    eHeightmapResolution_32 = 0,
    eHeightmapResolution_64 = 1,
    eHeightmapResolution_128 = 2,
    eHeightmapResolution_256 = 3,
  };

  // The terrain server is the one the settings name now (over https unless
  // its setting names http). A refused setting leaves it without one.
  explicit KxHeightmapTileProvider(KxMapRasterTileData::eProviderType type);

  // True when the resolution text changed; values other than 1 to 3 mean "32".
  // Called on the host's thread while the build thread reads the text.
  bool SetHeightmapResolution(eHeightmapResolution resolution);
  // <terrain server's address>/2.0/US/terrain_stitched_<resolution>/<17 - zoom level>/<row from north>/<column>.png;
  // empty without a terrain server.
  std::string GetTileURL(const std::shared_ptr<KxMapRasterTileData>& data) const;
  // One image covering exactly the tile; the bias does not apply. Not found
  // without a terrain server: no retry would find one.
  void GetTilesFor(const std::shared_ptr<KxMapRasterTileData>& data, int levelBias) override;

 private:
  const std::optional<Kx::Url::ServiceUrl> m_base;  // the terrain server's address
  mutable std::mutex m_mutex;
  std::string m_resolution = "32";
};
