// Aerial imagery on the real device: quads built by the raster tile builder
// over JPEG tiles decoded by the texture loader, drawn by the raster tile
// renderer.
#include "RenderEngine/Renderers/KxMapRasterTileRenderer.h"

#include <gtest/gtest.h>

#include "RenderEngine/Builders/KxMapRasterTileBuilder.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Proxy/KxMapTextureLoader.h"
#include "RenderEngine/Renderers/KxMapShaderPack.h"
#include "support/ImageCompare.h"
#include "support/ImageFixtures.h"
#include "support/TileRendererFixture.h"

namespace {

using Kx::Test::GlCall;
using Kx::math::QuadCoord;
using Provider = KxMapRasterTileData::eProviderType;

// 16 x 16, rows top first: red north-west, green north-east, blue
// south-west, white south-east.
std::vector<uint8_t> QuadrantJpeg() {
  std::vector<uint8_t> rows;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const bool north = y < 8, west = x < 8;
      const uint8_t rgb[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
      // The index adds 2 for the south half and 1 for the east half, so x 12, y 3 gives 0 + 1,
      // green, and x 3, y 12 gives 2 + 0, blue.
      const uint8_t* c = rgb[(north ? 0 : 2) + (west ? 0 : 1)];
      rows.insert(rows.end(), c, c + 3);
    }
  }
  return Kx::Test::MakeJpeg(16, 16, 3, rows, 100);
}

class KxMapRasterTileRendererTest : public Kx::Test::TileRendererFixture {
 protected:
  // Only starts the load: the texture comes back not yet loaded, and a test that wants it drawn
  // passes it to LoadTexture first.
  std::shared_ptr<KxMapTexture> Image() {
    const std::vector<uint8_t> jpeg = QuadrantJpeg();
    return m_loader->AsyncLoad(jpeg.data(), uint32_t(jpeg.size()), 16, 0, Kx::Graphics::eColorFormat_RGB, false,
                               Kx::Graphics::eSamplerAddressMode_Clamp, false, eTileDataType_Aerial);
  }
  void Quad(const std::shared_ptr<KxMapTile>& tile, const std::shared_ptr<KxMapTexture>& texture,
            Provider provider = KxMapRasterTileData::eProviderType_AerialPhotos) {
    RasterQuad(tile, texture, provider);
  }
  void Render(const std::shared_ptr<KxMapRenderSet>& set,
              Provider provider = KxMapRasterTileData::eProviderType_AerialPhotos) {
    m_renderer.Render(m_device, m_shaderPack, set, *m_camera, provider);
  }

  // One renderer serves every frame of a test, so anything it remembered from an earlier pass
  // would show up in the next frame's draw count.
  KxMapRasterTileRenderer m_renderer;
};

TEST_F(KxMapRasterTileRendererTest, AQuadShowsItsImageNorthUp) {
  const auto tile = Tile(QuadCoord(1u << 16, 1u << 16, 17));
  const auto texture = Image();
  LoadTexture(texture);
  Quad(tile, texture);
  BeginFrame();
  Render(RenderSet({tile}));
  const auto image = Picture();
  // The spots lie inside the four quadrants, away from the colour borders where JPEG compression
  // mixes neighbours. The tile's y grows northward while the image rows run southward, so y 192
  // must show the image's upper rows; a flipped texture coordinate would swap red with blue and
  // green with white.
  const struct {
    double x, y;
    std::array<uint8_t, 3> rgb;
  } spots[] = {{64, 192, {255, 0, 0}}, {192, 192, {0, 255, 0}}, {64, 64, {0, 0, 255}}, {192, 64, {255, 255, 255}}};
  for (const auto& spot : spots) {
    const auto pixel = PixelOf(tile, spot.x, spot.y);
    // The tolerance of 6 per channel is there because JPEG is lossy even for flat colours.
    EXPECT_TRUE(Kx::Test::RectHasColour(image, uint32_t(pixel.first), uint32_t(pixel.second), 1, 1, spot.rgb, 6))
        << spot.x << ", " << spot.y;
  }
  EXPECT_EQ(m_recorder->CallTexts(GlCall::eDraw), (std::vector<std::string>{"DrawArray(2, 0, 6)"}));
}

// An image spanning two tiles is drawn once, from the first tile in key
// order; a second instruction draws nothing again; other providers' quads
// are not drawn.
TEST_F(KxMapRasterTileRendererTest, EachImageIsDrawnOnceAPass) {
  const auto west = Tile(QuadCoord(1u << 16, 1u << 16, 17));
  const auto east = Tile(QuadCoord((1u << 16) + 1, 1u << 16, 17));
  const auto texture = Image();
  LoadTexture(texture);
  Quad(west, texture);
  Quad(east, texture);
  // West gets two instructions below and east keeps its own, so drawing per tile and instruction
  // would give 2 + 1 = 3 draws instead of 1.
  auto set = RenderSet({west, east});
  (*set)[west->GetTileId().GetQuadCoord()].second = Instructions({west->GetOrigin(), east->GetOrigin()});
  BeginFrame();
  Render(set);
  EXPECT_EQ(m_recorder->Calls(GlCall::eDraw).size(), 1u);

  // No quad has been built for this provider yet, so the loaded texture alone must not lead to a
  // draw.
  BeginFrame();
  Render(set, KxMapRasterTileData::eProviderType_RasterRoad);
  EXPECT_TRUE(m_recorder->Calls(GlCall::eDraw).empty());
  // The texture was already drawn in the first pass above; the one draw expected here also shows
  // that the drawn-once rule starts afresh with each pass.
  Quad(east, texture, KxMapRasterTileData::eProviderType_RasterRoad);
  BeginFrame();
  Render(set, KxMapRasterTileData::eProviderType_RasterRoad);
  EXPECT_EQ(m_recorder->Calls(GlCall::eDraw).size(), 1u);
}

// A loading image is skipped and not counted as drawn; once loaded it shows.
TEST_F(KxMapRasterTileRendererTest, AnImageStillLoadingIsSkipped) {
  const auto first = Tile(QuadCoord(1u << 16, 1u << 16, 17));
  const auto second = Tile(QuadCoord((1u << 16) + 1, 1u << 16, 17));
  const auto texture = Image();
  // Were the texture loaded already, the empty draw list below would say nothing about skipping,
  // so the test stops here.
  ASSERT_FALSE(texture->IsLoaded());
  Quad(first, texture);
  Quad(second, texture);
  const auto set = RenderSet({first, second});
  BeginFrame();
  Render(set);
  EXPECT_TRUE(m_recorder->Calls(GlCall::eDraw).empty());
  LoadTexture(texture);
  BeginFrame();
  // The quads are not rebuilt after the load: the same set must now draw, which needs the loaded
  // state to be looked up at render time.
  Render(set);
  EXPECT_EQ(m_recorder->Calls(GlCall::eDraw).size(), 1u);
  BeginFrame();
  // The texture is loaded by now, so only the null set can account for the missing draw.
  Render(nullptr);
  EXPECT_TRUE(m_recorder->Calls(GlCall::eDraw).empty());
}

}  // namespace
