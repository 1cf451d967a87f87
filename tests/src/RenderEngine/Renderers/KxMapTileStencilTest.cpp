// Tile stencilling on the real device, in every walk that keeps coarser
// tiles off finer ones: plain and patterned road strips, traffic bands and
// routes. One fine tile (level 17) and one coarser tile (level 16) over the
// same corner, as while a level loads.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "RenderEngine/Builders/KxMapRouteEdgeBuilder.h"
#include "RenderEngine/Config/KxMapArrowParams.h"
#include "RenderEngine/Overlays/KxMapBlendAnimation.h"
#include "RenderEngine/Overlays/KxMapPulseAnimation.h"
#include "RenderEngine/Overlays/KxMapRoute.h"
#include "RenderEngine/Overlays/KxMapTextureAnimation.h"
#include "RenderEngine/Renderers/KxMapEdgeRenderer.h"
#include "RenderEngine/Renderers/KxMapShaderPack.h"
#include "RenderEngine/Renderers/KxMapSingleTileRenderer.h"
#include "support/ImageCompare.h"
#include "support/TileRendererFixture.h"

namespace {

using Kx::math::QuadCoord;

// Plain and patterned put their strip in draw group edge5, the group Render asks for, and differ
// in the textured flag and the pattern's size and stretch. Banded has traffic settings and no
// color1 or width1, so its strip comes from the traffic walk.
const char* const kStyles = R"({
  "edge": {
    "plain": {"draw_group1": "edge5", "color1": "#ff0000ff", "width1": 6.0, "texture1": "RoadTexture.png"},
    "patterned": {"textured": true, "draw_group1": "edge5", "color1": "#ff0000ff", "width1": 6.0,
                  "texture1": "RoadTexture.png", "texture_width": 32, "texture_height": 32,
                  "texture_stretchfactor": 1.0},
    "banded": {"draw_group1": "edge5", "traffic_width": 6.0, "traffic_shift": 1.0,
               "traffic_texture": "TrafficTexture.png", "enable_animation": false}
  },
  "route": {"default": {"width1": 6.0, "width2": 8.0}}
})";

// The background colour of the picture. A pixel further from it than the tolerance counts as
// painted, so one check serves all four kinds whatever colour their strips have.
const std::array<uint8_t, 3> kGroundRgb = {235, 230, 220};
const std::string kRoute = "r";

enum class Strips { ePlain, ePatterned, eTraffic, eRoute };

// A test builds the strips on its tiles first, then draws the set through Frame. Build and Render
// switch on the same kind, so both must be given the same one.
class KxMapTileStencilTest : public Kx::Test::TileRendererFixture {
 protected:
  void SetUp() override {
    TileRendererFixture::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so without this check the
    // lines below would use a device and shader pack that may not exist.
    if (HasFatalFailure()) return;
    MergeStyles(kStyles);
    SetCamera(2.0f);
    m_renderer = std::make_shared<KxMapEdgeRenderer>(
        std::make_shared<KxMapSingleTileRenderer>(m_device, m_shaderPack->m_plain.m_U003));
    m_pulser = std::make_unique<KxMapPulseAnimation>(m_tiles.conf);
    m_animator = std::make_unique<KxMapTextureAnimation>(m_tiles.conf);
    m_blend = std::make_unique<KxMapBlendAnimation>(m_tiles.conf);
  }

  // The kind's strip eastward along y on the tile, from x = 0 to length.
  void Build(Strips kind, const std::shared_ptr<KxMapTile>& tile, double y, double length) {
    if (kind == Strips::eRoute) {
      auto edges = std::make_shared<KxMapRouteEdges>();
      edges->emplace_back("route.default");
      // Five evenly spaced points: a length of 256 gives x = 0, 64, 128, 192 and 256, with 0 to 4
      // as the last value of each.
      for (int i = 0; i <= 4; ++i) edges->back().points->emplace_back(length * i / 4, y, 0.0, float(i));
      std::weak_ptr<Kx::Graphics::RenderInterface> device = m_device;
      ASSERT_TRUE(KxMapRouteEdgeBuilder(device, tile, m_tiles.styles, kRoute, edges, 45.0).Deliver());
      // The tiles of a kind share one route. The first build creates it with that tile's edges; a
      // later build only delivers its own edges to its tile, under the same name.
      if (m_order.empty()) {
        m_order.emplace_back(kRoute, std::make_shared<KxMapRoute>(
                                         m_device, m_tiles.styles, kRoute,
                                         KxMapArrowParams(m_tiles.conf, "route_arrows.default"), edges,
                                         std::make_shared<std::vector<KxMapRoute::Segment>>(1),
                                         std::make_shared<std::vector<uint32_t>>(1, 0),
                                         Kx::math::Point3<double>(), Kx::math::Point3<double>()));
      }
      return;
    }
    const char* style = kind == Strips::ePlain ? "plain" : kind == Strips::ePatterned ? "patterned" : "banded";
    BuildEdges(tile, {Street(style, {{0, y}, {length, y}}, {TrafficSegment("jam", 0, 1, "")})});
    // The name must match the segment given to the street above, since the traffic state is looked
    // up by its CRC. The other kinds carry the segment too but get no state.
    if (kind == Strips::eTraffic) SetTraffic(tile, {{KxMapCRC("jam"), "traffic.CONGESTED"}});
  }

