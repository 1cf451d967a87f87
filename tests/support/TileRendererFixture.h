#pragma once
// The tile renderers on the real device: tiles of one view configuration
// whose render data the real builders make, placed for a camera built by
// hand, with the real texture loader over the repository's textures. Pixel
// positions come from the camera's own matrices.
//
//   auto tile = Tile(QuadCoord(1u << 16, 1u << 16, 17));
//   BuildEdges(tile, {Street("street", {{0, 128}, {256, 128}})});
//   m_renderer->Render(..., RenderSet({tile}), *m_camera, ...);
//   auto [x, y] = PixelOf(tile, 128, 128);
#include <array>
#include <memory>
#include <utility>
#include <vector>

#include "RenderEngine/Builders/KxMapBaseEdgeBuilder.h"
#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/Camera/RenderInstruction.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Proxy/KxMapRasterTileData.h"
#include "foundation/Math/QuadCoord.h"
#include "support/RendererFixture.h"
#include "support/TestTiles.h"

class KxMapTextureLoader;

namespace Kx {
namespace Test {

class TileRendererFixture : public RendererFixture {
 protected:
  using Edge = KxMapEdgeTemplate<math::Point<3, double>>;
  using Placement = math::Point3<double>;  // a tile's origin as a render instruction places it

  void SetUp() override;
  void TearDown() override;

  // A camera over the grid's centre, drawn into the whole target, at the
  // zoom and declination (-90 looks straight down).
  void SetCamera(float zoom, float declination = -90.0f);
  // Styles merged over the built-in view document of the fixture's tiles.
  void MergeStyles(const std::string& json);

  std::shared_ptr<KxMapTile> Tile(const math::QuadCoord& qc) const;
  // An edge of style "edge.<style>" through points relative to the tile's
  // origin, with traffic spans on its left side.
  static Edge Street(const std::string& style, const std::vector<std::array<double, 2>>& points,
                     const KxMapBaseEdgeBuilder::TrafficSegments& leftTraffic = {});
  // The edges' strips (and traffic bands) built and delivered to the tile.
  void BuildEdges(const std::shared_ptr<KxMapTile>& tile, const std::vector<Edge>& edges, bool scrollingTraffic = false);
  // The tile's raster data of the provider: one quad over the whole tile
  // showing the texture.
  void RasterQuad(const std::shared_ptr<KxMapTile>& tile, const std::shared_ptr<KxMapTexture>& texture,
                  KxMapRasterTileData::eProviderType provider);
  // The traffic flows of the tile's spans (span id to "traffic.<level>"),
  // so the tile indexes its bands.
  void SetTraffic(const std::shared_ptr<KxMapTile>& tile, const std::map<KxMapCRC, std::string>& flows);

  // One instruction per placement (the tile's own origin when none given).
  std::shared_ptr<std::list<RenderInstruction>> Instructions(const std::vector<Placement>& placements) const;
  // The tiles keyed by their quad coordinates, each at its own origin.
  std::shared_ptr<KxMapRenderSet> RenderSet(const std::vector<std::shared_ptr<KxMapTile>>& tiles) const;

  // Where a point relative to a placement lands: pixels from the left and
  // picture rows from the top, as Picture() holds them.
  std::pair<float, float> PixelAt(const Placement& placement, double x, double y) const;
  std::pair<float, float> PixelOf(const std::shared_ptr<KxMapTile>& tile, double x, double y) const {
    return PixelAt(tile->GetOrigin(), x, y);
  }
  // The picture's colour at a pixel position (rounded down).
  std::array<uint8_t, 4> ColourAt(const Tools::RgbaImage& image, std::pair<float, float> pixel) const;
  // Lets the loader upload what it has read, until the texture loaded.
  void LoadTexture(const std::shared_ptr<KxMapTexture>& texture);
  // Pumps the loader a few times: every texture asked of the file proxy loads.
  void PumpTextures();

  TestTiles m_tiles;
  std::shared_ptr<KxMapTextureLoader> m_loader;
  std::unique_ptr<KxMapCamera> m_camera;
};

}  // namespace Test
}  // namespace Kx
