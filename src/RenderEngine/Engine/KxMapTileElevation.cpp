/*
 * Turns samples of the tile's heightmap texture into heights. The texture comes from the first
 * segment of the heightmap raster data, and its normalized values map linearly to metres.
 * CalculateMinAndMaxElevation scans the pixels until it has a range and keeps it in two members
 * that the other range methods read. ElevationAtPoint samples a single place, while
 * GetElevationVBO samples at every grid vertex and keeps the buffer for later calls.
 */
#include "RenderEngine/Engine/KxMapTile.h"

#include "RenderEngine/Builders/KxMapRasterTileBuilder.h"
#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "foundation/Math/GlobalGrid.h"

namespace {

// The first image's texture of some raster data, when it has loaded.
std::shared_ptr<KxMapTexture> LoadedFirstTexture(const std::shared_ptr<KxMapRenderData<KxMapRasterTileBuilder> >& rd) {
  if (!rd || !rd->HasSegments() || rd->GetSegments().empty()) return nullptr;
  const std::shared_ptr<KxMapTexture>& texture = rd->GetSegments().front().texture;
  return texture && texture->IsLoaded() ? texture : nullptr;
}

}  // namespace

// For example 0 gives -80, 0.5 gives 2166 and 1 gives 4412; the arithmetic runs in double and is
// narrowed once at the end.
float NormalizedValueToElevation(float value) { return static_cast<float>(static_cast<double>(value) * 4492.0 - 80.0); }

// Only reads the stored range, and leaves both outputs untouched on false, which covers a range
// not yet found as well as a flat one.
bool KxMapTile::GetMinAndMaxElevation(float& minimum, float& maximum) const {
  if (!(m_minElevation < m_maxElevation)) return false;
  minimum = m_minElevation;
  maximum = m_maxElevation;
  return true;
}

void KxMapTile::CalculateMinAndMaxElevation() const {
  // Once found, the range stands: a flat heightmap's, which the range
  // reports as unknown, is not scanned again at every look.
  if (m_minElevation <= m_maxElevation) return;
  const auto texture = LoadedFirstTexture(GetRasterTileRenderData(KxMapRasterTileData::eProviderType_Heightmap));
  std::vector<float> values;
  if (!texture || !texture->GetNormalizedPixelVector(values) || values.empty()) return;
  const auto range = std::minmax_element(values.begin(), values.end());
  m_minElevation = NormalizedValueToElevation(*range.first);
  m_maxElevation = NormalizedValueToElevation(*range.second);
}

std::optional<std::pair<float, float>> KxMapTile::ElevationRange() const {
  CalculateMinAndMaxElevation();
  if (!(m_minElevation <= m_maxElevation)) return std::nullopt;
  return std::make_pair(m_minElevation, m_maxElevation);
}

bool KxMapTile::HasHeights() const {
  return LoadedFirstTexture(GetRasterTileRenderData(KxMapRasterTileData::eProviderType_Heightmap)) != nullptr;
}

float KxMapTile::ElevationAtPoint(const Kx::math::Point3<double>& p) const {
  const auto texture = LoadedFirstTexture(GetRasterTileRenderData(KxMapRasterTileData::eProviderType_Heightmap));
  // Zero is also a possible height; HasHeights tells the two cases apart.
  if (!texture) return 0;
  const float side = static_cast<float>(GetTileSize());
  // Subtracting in double before narrowing keeps the precision of large coordinates. A point a
  // quarter of the side from the origin gives 0.25.
  const float u = static_cast<float>(p[0] - m_origin[0]) / side;
  const float v = static_cast<float>(p[1] - m_origin[1]) / side;
  const float metres = NormalizedValueToElevation(texture->GetNormalizedPixelValue(u, v));
  return Kx::math::metersToGlobalAtLat(metres, Kx::math::globalToLat(p));
}

const std::shared_ptr<KxMapTile::ElevationVBO>& KxMapTile::GetElevationVBO(
    const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
    const std::shared_ptr<std::vector<ElevationVertex> >& grid) const {
  if (!grid) return m_elevationVBO;
  // Only the vertex count is compared, so a grid of equal length reuses the buffer.
  if (m_elevationVBO && m_elevationVBO->Count() == grid->size()) return m_elevationVBO;
  const auto rd = GetRasterTileRenderData(KxMapRasterTileData::eProviderType_Heightmap);
  if (!rd || !rd->HasSegments() || rd->GetSegments().empty() || !rd->GetSegments().front().texture)
    return m_elevationVBO;
  const std::shared_ptr<KxMapTexture>& texture = rd->GetSegments().front().texture;
  float minimum = 0;
  float maximum = 0;
  // The two values go unused below; a known range serves as the sign that the pixels could be
  // read.
  if (!GetMinAndMaxElevation(minimum, maximum)) {
    CalculateMinAndMaxElevation();
    // A flat heightmap's lowest and highest samples are equal, which the
    // range reports as unknown; its heights are known all the same.
    if (!(m_minElevation <= m_maxElevation)) return m_elevationVBO;
  }
  // Skirt vertices hang 3/128 of the tile side below the terrain.
  const float skirtDepth = static_cast<float>(3u * GetTileSize()) * 0.0078125f;
  // One scale, taken at the tile's centre, serves all vertices, whereas ElevationAtPoint converts
  // at the point's own latitude.
  const float scale = Kx::math::metersToGlobalAtLat(1.0f, Kx::math::globalToLat(m_tileId.GetBounds().center));
  auto vertices = std::make_shared<std::vector<ElevationVertex> >();
  vertices->reserve(grid->size());
  for (const ElevationVertex& in : *grid) {
    const float x = in.GetCoord(0);
    const float y = in.GetCoord(1);
    float height = NormalizedValueToElevation(texture->GetNormalizedPixelValue(x, y)) * scale;
    // A non-zero third coordinate marks a skirt vertex and is not a height; with a side of 1024
    // the drop is 3 * 1024 / 128 = 24.
    if (in.GetCoord(2) != 0) height -= skirtDepth;
    ElevationVertex out;
    out.SetCoord(0, x);
    out.SetCoord(1, y);
    out.SetCoord(2, height);
    vertices->push_back(out);
  }
  m_elevationVBO = std::make_shared<ElevationVBO>(renderInterface, vertices, KxMapGpuCopy::Free);
  return m_elevationVBO;
}
