#include "RenderEngine/Engine/KxMapRasterSelection.h"

namespace {

// The tile data a raster mode draws from; none for the heightmap and NONE.
std::optional<eTileDataType> RasterDataType(IKxMapEngine::eRasterEnable type) {
  switch (type) {
    case IKxMapEngine::eRasterEnable_AerialWithLabels:
    case IKxMapEngine::eRasterEnable_TerrainAerialWithLabels:
      return eTileDataType_AerialWithLabels;
    case IKxMapEngine::eRasterEnable_Road:
    case IKxMapEngine::eRasterEnable_TerrainRasterRoad:
      return eTileDataType_RasterRoad;
    case IKxMapEngine::eRasterEnable_HeightmapAsRaster:
    case IKxMapEngine::eRasterEnable_None:
      return std::nullopt;
    default:
      return eTileDataType_Aerial;
  }
}

}  // namespace

IKxMapEngine::eRasterEnable KxMapRasterSelection::Current() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_current;
}

std::optional<eTileDataType> KxMapRasterSelection::Choose(IKxMapEngine::eRasterEnable mode) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_current != IKxMapEngine::eRasterEnable_None) {
    m_last = m_current;
  } else if (m_last == IKxMapEngine::eRasterEnable_None && mode != IKxMapEngine::eRasterEnable_None) {
    m_last = mode;
  }
  m_current = mode;
  // Data of the mode shown last (or chosen first) is still in the tiles.
  if (mode == m_last) return std::nullopt;
  return RasterDataType(mode);
}
