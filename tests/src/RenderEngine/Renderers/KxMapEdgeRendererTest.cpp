// Roads on the real device: strips built by the offset edge builder from
// hand-made edges, drawn by the edge renderer with the repository's
// textures, read back and measured with the camera's own matrices.
#include "RenderEngine/Renderers/KxMapEdgeRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>

#include "RenderEngine/Config/KxMapEdgeParams.h"
#include "RenderEngine/Config/KxMapStyleParamsFactory.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Renderers/KxMapEdgeRendererFunctions.h"
#include "RenderEngine/Renderers/KxMapRenderInterpolate.h"
#include "RenderEngine/Renderers/KxMapShaderPack.h"
#include "RenderEngine/Renderers/KxMapSingleTileRenderer.h"
#include "support/ImageCompare.h"
#include "support/TileRendererFixture.h"

namespace {

using Kx::Test::GlCall;
using Kx::math::QuadCoord;

// Body red over a blue outline; per-level lists for the zoom blend; a green
// cross street in a later group.
const char* const kStyles = R"({"edge": {
  "street": {"outlined": true, "draw_group1": "edge5", "color1": "#ff0000ff", "width1": 12.0,
             "texture1": "RoadTexture.png", "draw_group2": "edge4", "color2": "#0000ffff", "width2": 20.0,
             "texture2": "RoadTexture.png"},
  "levels": {"outlined": false, "draw_group1": "edge5", "texture1": "RoadTexture.png",
             "color1": ["#000000ff", "#000000ff", "#000000ff", "#ff0000ff", "#00ff00ff", "#0000ffff"],
             "width1": [4.0, 4.0, 4.0, 8.0, 7.0, 4.0]},
  "cross": {"outlined": false, "draw_group1": "edge6", "color1": "#00ff00ff", "width1": 12.0,
            "texture1": "RoadTexture.png"},
  "green": {"outlined": false, "draw_group1": "edge5", "color1": "#00ff00ff", "width1": 12.0,
            "texture1": "RoadTexture.png"},
  "blue": {"outlined": false, "draw_group1": "edge5", "color1": "#0000ffff", "width1": 12.0,
           "texture1": "RoadTexture.png"}
}})";

const std::array<uint8_t, 3> kRed = {255, 0, 0}, kGreen = {0, 255, 0}, kBlue = {0, 0, 255};
const std::array<uint8_t, 3> kGroundRgb = {235, 230, 220};

std::array<uint8_t, 3> Rgb(const std::array<uint8_t, 4>& c) { return {c[0], c[1], c[2]}; }

class KxMapEdgeRendererTest : public Kx::Test::TileRendererFixture {
 protected:
  void SetUp() override {
    TileRendererFixture::SetUp();
    if (HasFatalFailure()) return;
    MergeStyles(kStyles);
    m_singleTile = std::make_shared<KxMapSingleTileRenderer>(m_device, m_shaderPack->m_plain.m_U003);
    m_renderer = std::make_shared<KxMapEdgeRenderer>(m_singleTile);
  }

  void Render(const std::shared_ptr<KxMapRenderSet>& set, bool stencil = false,
              const std::deque<KxMapCRC>& groups = Groups({"edge4", "edge5", "edge6"}), bool terrain = false,
              bool behindTerrain = true) {
    m_renderer->Render(stencil, m_shaderPack, set, *m_camera, groups, m_loader, m_tiles.styles, terrain,
                       behindTerrain);
  }
  // Draws once to ask for the road texture, then loads it.
  void LoadRoadTexture(const std::shared_ptr<KxMapRenderSet>& set) {
    BeginFrame();
    Render(set);
    LoadTexture(m_renderer->Functions()->GetTexture("RoadTexture.png", m_loader));
  }

  static std::deque<KxMapCRC> Groups(std::initializer_list<const char*> names) {
    std::deque<KxMapCRC> groups;
    for (const char* name : names) groups.emplace_back(name);
    return groups;
  }

