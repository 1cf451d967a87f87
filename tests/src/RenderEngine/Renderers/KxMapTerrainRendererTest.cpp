// Terrain on the real device: heightmap PNGs and JPEG imagery decoded by the
// texture loader, delivered to tiles by the raster tile builder and drawn by
// the terrain renderer with the engine's shaders.
#include "RenderEngine/Renderers/KxMapTerrainRenderer.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>

#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Proxy/KxMapTextureLoader.h"
#include "RenderEngine/Renderers/KxMapShaderPack.h"
#include "RenderEngine/Renderers/KxMapShdrAttributes.h"
#include "support/ImageFixtures.h"
#include "support/TileRendererFixture.h"

namespace {

using Kx::Test::GlCall;
using Kx::math::QuadCoord;
using Provider = KxMapRasterTileData::eProviderType;
const Provider kAerial = KxMapRasterTileData::eProviderType_AerialPhotos;

// The 16-bit sample of a height, as the terrain shaders read it back.
uint16_t Sample(double metres) { return uint16_t(std::lround((metres + 80.0) / 4492.0 * 65536.0)); }

// The index count of the strip over a G x G grid.
unsigned StripLength(unsigned g) { return (g - 1) * (2 * g + 1) + (g - 2); }

class KxMapTerrainRendererTest : public Kx::Test::TileRendererFixture {
 protected:
  void SetUp() override {
    TileRendererFixture::SetUp();
    if (HasFatalFailure()) return;
    m_renderer = std::make_unique<KxMapTerrainRenderer>(m_shaderPack, KxMapConfHandle<bool>());
    m_tile = Tile(QuadCoord(1u << 16, 1u << 16, 17));
  }

  // A width x width heightmap, its height rising by `slope` metres a column.
  // `keepSamples` as the loader does for terrain; without them the tile has
  // no heights on the CPU.
  std::shared_ptr<KxMapTexture> Heightmap(uint32_t width, double metres, double slope = 0.0,
                                          bool keepSamples = true) {
    Kx::Test::PngImageSpec spec;
    spec.width = spec.height = width;
    spec.colorType = PNG_COLOR_TYPE_GRAY;
    spec.bitDepth = 16;
    for (uint32_t y = 0; y < width; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        const uint16_t s = Sample(metres + slope * x);
        spec.rows.push_back(uint8_t(s >> 8));
        spec.rows.push_back(uint8_t(s & 0xff));
      }
    }
    const Kx::Test::Bytes png = Kx::Test::MakePng(spec);
    return m_loader->AsyncLoad(png.data(), uint32_t(png.size()), 0, 0, Kx::Graphics::eColorFormat_RGBA, false,
                               Kx::Graphics::eSamplerAddressMode_Clamp, false,
                               keepSamples ? eTileDataType_Terrain : eTileDataType_Aerial);
  }
  // 16 x 16, red in the west half, blue in the east.
  std::shared_ptr<KxMapTexture> Image() {
    std::vector<uint8_t> rows;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        const uint8_t c[3] = {uint8_t(x < 8 ? 255 : 0), 0, uint8_t(x < 8 ? 0 : 255)};
        rows.insert(rows.end(), c, c + 3);
      }
    }
    const auto jpeg = Kx::Test::MakeJpeg(16, 16, 3, rows, 100);
    return m_loader->AsyncLoad(jpeg.data(), uint32_t(jpeg.size()), 16, 0, Kx::Graphics::eColorFormat_RGB, false,
                               Kx::Graphics::eSamplerAddressMode_Clamp, false, eTileDataType_Aerial);
  }
  // The tile with a loaded heightmap (and a loaded image when asked).
  void Terrain(const std::shared_ptr<KxMapTile>& tile, const std::shared_ptr<KxMapTexture>& heightmap,
               bool image) {
    LoadTexture(heightmap);
    RasterQuad(tile, heightmap, KxMapRasterTileData::eProviderType_Heightmap);
    if (!image) return;
    const auto texture = Image();
    LoadTexture(texture);
    RasterQuad(tile, texture, kAerial);
  }
  void Render(const std::shared_ptr<KxMapRenderSet>& set) { m_renderer->Render(m_device, set, *m_camera, kAerial); }
  std::vector<std::string> Draws() const { return m_recorder->CallTexts(GlCall::eDraw); }
  static std::string Indexed(unsigned g) { return "DrawIndexed(3, 0, " + std::to_string(StripLength(g)) + ")"; }
  // Pixels of the picture near the colour.
  static size_t Count(const Kx::Tools::RgbaImage& image, std::array<int, 3> rgb) {
    size_t n = 0;
    for (uint32_t y = 0; y < image.height; ++y) {
      for (uint32_t x = 0; x < image.width; ++x) {
        const uint8_t* p = image.At(x, y);
        if (std::abs(p[0] - rgb[0]) + std::abs(p[1] - rgb[1]) + std::abs(p[2] - rgb[2]) < 30) ++n;
      }
    }
    return n;
  }

  std::unique_ptr<KxMapTerrainRenderer> m_renderer;
  std::shared_ptr<KxMapTile> m_tile;
};

