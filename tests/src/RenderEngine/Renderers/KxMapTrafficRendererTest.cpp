// Traffic bands on the real device: bands built by the offset edge builder
// from hand-made edges with traffic spans, indexed by their tile, drawn by
// the edge renderer's traffic passes with the repository's textures.
#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Overlays/KxMapPulseAnimation.h"
#include "RenderEngine/Overlays/KxMapTextureAnimation.h"
#include "RenderEngine/Proxy/KxMapTileId.h"
#include "RenderEngine/Renderers/KxMapEdgeRenderer.h"
#include "RenderEngine/Renderers/KxMapEdgeRendererFunctions.h"
#include "RenderEngine/Renderers/KxMapRenderInterpolate.h"
#include "RenderEngine/Renderers/KxMapShaderPack.h"
#include "RenderEngine/Renderers/KxMapSingleTileRenderer.h"
#include "support/ImageCompare.h"
#include "support/TileRendererFixture.h"

namespace {

using Kx::Test::GlCall;
using Kx::math::QuadCoord;

// Bands 2 · 48 units wide, shifted 128 units off the road's centre at zoom 3.
const char* const kStyles = R"({"edge": {
  "road": {"draw_group1": "edge5", "traffic_enabled": true, "traffic_width": 6.0, "traffic_shift": 16.0,
           "traffic_texture": "TrafficTexture.png", "enable_animation": false},
  "animated": {"draw_group1": "edge5", "traffic_enabled": true, "traffic_width": 6.0, "traffic_shift": 16.0,
               "traffic_texture": "TrafficTexture.png", "enable_animation": true, "animation_textured": true,
               "animation_traffic_width": 2.0, "animation_texture_width": 32, "animation_texture_height": 32,
               "animation_texture_stretchfactor": 1.0},
  "separate": {"draw_group1": "edge5", "traffic_width": 8.0, "traffic_shift": 1.0,
               "traffic_texture": "TrafficTexture.png", "traffic_connected": false},
  "connected": {"draw_group1": "edge5", "traffic_width": 8.0, "traffic_shift": 1.0,
                "traffic_texture": "TrafficTexture.png", "traffic_connected": true}
}})";

const KxMapCRC kJam("jam");
const std::array<uint8_t, 3> kGroundRgb = {235, 230, 220};

class KxMapTrafficRendererTest : public Kx::Test::TileRendererFixture {
 protected:
  void SetUp() override {
    TileRendererFixture::SetUp();
    if (HasFatalFailure()) return;
    MergeStyles(kStyles);
    m_renderer = std::make_shared<KxMapEdgeRenderer>(
        std::make_shared<KxMapSingleTileRenderer>(m_device, m_shaderPack->m_plain.m_U003));
    m_pulser = std::make_unique<KxMapPulseAnimation>(m_tiles.conf);
    m_animator = std::make_unique<KxMapTextureAnimation>(m_tiles.conf);
  }

  // An eastward road through the tile's middle, its whole length in one
  // span of the level.
  std::shared_ptr<KxMapRenderSet> Road(const std::string& style, const std::string& level, bool scrolling = false,
                                       const QuadCoord& qc = QuadCoord(1u << 16, 1u << 16, 17)) {
    m_tile = Tile(qc);
    BuildEdges(m_tile, {Street(style, {{0, 128}, {64, 128}, {128, 128}, {192, 128}, {256, 128}},
                               {TrafficSegment(kJam, 0, 5, "")})},
               scrolling);
    SetTraffic(m_tile, {{kJam, "traffic." + level}});
    return RenderSet({m_tile});
  }

  void Render(const std::shared_ptr<KxMapRenderSet>& set, float fade) {
    m_renderer->RenderTraffic(false, m_shaderPack, set, *m_camera, m_loader, m_tiles.styles, *m_pulser, *m_animator,
                              false, true, fade);
  }
  // Draws once to ask for the textures, loads them, then draws the frame.
  Kx::Tools::RgbaImage Frame(const std::shared_ptr<KxMapRenderSet>& set, float fade) {
    BeginFrame();
    Render(set, fade);
    PumpTextures();
    BeginFrame();
    Render(set, fade);
    return Picture();
  }

  // The painted rows of the column through x at the band's side (y grows
  // down the picture), from the first painted row to the last.
  static std::pair<int, int> PaintedRows(const Kx::Tools::RgbaImage& image, int x) {
    int first = -1, last = -1;
    for (int row = 0; row < int(image.height); ++row) {
      if (Kx::Test::RectHasColour(image, x, row, 1, 1, std::array<uint8_t, 3>{235, 230, 220}, 4)) continue;
      if (first < 0) first = row;
      last = row;
    }
    return {first, last};
  }

