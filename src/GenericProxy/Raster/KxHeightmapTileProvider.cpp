/*
 * Answers a terrain request with a single image whose bounds are the tile's own. The server
 * address is fixed at construction, while the resolution may change at any time and affects only
 * URLs built afterwards. The mutex guards that text alone.
 */
#include "GenericProxy/Raster/KxHeightmapTileProvider.h"

#include "GenericProxy/Raster/KxRasterServiceSettings.h"
#include "RenderEngine/Proxy/KxMapTileId.h"

namespace {

const char* ResolutionText(KxHeightmapTileProvider::eHeightmapResolution resolution) {
  switch (resolution) {
    case KxHeightmapTileProvider::eHeightmapResolution_64: return "64";
    case KxHeightmapTileProvider::eHeightmapResolution_128: return "128";
    case KxHeightmapTileProvider::eHeightmapResolution_256: return "256";
    // The enum has a fixed underlying type, so values outside its names can arrive and end here.
    default: return "32";
  }
}

}  // namespace

KxHeightmapTileProvider::KxHeightmapTileProvider(KxMapRasterTileData::eProviderType type)
    : KxTileProvider(type), m_base(KxRasterServiceSettings::TerrainBase(KxRasterServiceSettings::Get().terrainHost)) {}

bool KxHeightmapTileProvider::SetHeightmapResolution(eHeightmapResolution resolution) {
  const std::string text = ResolutionText(resolution);
  std::lock_guard<std::mutex> lock(m_mutex);
  // Compares texts, not enum values, so an unknown value while "32" is in use reports no change.
  if (text == m_resolution) return false;
  m_resolution = text;
  return true;
}

std::string KxHeightmapTileProvider::GetTileURL(const std::shared_ptr<KxMapRasterTileData>& data) const {
  if (!m_base) return std::string();
  std::string resolution;
  {
    // Copied in its own scope, so the lock is not held while the URL is put together.
    std::lock_guard<std::mutex> lock(m_mutex);
    resolution = m_resolution;
  }
  const KxMapTileId& id = data->GetTileId();
  // At resolution 64, zoom level 5, row 9 and column 4 the path ends in
  // terrain_stitched_64/12/9/4.png: the server's level number falls as the zoom level rises.
  return m_base->Join("/2.0/US/terrain_stitched_" + resolution + "/" + std::to_string(17 - data->GetTileZoomLevel()) +
                      "/" + std::to_string(id.IndexY()) + "/" + std::to_string(id.IndexX()) + ".png");
}

void KxHeightmapTileProvider::GetTilesFor(const std::shared_ptr<KxMapRasterTileData>& data, int) {
  if (!data) return;
  if (!m_base) {
    data->SetRequestResult(eKxMapRequestResult_NotFound);
    return;
  }
  double north, east, south, west;
  data->GetTileBounds(north, east, south, west);
  data->AddRasterTile(GetTileURL(data), north, east, south, west);
}