  // The painted pixels of the picture's column through x, counted from the
  // row y outward while they differ from the ground.
  static int PaintedRun(const Kx::Tools::RgbaImage& image, int x, int y) {
    auto painted = [&](int row) {
      return row >= 0 && row < int(image.height) &&
             !Kx::Test::RectHasColour(image, x, row, 1, 1, kGroundRgb, 8);
    };
    int run = 0;
    for (int row = y; painted(row); --row) ++run;
    for (int row = y + 1; painted(row); ++row) ++run;
    return run;
  }

  std::shared_ptr<KxMapSingleTileRenderer> m_singleTile;
  std::shared_ptr<KxMapEdgeRenderer> m_renderer;
};

// Level 17 of the 2^25 grid: a 256-unit tile whose corner is the camera's
// look-at point.
const QuadCoord kCentreTile(1u << 16, 1u << 16, 17);

TEST_F(KxMapEdgeRendererTest, AStraightStreetShowsItsColourAndWidthWithItsOutlineAtTheSides) {
  const auto tile = Tile(kCentreTile);
  BuildEdges(tile, {Street("street", {{0, 128}, {256, 128}})});
  const auto set = RenderSet({tile});

  // While the road texture loads nothing of the street is drawn.
  BeginFrame();
  Render(set);
  EXPECT_TRUE(m_recorder->Calls(GlCall::eDraw).empty());
  EXPECT_TRUE(Kx::Test::RectHasColour(Picture(), 0, 0, kWidth, kHeight, kGroundRgb, 0));

  LoadTexture(m_renderer->Functions()->GetTexture("RoadTexture.png", m_loader));
  BeginFrame();
  Render(set);
  const auto image = Picture();
  const auto centre = PixelOf(tile, 128, 128);
  EXPECT_EQ(Rgb(ColourAt(image, centre)), kRed);

  // Zoom 3: the level's widths scaled by 2^3, painted on both sides of the
  // centre line.
  const KxMapRenderInterpolate zoom(m_camera->GetZoom());
  const double body = zoom.Interpolate(12.0, 12.0), outline = zoom.Interpolate(20.0, 20.0);
  const float bodyPixels = PixelOf(tile, 128, 128 - body).second - PixelOf(tile, 128, 128 + body).second;
  const float outlinePixels = PixelOf(tile, 128, 128 - outline).second - PixelOf(tile, 128, 128 + outline).second;
  ASSERT_GT(bodyPixels, 4.0f);
  EXPECT_NEAR(PaintedRun(image, int(centre.first), int(centre.second)), outlinePixels, 1.0);
  // Inside the body red, between body and outline blue.
  const float side = (bodyPixels + outlinePixels) / 4;
  EXPECT_EQ(Rgb(ColourAt(image, {centre.first, centre.second - side})), kBlue);
  EXPECT_EQ(Rgb(ColourAt(image, {centre.first, centre.second + side})), kBlue);
  EXPECT_EQ(Rgb(ColourAt(image, {centre.first, centre.second - bodyPixels / 2 + 1})), kRed);
}

// Zoom 3.6: the colour of the nearest level (4), the width of level 3
// blended toward level 4.
TEST_F(KxMapEdgeRendererTest, BetweenLevelsTheColourSwitchesAtTheHalfAndTheWidthBlends) {
  SetCamera(3.6f);
  const auto tile = Tile(kCentreTile);
  BuildEdges(tile, {Street("levels", {{0, 128}, {256, 128}})});
  const auto set = RenderSet({tile});
  LoadRoadTexture(set);
  BeginFrame();
  Render(set);
  const auto image = Picture();
  const auto centre = PixelOf(tile, 128, 128);
  EXPECT_EQ(Rgb(ColourAt(image, centre)), kGreen);
  const double width = KxMapRenderInterpolate(3.6f).Interpolate(8.0, 7.0);
  const float pixels = PixelOf(tile, 128, 128 - width).second - PixelOf(tile, 128, 128 + width).second;
  ASSERT_GT(pixels, 4.0f);
  EXPECT_NEAR(PaintedRun(image, int(centre.first), int(centre.second)), pixels, 1.0);
}

