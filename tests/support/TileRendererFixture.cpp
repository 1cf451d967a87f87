/*
 * Prepares what a tile renderer test draws and tells it where to look in the picture. SetUp makes
 * the texture loader and a first camera; the builder helpers then fill tiles with edge strips,
 * raster quads or traffic, and RenderSet pairs those tiles with view matrices. PixelAt puts a
 * point through the same camera, so drawing and lookup agree as long as the camera is not changed
 * in between. Styles have to be merged before the edges that need them are built.
 */
#include "support/TileRendererFixture.h"

#include <cmath>

#include "RenderEngine/Builders/KxMapOffsetEdgeBuilder.h"
#include "RenderEngine/Builders/KxMapRasterTileBuilder.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultEngineConf.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Proxy/KxMapTextureLoader.h"
#include "support/CameraFixture.h"
#include "support/ResourceProxyFactory.h"
#include "support/StyleParamsTestUtil.h"

namespace Kx {
namespace Test {

void TileRendererFixture::SetUp() {
  RendererFixture::SetUp();
  // A fatal assertion in the base SetUp ends just that function, so without this check the loader
  // would be made after a failed base set-up.
  if (HasFatalFailure()) return;
  m_loader = std::make_shared<KxMapTextureLoader>(m_device, std::make_shared<Tools::ResourceProxyFactory>(m_proxy),
                                                  std::make_shared<KxMapConf>(configs_default_engine_json));
  SetCamera(3.0f);
}

void TileRendererFixture::TearDown() {
  // The loader was made with the base fixture's device, so this reference to it is dropped before
  // the base tears down.
  m_loader.reset();
  RendererFixture::TearDown();
}

// Replaces the whole camera instead of moving it. View matrices already handed out by Instructions
// keep the old camera's values, so call this before RenderSet.
void TileRendererFixture::SetCamera(float zoom, float declination) {
  KxMapCameraAttributes attributes = MakeCameraAttributes();
  attributes.SetScreenSize(kWidth, kHeight, 144);
  attributes.SetZoom(zoom, -1.0, 40.0);
  attributes.SetDeclination(declination, -90.0, 0.0);
  m_camera = std::make_unique<KxMapCamera>(attributes, -90, -45, 1.1);
}

// The document goes into the same configuration object that the style factory was built from and
// that Tile passes on.
void TileRendererFixture::MergeStyles(const std::string& json) { MergeJson(*m_tiles.conf, json); }

std::shared_ptr<KxMapTile> TileRendererFixture::Tile(const math::QuadCoord& qc) const {
  return m_tiles.Make(qc, m_device);
}

TileRendererFixture::Edge TileRendererFixture::Street(const std::string& style,
                                                      const std::vector<std::array<double, 2>>& points,
                                                      const KxMapBaseEdgeBuilder::TrafficSegments& leftTraffic) {
  // The caller gives the style name without its prefix: "street" becomes "edge.street".
  Edge edge("edge." + style);
  for (const auto& p : points) edge.points->emplace_back(p[0], p[1], 0.0);
  edge.leftTraffic = leftTraffic;
  return edge;
}

void TileRendererFixture::BuildEdges(const std::shared_ptr<KxMapTile>& tile, const std::vector<Edge>& edges,
                                     bool scrollingTraffic) {
  std::weak_ptr<Graphics::RenderInterface> device = m_device;
  // The builder gets its own deque copied from the edges, so the caller's vector stays as it was
  // and can be built again for another tile.
  KxMapOffsetEdgeBuilder builder(device, tile, KxMapBaseEdgeBuilder::eTile, m_tiles.styles, "",
                                 std::make_shared<std::deque<Edge>>(edges.begin(), edges.end()), 45.0,
                                 scrollingTraffic);
  // A failed assertion returns from this helper alone; the test goes on unless it checks
  // HasFatalFailure itself.
  ASSERT_TRUE(builder.Deliver());
}

void TileRendererFixture::RasterQuad(const std::shared_ptr<KxMapTile>& tile, const std::shared_ptr<KxMapTexture>& texture,
                                     KxMapRasterTileData::eProviderType provider) {
  KxMapRasterTileDataImpl::RasterTile image;
  image.texture = texture;
  const double size = tile->GetTileSize();
  // The two corners are opposite ends of the tile's square, relative to its origin: a tile of size
  // 256 gets (256, 256) and (0, 0), so the quad covers it exactly.
  image.cornerA = math::Point3<double>(size, size, 0);
  image.cornerB = math::Point3<double>(0, 0, 0);
  image.size = 1024;
  std::weak_ptr<Graphics::RenderInterface> device = m_device;
  KxMapRasterTileBuilder builder(device, tile, provider,
                                 std::make_shared<KxMapRasterTileDataImpl::RasterTiles>(1, image));
  ASSERT_TRUE(builder.Deliver());
}

void TileRendererFixture::SetTraffic(const std::shared_ptr<KxMapTile>& tile,
                                     const std::map<KxMapCRC, std::string>& flows) {
  // The flows are copied into a new map that the tile shares, so later changes to the caller's map
  // have no effect on it.
  tile->SetTrafficFlows(std::make_shared<KxMapTile::TrafficFlows>(flows));
  // The content value is set by hand because no traffic source answers here; the assertion below
  // confirms that the tile now counts as renderable for traffic flow.
  tile->m_trafficFlowContent = 2;
  ASSERT_TRUE(tile->IsRenderable(eKxMapLoadedCriteria_TrafficFlow));
}

std::shared_ptr<std::list<RenderInstruction>> TileRendererFixture::Instructions(
    const std::vector<Placement>& placements) const {
  auto instructions = std::make_shared<std::list<RenderInstruction>>();
  for (const Placement& origin : placements) {
    RenderInstruction instruction;
    // Each instruction owns a matrix computed now, with the placement as the origin of its local
    // coordinates. Several placements draw the same tile data at several places, and an empty list
    // gives no instructions.
    instruction.m_viewMatrix =
        std::make_shared<math::Matrix<float>>(m_camera->GetViewMatrix(math::DM5Position(origin)));
    instructions->push_back(instruction);
  }
  return instructions;
}

std::shared_ptr<KxMapRenderSet> TileRendererFixture::RenderSet(
    const std::vector<std::shared_ptr<KxMapTile>>& tiles) const {
  auto set = std::make_shared<KxMapRenderSet>();
  // The quad coordinate is the key, so a second tile with the same coordinate replaces the first.
  for (const auto& tile : tiles) {
    (*set)[tile->GetTileId().GetQuadCoord()] = {tile, Instructions({tile->GetOrigin()})};
  }
  return set;
}

// The view matrix applies first, then the projection. The result is read as coordinates from -1 to
// 1: x = 0 lands at kWidth / 2, while y = 1 gives row 0 and y = -1 gives kHeight, because clip
// space grows upwards and picture rows grow downwards.
std::pair<float, float> TileRendererFixture::PixelAt(const Placement& placement, double x, double y) const {
  const math::Matrix<float> toClip =
      *m_camera->GetProjectionMatrixPtr() * m_camera->GetViewMatrix(math::DM5Position(placement));
  const math::Point<3, float> p =
      math::transform(toClip, math::Point<3, float>(static_cast<float>(x), static_cast<float>(y), 0.0f));
  return {(p[0] + 1) * kWidth / 2, kHeight - (p[1] + 1) * kHeight / 2};
}

// Position (10.7, 3.2) reads column 10 of row 3. The position must lie inside the image: a point
// on the right edge comes out of PixelAt as kWidth, one past the last column.
std::array<uint8_t, 4> TileRendererFixture::ColourAt(const Tools::RgbaImage& image,
                                                     std::pair<float, float> pixel) const {
  const uint8_t* p = image.At(static_cast<uint32_t>(std::floor(pixel.first)),
                              static_cast<uint32_t>(std::floor(pixel.second)));
  return {p[0], p[1], p[2], p[3]};
}

void TileRendererFixture::LoadTexture(const std::shared_ptr<KxMapTexture>& texture) {
  ASSERT_TRUE(texture);
  // Stops at the first pump after which the texture reports itself loaded, and gives up after ten;
  // a texture that is already loaded is not pumped for.
  for (int pump = 0; pump < 10 && !texture->IsLoaded(); ++pump) m_loader->Pump();
  ASSERT_TRUE(texture->IsLoaded());
}

// There is no texture to ask here, so the number of pumps is fixed and nothing is asserted.
void TileRendererFixture::PumpTextures() {
  for (int pump = 0; pump < 5; ++pump) m_loader->Pump();
}

}  // namespace Test
}  // namespace Kx