// Flat at 0 m and seen from above, the image lies where the tile is: west
// red, east blue. Raised to 500 m the tile comes nearer the eye and covers
// more of the picture. The textured tile draws its grid and then its skirt.
TEST_F(KxMapTerrainRendererTest, TheImageIsDrapedOverTheHeights) {
  SetCamera(2.0f);
  Terrain(m_tile, Heightmap(32, 0.0), true);
  BeginFrame();
  Render(RenderSet({m_tile}));
  EXPECT_EQ(Draws(), (std::vector<std::string>{Indexed(32), "DrawIndexed(3, 0, 256)"}));
  const auto flat = Picture();
  const double size = m_tile->GetTileSize();
  const struct {
    double x;
    std::array<uint8_t, 3> rgb;
  } spots[] = {{0.25, {255, 0, 0}}, {0.75, {0, 0, 255}}};
  for (const auto& spot : spots) {
    const auto pixel = PixelOf(m_tile, size * spot.x, size / 2);
    EXPECT_TRUE(Kx::Test::RectHasColour(flat, uint32_t(pixel.first), uint32_t(pixel.second), 1, 1, spot.rgb, 40))
        << spot.x;
  }
  const size_t flatArea = Count(flat, {255, 0, 0}) + Count(flat, {0, 0, 255});

  const auto raised = Tile(QuadCoord(1u << 16, 1u << 16, 17));
  Terrain(raised, Heightmap(32, 500.0), true);
  BeginFrame();
  Render(RenderSet({raised}));
  const auto high = Picture();
  const size_t raisedArea = Count(high, {255, 0, 0}) + Count(high, {0, 0, 255});
  EXPECT_GT(flatArea, 200u);
  EXPECT_GT(raisedArea, flatArea * 2);
}

// A heightmap still loading hides the tile entirely, image or not; an
// empty or absent set binds nothing.
TEST_F(KxMapTerrainRendererTest, NothingDrawsWithoutALoadedHeightmap) {
  const auto image = Image();
  LoadTexture(image);
  RasterQuad(m_tile, image, kAerial);
  const auto heightmap = Heightmap(32, 0.0);
  ASSERT_FALSE(heightmap->IsLoaded());
  RasterQuad(m_tile, heightmap, KxMapRasterTileData::eProviderType_Heightmap);
  m_renderer->SetNoTextureFallbackMode(KxMapTerrainRenderer::eNoTextureFallback_Wireframe, KxMapColor(),
                                       KxMapColor());
  BeginFrame();
  Render(RenderSet({m_tile}));
  EXPECT_TRUE(Draws().empty());
  BeginFrame();
  Render(std::make_shared<KxMapRenderSet>());
  Render(nullptr);
  EXPECT_TRUE(m_recorder->Calls(GlCall::eBind | GlCall::eDraw).empty());
}