TEST_F(KxMapEdgeRendererTest, DrawGroupsPaintInListOrderAndTrafficEndsTheLayer) {
  const auto tile = Tile(kCentreTile);
  BuildEdges(tile, {Street("blue", {{0, 128}, {256, 128}}), Street("cross", {{128, 0}, {128, 256}})});
  const auto set = RenderSet({tile});
  LoadRoadTexture(set);
  const auto crossing = PixelOf(tile, 128, 128);

  // The later group's colour is on top at the crossing.
  BeginFrame();
  Render(set, false, Groups({"edge5", "edge6"}));
  EXPECT_EQ(Rgb(ColourAt(Picture(), crossing)), kGreen);
  const size_t allGroups = m_recorder->Calls(GlCall::eDraw).size();
  EXPECT_EQ(allGroups, 2u);
  BeginFrame();
  Render(set, false, Groups({"edge6", "edge5"}));
  EXPECT_EQ(Rgb(ColourAt(Picture(), crossing)), kBlue);

  // The groups from "traffic" on belong to the traffic layer.
  BeginFrame();
  Render(set, false, Groups({"edge5", "traffic", "edge6"}));
  EXPECT_EQ(m_recorder->Calls(GlCall::eDraw).size(), 1u);
  BeginFrame();
  Render(set, false, Groups({"traffic", "edge5", "edge6"}));
  EXPECT_TRUE(m_recorder->Calls(GlCall::eDraw).empty());
}

// Fine tile A, then coarser B1 over it and B2 beside B1: A draws, and is
// marked before B1 draws, so neither coarser tile draws in A's square.
// Without stencil both levels draw everywhere.
TEST_F(KxMapEdgeRendererTest, StencilKeepsCoarserTilesOffTheFinerOnesDrawnBefore) {
  SetCamera(3.0f);
  const auto a = Tile(kCentreTile);                                  // 256 units
  const auto b1 = Tile(QuadCoord(1u << 15, 1u << 15, 16));           // 512 units over A
  const auto b2 = Tile(QuadCoord((1u << 15) + 1, 1u << 15, 16));     // east of B1
  BuildEdges(a, {Street("street", {{0, 64}, {256, 64}})});
  BuildEdges(b1, {Street("green", {{0, 64}, {512, 64}})});
  BuildEdges(b2, {Street("blue", {{0, 64}, {512, 64}})});
  const auto set = RenderSet({a, b1, b2});
  ASSERT_EQ(set->rbegin()->second.first, a);
  LoadRoadTexture(set);

  const Kx::math::Point3<double> origin = a->GetOrigin();
  ASSERT_EQ(b1->GetOrigin(), origin);
  const auto inA = PixelAt(origin, 128, 64), inB1 = PixelAt(origin, 384, 64), inB2 = PixelAt(origin, 640, 64);
  ASSERT_LT(inB2.first, kWidth - 1.0f) << "the view must reach into B2";
  BeginFrame();
  Render(set, true);
  auto image = Picture();
  EXPECT_EQ(Rgb(ColourAt(image, inA)), kRed) << "A's own street, no coarser one over it";
  EXPECT_EQ(Rgb(ColourAt(image, inB1)), kGreen);
  EXPECT_EQ(Rgb(ColourAt(image, inB2)), kBlue);

  BeginFrame();
  Render(set, false);
  image = Picture();
  EXPECT_EQ(Rgb(ColourAt(image, inA)), kGreen) << "without stencil B1 draws over A";
  EXPECT_EQ(Rgb(ColourAt(image, inB1)), kGreen);
  EXPECT_EQ(Rgb(ColourAt(image, inB2)), kBlue);
}

