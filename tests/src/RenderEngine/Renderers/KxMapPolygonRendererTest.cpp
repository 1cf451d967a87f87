// Areas on the real device: triangles built by the polygon builder from
// hand-made polygons, drawn by the polygon renderer with the repository's
// textures.
#include "RenderEngine/Renderers/KxMapPolygonRenderer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "RenderEngine/Builders/KxMapPolygonBuilder.h"
#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Renderers/KxMapShaderPack.h"
#include "support/ImageCompare.h"
#include "support/TileRendererFixture.h"

namespace {

using Kx::Test::GlCall;
using Kx::math::QuadCoord;
using Polygon = KxMapBaseVectorDataImpl::Polygon;

const char* const kStyles = R"({"polygon": {
  "park": {"color": "#3c8c28ff"},
  "hatched": {"color": "#ff0000ff", "textured": true, "texture1": "PolygonTexture.png", "texture_width": 64,
              "texture_height": 64, "texture_stretchfactor": 1.0}
}})";

const std::array<uint8_t, 3> kGroundRgb = {235, 230, 220};

class KxMapPolygonRendererTest : public Kx::Test::TileRendererFixture {
 protected:
  void SetUp() override {
    TileRendererFixture::SetUp();
    if (HasFatalFailure()) return;
    MergeStyles(kStyles);
    m_tile = Tile(QuadCoord(1u << 16, 1u << 16, 17));
  }

  // A square of the style over [x, x + side] x [y, y + side] of the tile.
  static Polygon Square(const std::string& style, double x, double y, double side) {
    Polygon polygon("", "polygon." + style);
    polygon.contours.push_back({{x, y, 0}, {x + side, y, 0}, {x + side, y + side, 0}, {x, y + side, 0}});
    return polygon;
  }
  void Build(const std::vector<Polygon>& polygons) {
    std::weak_ptr<Kx::Graphics::RenderInterface> device = m_device;
    KxMapPolygonBuilder builder(device, m_tile, m_tiles.conf,
                                std::make_shared<KxMapPolygonBuilder::Polygons>(polygons.begin(), polygons.end()),
                                m_tiles.styles);
    ASSERT_TRUE(builder.Deliver());
  }
  void Render(const std::shared_ptr<KxMapRenderSet>& set) {
    m_renderer.Render(m_shaderPack, set, *m_camera, m_loader, m_tiles.styles);
  }

  KxMapPolygonRenderer m_renderer;
  std::shared_ptr<KxMapTile> m_tile;
};

TEST_F(KxMapPolygonRendererTest, APlainAreaShowsItsStyleColour) {
  Build({Square("park", 32, 32, 192)});
  BeginFrame();
  Render(RenderSet({m_tile}));
  const auto image = Picture();
  EXPECT_EQ(ColourAt(image, PixelOf(m_tile, 128, 128)), (std::array<uint8_t, 4>{60, 140, 40, 255}));
  EXPECT_EQ(ColourAt(image, PixelOf(m_tile, 16, 128))[0], kGroundRgb[0]) << "outside the square";
  // The plain program stays bound.
  const auto binds = m_recorder->CallTexts(GlCall::eBind);
  ASSERT_FALSE(binds.empty());
}

// A patterned area is absent while its texture loads (never drawn with
// another texture), then textured: the style colour times the pattern.
TEST_F(KxMapPolygonRendererTest, APatternedAreaShowsOnceItsTextureHasLoaded) {
  Build({Square("hatched", 32, 32, 192)});
  const auto set = RenderSet({m_tile});
  BeginFrame();
  Render(set);
  EXPECT_TRUE(m_recorder->Calls(GlCall::eDraw).empty());
  EXPECT_TRUE(Kx::Test::RectHasColour(Picture(), 0, 0, kWidth, kHeight, kGroundRgb, 0));

  LoadTexture(m_renderer.GetTexture("PolygonTexture.png", m_loader));
  BeginFrame();
  Render(set);
  const auto image = Picture();
  const auto inside = ColourAt(image, PixelOf(m_tile, 128, 128));
  EXPECT_GT(inside[0], 150);
  EXPECT_LT(inside[1], 8);
  EXPECT_LT(inside[2], 8);
}

// One draw per range per instruction: a tile seen by two cameras draws
// each area twice.
TEST_F(KxMapPolygonRendererTest, EachInstructionDrawsEveryAreaAgain) {
  Build({Square("park", 0, 0, 100), Square("park", 150, 150, 100)});
  auto set = std::make_shared<KxMapRenderSet>();
  const auto origin = m_tile->GetOrigin();
  (*set)[m_tile->GetTileId().GetQuadCoord()] = {
      m_tile, Instructions({origin, Kx::math::Point3<double>(origin[0] - 300, origin[1], 0)})};
  BeginFrame();
  Render(set);
  const size_t ranges = m_tile->GetPlainPolygonRenderData()->GetSegments().front().second.size();
  EXPECT_EQ(m_recorder->Calls(GlCall::eDraw).size(), 2 * ranges);
  // The second placement draws the tile again 300 units to the west.
  EXPECT_EQ(ColourAt(Picture(), PixelAt(Kx::math::Point3<double>(origin[0] - 300, origin[1], 0), 50, 50)),
            (std::array<uint8_t, 4>{60, 140, 40, 255}));
}

TEST_F(KxMapPolygonRendererTest, NothingIsDrawnWithoutARenderSetOrAPlainProgram) {
  Build({Square("park", 32, 32, 192)});
  BeginFrame();
  Render(nullptr);
  m_renderer.RenderPolygon(std::shared_ptr<KxMapShdrU003<false, false>>(), m_shaderPack->m_plain.m_U203Float,
                           RenderSet({m_tile}), *m_camera, m_loader, m_tiles.styles);
  EXPECT_TRUE(m_recorder->Calls(GlCall::eDraw | GlCall::eBind).empty());
}

TEST(KxMapPolygonRendererLevels, TheStyleLevelIsTheZoomClampedAndTruncated) {
  const struct {
    float zoom;
    unsigned level;
  } cases[] = {{-1.0f, 0}, {0.0f, 0}, {7.9f, 7}, {16.0f, 16}, {17.5f, 16}, {std::nanf(""), 0}};
  for (const auto& c : cases) EXPECT_EQ(KxMapPolygonRenderer::StyleLevel(c.zoom), c.level) << c.zoom;
}

}  // namespace