// Heightmap loaded, image missing: the wireframe mode draws the grid in the
// wire colour on the background colour, without a skirt; the other modes
// draw nothing and leave the stored colours alone.
TEST_F(KxMapTerrainRendererTest, TilesWithoutImageFallBackToTheWireframe) {
  SetCamera(1.0f);
  Terrain(m_tile, Heightmap(32, 0.0), false);
  const KxMapColor wire("#c8c8c8ff"), background("#64ff64ff");
  m_renderer->SetNoTextureFallbackMode(KxMapTerrainRenderer::eNoTextureFallback_Wireframe, wire, background);
  BeginFrame();
  Render(RenderSet({m_tile}));
  EXPECT_EQ(Draws(), std::vector<std::string>{Indexed(32)});
  const auto picture = Picture();
  EXPECT_GT(Count(picture, {200, 200, 200}), 20u) << "lines";
  EXPECT_GT(Count(picture, {100, 255, 100}), 200u) << "between the lines";

  for (const auto mode :
       {KxMapTerrainRenderer::eNoTextureFallback_ColorMap, KxMapTerrainRenderer::eNoTextureFallback_None}) {
    SCOPED_TRACE(mode);
    m_renderer->SetNoTextureFallbackMode(mode, KxMapColor(1, 2, 3, 4), KxMapColor(5, 6, 7, 8));
    EXPECT_EQ(m_renderer->WireColor().g, 200);
    EXPECT_EQ(m_renderer->BackgroundColor().r, 100);
    BeginFrame();
    Render(RenderSet({m_tile}));
    EXPECT_TRUE(Draws().empty());
  }
}

// A tile seen by two cameras goes into the fallback once, with both of its
// instructions, and the wireframe draws it for each.
TEST_F(KxMapTerrainRendererTest, ATileWithTwoInstructionsFallsBackOnceAndDrawsTwice) {
  Terrain(m_tile, Heightmap(32, 0.0), false);
  auto set = RenderSet({m_tile});
  (*set)[m_tile->GetTileId().GetQuadCoord()].second = Instructions({m_tile->GetOrigin(), m_tile->GetOrigin()});
  const KxMapRenderSet untextured = m_renderer->RenderNormal(m_device, *set, *m_camera, kAerial);
  ASSERT_EQ(untextured.size(), 1u);
  EXPECT_EQ(untextured.begin()->second.second->size(), 2u);
  m_renderer->SetNoTextureFallbackMode(KxMapTerrainRenderer::eNoTextureFallback_Wireframe, KxMapColor(),
                                       KxMapColor());
  BeginFrame();
  Render(set);
  EXPECT_EQ(Draws(), (std::vector<std::string>{Indexed(32), Indexed(32)}));
}

// Meshes are shared by grid size. Heightmaps are downloaded: sizes a mesh
// cannot index with 16 bits, or too small for a grid, ask for the nearest
// size it can, so every index stays inside the grid.
TEST_F(KxMapTerrainRendererTest, GridSizesAreClampedToWhatAMeshCanIndex) {
  std::vector<std::shared_ptr<KxMapTile>> tiles;
  const struct {
    uint32_t width;
    unsigned grid;
  } cases[] = {{32, 32}, {32, 32}, {16, 16}, {1, 2}, {257, 256}, {300, 256}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    const auto tile = Tile(QuadCoord((1u << 16) + uint32_t(tiles.size()), 1u << 16, 17));
    tiles.push_back(tile);
    Terrain(tile, Heightmap(c.width, 0.0), true);
    const auto mesh = m_renderer->GetMeshXYST(m_device, c.width);
    EXPECT_EQ(mesh->GridSize(), c.grid);
    const auto& indices = mesh->GetMeshIBO()->GetIndices();
    if (indices) {  // not yet drawn
      EXPECT_EQ(indices->size(), StripLength(c.grid));
      EXPECT_LT(*std::max_element(indices->begin(), indices->end()), c.grid * c.grid);
    }
    BeginFrame();
    Render(RenderSet({tile}));
    const auto draws = Draws();
    ASSERT_FALSE(draws.empty());
    EXPECT_EQ(draws.front(), Indexed(c.grid));
  }
  EXPECT_EQ(m_renderer->MeshCountXYST(), 4u) << "32, 16, 2 and 256";
  for (const auto& [width, grid] : {std::pair<uint32_t, unsigned>{1, 2}, {254, 254}, {300, 254}}) {
    const auto mesh = m_renderer->GetMeshXYZ(m_device, width);
    EXPECT_EQ(mesh->GridSize(), grid);
    const auto& indices = *mesh->GetMeshIBO()->GetIndices();
    EXPECT_LT(*std::max_element(indices.begin(), indices.end()), (grid + 2) * (grid + 2));
  }
}