// With terrain shown the strips are depth-tested against it unless edges
// are drawn behind the terrain; tiles without a loaded heightmap draw none.
TEST_F(KxMapEdgeRendererTest, TerrainBracketsTheLayerWithTheDepthTest) {
  const auto tile = Tile(kCentreTile);
  BuildEdges(tile, {Street("street", {{0, 128}, {256, 128}})});
  const auto set = RenderSet({tile});
  LoadRoadTexture(set);
  const std::vector<std::string> bracket = {"EnableDepthBufferTest(1)", "EnableDepthBufferWrite(0)",
                                            "EnableDepthBufferTest(0)", "EnableDepthBufferWrite(1)"};
  auto depthCalls = [this] {
    std::vector<std::string> calls;
    for (const std::string& text : m_recorder->CallTexts(GlCall::eState)) {
      if (text.rfind("EnableDepthBuffer", 0) == 0) calls.push_back(text);
    }
    return calls;
  };
  BeginFrame();
  Render(set, false, Groups({"edge4", "edge5"}), true, false);
  EXPECT_EQ(depthCalls(), bracket);
  EXPECT_TRUE(m_recorder->Calls(GlCall::eDraw).empty()) << "no heightmap";
  BeginFrame();
  Render(set, false, Groups({"edge4", "edge5"}), true, true);
  EXPECT_TRUE(depthCalls().empty());
}

// A texture that failed stays cached and is not asked for again.
TEST_F(KxMapEdgeRendererTest, TexturesAreAskedForOnceAndNeverWithoutALoader) {
  const auto& functions = *m_renderer->Functions();
  EXPECT_FALSE(functions.GetTexture("RoadTexture.png", nullptr));
  const auto missing = functions.GetTexture("NoSuchTexture.png", m_loader);
  ASSERT_TRUE(missing);
  PumpTextures();
  EXPECT_FALSE(missing->IsLoaded());
  EXPECT_EQ(functions.GetTexture("NoSuchTexture.png", m_loader), missing);
  const auto asked = m_proxy->RequestedNames();
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "textures/NoSuchTexture.png"), 1);
}

// With fog a far pixel of a long street northward under a tilted camera is
// nearer the fog colour than a near one; both nearer than without fog.
TEST_F(KxMapEdgeRendererTest, FogFadesTheFarStreetTowardTheFogColour) {
  SetCamera(3.0f, -30.0f);
  const auto tile = Tile(QuadCoord(1u << 15, 1u << 15, 16));
  BuildEdges(tile, {Street("blue", {{512, 0}, {512, 4096}})});
  const auto set = RenderSet({tile});
  LoadRoadTexture(set);
  BeginFrame();
  Render(set);
  const auto plain = Picture();

  // Fog from half the near point's eye distance to past the far point's.
  const auto near = PixelOf(tile, 512, 600), far = PixelOf(tile, 512, 3000);
  auto eyeDistance = [&](double y) {
    const Kx::math::Matrix<float> view = m_camera->GetViewMatrix(Kx::math::DM5Position(tile->GetOrigin()));
    const auto p = Kx::math::transform(view, Kx::math::Point<3, float>(512.0f, float(y), 0.0f));
    return std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
  };
  m_shaderPack->Enable(true, true);
  m_shaderPack->SetFogProperties(KxMapColor(255, 255, 255, 255), eyeDistance(600) * 0.5f, eyeDistance(3000) * 1.5f);
  BeginFrame();
  Render(set);
  const auto fogged = Picture();

  ASSERT_LT(far.second + 2, near.second) << "far is higher in the picture";
  auto whiteness = [](const std::array<uint8_t, 4>& c) { return int(c[0]) + c[1]; };  // blue stays 255
  EXPECT_TRUE(Kx::Test::RectHasColour(plain, uint32_t(near.first), uint32_t(near.second), 1, 1, kBlue, 8));
  EXPECT_TRUE(Kx::Test::RectHasColour(plain, uint32_t(far.first), uint32_t(far.second), 1, 1, kBlue, 8));
  EXPECT_GT(whiteness(ColourAt(fogged, far)), whiteness(ColourAt(fogged, near)));
  EXPECT_GT(whiteness(ColourAt(fogged, near)), whiteness(ColourAt(plain, near)));
}

}  // namespace