  std::shared_ptr<KxMapEdgeRenderer> m_renderer;
  std::unique_ptr<KxMapPulseAnimation> m_pulser;
  std::unique_ptr<KxMapTextureAnimation> m_animator;
  std::shared_ptr<KxMapTile> m_tile;
};

// Fade 0.5 of "#ff0000c8" draws alpha 100: the band blends red into the
// ground by 100/255, beside the road's centre by the shift.
TEST_F(KxMapTrafficRendererTest, AFadedBandBlendsItsLevelColourBesideTheRoad) {
  const auto set = Road("road", "CONGESTED");
  const auto image = Frame(set, 0.5f);
  EXPECT_EQ(m_recorder->Calls(GlCall::eDraw).size(), 1u);

  const KxMapRenderInterpolate zoom(m_camera->GetZoom());
  const double shift = zoom.Interpolate(16.0, 16.0), width = zoom.Interpolate(6.0, 6.0);
  const auto centre = PixelOf(m_tile, 128, 128);
  const auto north = PixelOf(m_tile, 128, 128 + shift), south = PixelOf(m_tile, 128, 128 - shift);
  const auto rows = PaintedRows(image, int(centre.first));
  ASSERT_GE(rows.first, 0) << "no band";
  const float bandMiddle = (rows.first + rows.second + 1) / 2.0f;
  // The band is centred on one side at the shift, not on the road.
  EXPECT_NEAR(std::min(std::fabs(bandMiddle - north.second), std::fabs(bandMiddle - south.second)), 0.0f, 1.0f);
  EXPECT_GT(std::fabs(bandMiddle - centre.second), 2.0f);
  const float widthPixels = PixelOf(m_tile, 128, 128 - width).second - PixelOf(m_tile, 128, 128 + width).second;
  EXPECT_NEAR(rows.second - rows.first + 1, widthPixels, 1.0f);
  // Red at alpha 100 over the ground: 255·100/255 + 235·155/255, and so on.
  EXPECT_TRUE(Kx::Test::RectHasColour(image, uint32_t(centre.first), uint32_t(bandMiddle), 1, 1,
                                      std::array<uint8_t, 3>{243, 140, 134}, 2));
}

// An animated road pulses: width times the pulse value, in the pulse colour
// (its level colour at the first query, value 0.8).
TEST_F(KxMapTrafficRendererTest, AnAnimatedRoadDrawsThePulsedWidth) {
  const auto set = Road("animated", "CONGESTED");
  const auto pulse = m_pulser->PulseValue("traffic.CONGESTED");
  ASSERT_DOUBLE_EQ(pulse.first, 0.8);
  const auto image = Frame(set, 1.0f);
  const double width = KxMapRenderInterpolate(m_camera->GetZoom()).Interpolate(6.0, 6.0) * pulse.first;
  const float widthPixels = PixelOf(m_tile, 128, 128 - width).second - PixelOf(m_tile, 128, 128 + width).second;
  const auto rows = PaintedRows(image, int(PixelOf(m_tile, 128, 128).first));
  ASSERT_GE(rows.first, 0);
  EXPECT_NEAR(rows.second - rows.first + 1, widthPixels, 1.0f);
  // No patterned bands were built: no scrolling pass.
  EXPECT_EQ(m_recorder->Calls(GlCall::eDraw).size(), 1u);
}

// The scrolling pass lays "traffic_red.png" over the animated band, its
// pattern scaled to the tile's zoom: animated width 2 · 8 = 16 over
// 2^(3 + 2) at tile zoom 3 gives a divisor of 0.5.
TEST_F(KxMapTrafficRendererTest, TheScrollingPassScalesItsPatternToTheTileZoom) {
  const uint32_t level = uint32_t(KxMapTileId::GetMaxZoom(256)) - 3;
  const auto set = Road("animated", "CONGESTED", true, QuadCoord(1u << (level - 1), 1u << (level - 1), level));
  ASSERT_EQ(m_tile->GetTileId().GetZoom(), std::optional<uint32_t>(3u));
  Frame(set, 1.0f);
  const auto red = m_renderer->Functions()->GetTexture("traffic_red.png", m_loader);
  ASSERT_TRUE(red && red->IsLoaded());
  EXPECT_EQ(m_recorder->Calls(GlCall::eDraw).size(), 2u) << "the band, then its scrolling overlay";
  // The bound program is the scrolling pass's.
  GLint program = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  ASSERT_NE(program, 0);
  GLfloat divisor = 0, offset = -1;
  glGetUniformfv(GLuint(program), glGetUniformLocation(GLuint(program), "texture_x_divisor"), &divisor);
  glGetUniformfv(GLuint(program), glGetUniformLocation(GLuint(program), "texture_x_offset"), &offset);
  EXPECT_FLOAT_EQ(divisor, 0.5f);
  EXPECT_FLOAT_EQ(offset, m_animator->AnimationValue("traffic.CONGESTED"));
}