  void Render(Strips kind, const std::shared_ptr<KxMapRenderSet>& set, bool stencil) {
    switch (kind) {
      case Strips::ePlain:
      case Strips::ePatterned:
        m_renderer->Render(stencil, m_shaderPack, set, *m_camera, {KxMapCRC("edge5")}, m_loader, m_tiles.styles,
                           false, true);
        break;
      case Strips::eTraffic:
        m_renderer->RenderTraffic(stencil, m_shaderPack, set, *m_camera, m_loader, m_tiles.styles, *m_pulser,
                                  *m_animator, false, true, 1.0f);
        break;
      case Strips::eRoute:
        // Outline and edge are both requested, so the stencil has to hold across more than one
        // draw group.
        m_renderer->RenderRoutes(stencil, m_shaderPack, set, *m_camera,
                                 {KxMapCRC("route_outline"), KxMapCRC("route_edge")}, m_order, m_loader,
                                 m_tiles.styles, false, true, KxMapEdgeRenderer::eRouteRenderMode_All, *m_blend,
                                 Kx::math::DM5Position(0.0, 0.0, 0.0), 2);
        break;
    }
  }

  // Draws once to ask for the textures, loads them, then draws the frame.
  Kx::Tools::RgbaImage Frame(Strips kind, const std::shared_ptr<KxMapRenderSet>& set, bool stencil) {
    BeginFrame();
    Render(kind, set, stencil);
    PumpTextures();
    // The picture must come from this second pass, because the first one ran before its textures
    // were loaded.
    BeginFrame();
    Render(kind, set, stencil);
    return Picture();
  }

  std::shared_ptr<KxMapEdgeRenderer> m_renderer;
  std::unique_ptr<KxMapPulseAnimation> m_pulser;
  std::unique_ptr<KxMapTextureAnimation> m_animator;
  std::unique_ptr<KxMapBlendAnimation> m_blend;
  // Holds at most one entry, keyed by the same name the route edges were built with.
  std::deque<std::pair<KxMapCRC, std::shared_ptr<KxMapRoute>>> m_order;
};

// The fine tile's strip along y = 64, the coarser tile's along y = 192 over
// both tiles: with stencil on, the coarser strip stays out of the fine
// tile's square from its first draw, and shows beside it; without stencil
// it crosses the square.
TEST_F(KxMapTileStencilTest, ACoarserTileNeverDrawsOverTheFinerOne) {
  const std::pair<Strips, const char*> kinds[] = {
      {Strips::ePlain, "plain"}, {Strips::ePatterned, "patterned"}, {Strips::eTraffic, "traffic"},
      {Strips::eRoute, "route"}};
  for (const auto& [kind, name] : kinds) {
    SCOPED_TRACE(name);
    // Build creates a route only while this is empty, so an entry left over would keep edges of
    // earlier tiles.
    m_order.clear();
    // Halving 1 << 16 gives 1 << 15 one level up, so the fine tile is the coarser tile's child at
    // their common origin. It spans 256 units of the coarser tile's 512, and one pair of
    // coordinates means the same place on both.
    const auto fine = Tile(QuadCoord(1u << 16, 1u << 16, 17));
    const auto coarse = Tile(QuadCoord(1u << 15, 1u << 15, 16));
    ASSERT_EQ(fine->GetOrigin(), coarse->GetOrigin());
    // Both strips cross the fine square, 128 units apart, so a sample on one does not touch the
    // other.
    Build(kind, fine, 64, 256);
    Build(kind, coarse, 192, 512);
    const auto set = RenderSet({fine, coarse});
    const auto painted = [this, &fine](const Kx::Tools::RgbaImage& image, double x, double y) {
      const auto pixel = PixelOf(fine, x, y);
      return !Kx::Test::RectHasColour(image, uint32_t(pixel.first), uint32_t(pixel.second), 1, 1, kGroundRgb, 4);
    };

    const auto stencilled = Frame(kind, set, true);
    EXPECT_TRUE(painted(stencilled, 128, 64)) << "the fine tile's own strip";
    EXPECT_FALSE(painted(stencilled, 128, 192)) << "the coarser strip inside the fine square";
    // x = 384 lies past the fine tile's edge at 256, so this shows that the coarser strip was
    // drawn at all and not dropped whole.
    EXPECT_TRUE(painted(stencilled, 384, 192)) << "the coarser strip beside it";

    // The control for the masked case: the same point is painted once stencil is off, so its
    // absence above comes from the stencil and not from a strip that never reached it.
    const auto unmasked = Frame(kind, set, false);
    EXPECT_TRUE(painted(unmasked, 128, 192));
    EXPECT_TRUE(painted(unmasked, 384, 192));
  }
}

}  // namespace