// A terrain program of the precalculated kind, loaded with the plain
// position program so that its draws reach the device.
class PrecalculatedProgram : public KxMapShdrTerrain {
 public:
  using KxMapShdrTerrain::KxMapShdrTerrain;
  void Init() override {
    SetShaderNames("shader_U003.vert", KxMapShdrAttributes::FragmentName("shader_U003", false, false));
    const Kx::Graphics::InputComponent components[] = {KxMapShdrAttributes::Position(3, 0)};
    SetInputComponents(components, 1);
    KxMapShdrBase::Init();
  }
};

// Precalculated heights: the tile draws from its elevation buffer once its
// heightmap samples and its image are there; no fallback, no skirt.
TEST_F(KxMapTerrainRendererTest, PrecalculatedTilesDrawFromTheirElevationBuffer) {
  m_shaderPack->m_terrain =
      std::make_shared<PrecalculatedProgram>(m_proxy, m_device, KxMapShdrTerrain::eProgram_Precalculated);
  m_renderer->SetNoTextureFallbackMode(KxMapTerrainRenderer::eNoTextureFallback_Wireframe, KxMapColor(),
                                       KxMapColor());
  Terrain(m_tile, Heightmap(32, 0.0, 2.0), false);
  BeginFrame();
  Render(RenderSet({m_tile}));
  EXPECT_TRUE(Draws().empty()) << "no image";

  const auto image = Image();
  LoadTexture(image);
  RasterQuad(m_tile, image, kAerial);
  const auto noSamples = Tile(QuadCoord((1u << 16) + 1, 1u << 16, 17));
  RasterQuad(noSamples, image, kAerial);
  const auto heightmap = Heightmap(32, 0.0, 2.0, false);
  LoadTexture(heightmap);
  RasterQuad(noSamples, heightmap, KxMapRasterTileData::eProviderType_Heightmap);
  // A flat heightmap has heights too, though its lowest and highest are equal.
  const auto flat = Tile(QuadCoord((1u << 16) + 2, 1u << 16, 17));
  Terrain(flat, Heightmap(16, 0.0), false);
  RasterQuad(flat, image, kAerial);
  BeginFrame();
  Render(RenderSet({m_tile, noSamples, flat}));
  EXPECT_EQ(Draws(), (std::vector<std::string>{Indexed(34), Indexed(18)})) << "the tiles with heights on the CPU";
  const auto& elevation = m_tile->GetElevationVBO(m_device, nullptr);
  ASSERT_TRUE(elevation);
  EXPECT_EQ(elevation->Count(), 34u * 34u);
  const auto binds = m_recorder->Calls(GlCall::eBind);
  EXPECT_TRUE(std::any_of(binds.begin(), binds.end(),
                          [&](const GlCall& c) { return c.object == elevation->GetGpuBuffer().get(); }));
  EXPECT_EQ(m_renderer->MeshCountXYST(), 0u);
}

}  // namespace