// Connected bands cover the ground that separate bands of the same spans
// cover, away from the separate bands' caps: across a turn sharper than
// the break angle, beside a neighbour sharing a boundary point, under a
// second span over the same points, and over a point that is not finite
// (which the road's strip leaves out). Seen at zoom 1, around the tile's
// corner: span "a" congested (red), "b" free-flowing (green, drawn later).
TEST_F(KxMapTrafficRendererTest, ConnectedBandsCoverWhatSeparateBandsCover) {
  SetCamera(1.0f);
  using Points = std::vector<std::array<double, 2>>;
  // Points 50 units apart along y = 0 from x = -175; mid-piece i lies
  // between points i and i + 1.
  Points line;
  for (int i = 0; i < 8; ++i) line.push_back({-175.0 + 50 * i, 0.0});
  Points gap = line;
  gap[3][0] = std::nan("");
  struct Sample {
    double x, y;
    bool painted;
  };
  // The middle of each piece of the line, painted between points from and to.
  const auto midPieces = [](int from, int to) {
    std::vector<Sample> samples;
    for (int i = 0; i < 7; ++i) samples.push_back({-150.0 + 50 * i, 0.0, from <= i && i < to});
    return samples;
  };
  struct Case {
    const char* name;
    Points points;
    KxMapBaseEdgeBuilder::TrafficSegments spans;
    std::vector<Sample> samples;
  };
  const Case cases[] = {
      {"across a right-angled turn",
       {{-180, -60}, {-90, -60}, {0, -60}, {0, 30}, {0, 120}},
       {TrafficSegment("a", 0, 4, "")},
       {{-135, -60, true}, {-45, -60, true}, {0, -15, true}, {0, 75, true}}},
      {"neighbours sharing point 5", line, {TrafficSegment("a", 2, 3, ""), TrafficSegment("b", 5, 2, "")},
       midPieces(2, 7)},
      {"two spans over the same points", line, {TrafficSegment("a", 2, 3, ""), TrafficSegment("b", 2, 3, "")},
       midPieces(2, 5)},
      {"a point that is not finite", gap, {TrafficSegment("a", 0, 7, "")}, midPieces(0, 7)},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<std::string, Kx::Tools::RgbaImage> images;
    for (const char* style : {"separate", "connected"}) {
      m_tile = Tile(QuadCoord(1u << 16, 1u << 16, 17));
      BuildEdges(m_tile, {Street(style, c.points, c.spans)});
      SetTraffic(m_tile, {{KxMapCRC("a"), "traffic.CONGESTED"}, {KxMapCRC("b"), "traffic.FREE_FLOW"}});
      images.emplace(style, Frame(RenderSet({m_tile}), 1.0f));
    }
    for (const Sample& sample : c.samples) {
      SCOPED_TRACE(testing::Message() << "at (" << sample.x << ", " << sample.y << ")");
      const auto pixel = PixelOf(m_tile, sample.x, sample.y);
      const uint32_t x = uint32_t(pixel.first), y = uint32_t(pixel.second);
      const auto separate = ColourAt(images.at("separate"), pixel);
      ASSERT_EQ(!Kx::Test::RectHasColour(images.at("separate"), x, y, 1, 1, kGroundRgb, 4), sample.painted);
      EXPECT_TRUE(Kx::Test::RectHasColour(images.at("connected"), x, y, 1, 1,
                                          std::array<uint8_t, 3>{separate[0], separate[1], separate[2]}, 2))
          << "connected " << testing::PrintToString(ColourAt(images.at("connected"), pixel)) << ", separate "
          << testing::PrintToString(separate);
    }
  }
}

TEST_F(KxMapTrafficRendererTest, TransparentLevelsAndAZeroFadeDrawNothing) {
  Frame(Road("road", "UNKNOWN_LEVEL"), 1.0f);
  EXPECT_TRUE(m_recorder->Calls(GlCall::eDraw).empty());
  const auto image = Frame(Road("road", "FREE_FLOW"), 0.0f);
  EXPECT_TRUE(m_recorder->Calls(GlCall::eDraw).empty());
  EXPECT_TRUE(Kx::Test::RectHasColour(image, 0, 0, kWidth, kHeight, std::array<uint8_t, 3>{235, 230, 220}, 0));
}

}  // namespace
