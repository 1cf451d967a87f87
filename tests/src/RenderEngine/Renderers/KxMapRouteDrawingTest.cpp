// Routes on the real device: strips built by the route edge builder from
// hand-made routes, drawn by the edge renderer's route walk with the
// repository's textures, read back and recorded.
#include <gtest/gtest.h>

#include <deque>

#include "RenderEngine/Builders/KxMapRouteEdgeBuilder.h"
#include "RenderEngine/Config/KxMapArrowParams.h"
#include "RenderEngine/Overlays/KxMapBlendAnimation.h"
#include "RenderEngine/Overlays/KxMapRoute.h"
#include "RenderEngine/Renderers/KxMapEdgeRenderer.h"
#include "RenderEngine/Renderers/KxMapEdgeRendererFunctions.h"
#include "RenderEngine/Renderers/KxMapRenderInterpolate.h"
#include "RenderEngine/Renderers/KxMapShaderPack.h"
#include "RenderEngine/Renderers/KxMapSingleTileRenderer.h"
#include "foundation/Math/EdgeTriStrips.h"
#include "support/ImageCompare.h"
#include "support/TileRendererFixture.h"

namespace {

using Kx::Test::GlCall;
using Kx::math::QuadCoord;

const QuadCoord kCentreTile(1u << 16, 1u << 16, 17);
const std::array<uint8_t, 3> kInner = {0x55, 0x77, 0xdd}, kOutline = {0x22, 0x33, 0xaa};
const std::array<uint8_t, 3> kGroundRgb = {235, 230, 220};

std::array<uint8_t, 3> Rgb(const std::array<uint8_t, 4>& c) { return {c[0], c[1], c[2]}; }

class KxMapRouteDrawingTest : public Kx::Test::TileRendererFixture {
 protected:
  void SetUp() override {
    TileRendererFixture::SetUp();
    if (HasFatalFailure()) return;
    m_renderer = std::make_shared<KxMapEdgeRenderer>(
        std::make_shared<KxMapSingleTileRenderer>(m_device, m_shaderPack->m_plain.m_U003));
    // The default route colours, wide enough on the small target that the
    // texture's middle is sampled unblurred.
    MergeStyles(R"({"route": {"default": {"width1": 12.0, "width2": 20.0}}})");
    m_blend = std::make_unique<KxMapBlendAnimation>(m_tiles.conf);
    m_tile = Tile(kCentreTile);
  }

  // A route of the default style along y = 128 of the tile through points
  // 60 units apart, route indices 0, 1, 2, ...; the strips of its first
  // `points` go onto the tile. It starts on the tile's west edge and ends
  // inside the tile, capped at both ends; or, with points `beyond` those,
  // goes on where no tile of the test has its data.
  std::shared_ptr<KxMapRoute> AddRoute(const std::string& name, double y = 128.0, int points = 5, int beyond = 0) {
    const auto line = [y](int count) {
      auto edges = std::make_shared<std::deque<KxMapRouteEdge>>();
      edges->emplace_back("route.default");
      for (int i = 0; i < count; ++i) edges->back().points->emplace_back(60.0 * i, y, 0.0, float(i));
      return edges;
    };
    std::weak_ptr<Kx::Graphics::RenderInterface> device = m_device;
    KxMapRouteEdgeBuilder builder(device, m_tile, m_tiles.styles, name, line(points), 45.0);
    EXPECT_TRUE(builder.Deliver());
    auto segments = std::make_shared<std::vector<KxMapRoute::Segment>>(1);
    auto indices = std::make_shared<std::vector<uint32_t>>(1, 0);
    auto route = std::make_shared<KxMapRoute>(m_device, m_tiles.styles, name,
                                              KxMapArrowParams(m_tiles.conf, "route_arrows.default"),
                                              line(points + beyond), segments, indices, Kx::math::Point3<double>(),
                                              Kx::math::Point3<double>());
    m_order.emplace_back(KxMapCRC(name), route);
    return route;
  }

  // The vehicle at x of the route's line, in global units.
  Kx::math::DM5Position Vehicle(double x, double y = 128.0) const {
    return Kx::math::DM5Position(m_tile->GetOrigin()[0] + x, m_tile->GetOrigin()[1] + y, 0.0);
  }

  void Render(KxMapEdgeRenderer::eRouteRenderMode mode, const Kx::math::DM5Position& vehicle, int cull = 2) {
    static const std::deque<KxMapCRC> groups = {KxMapCRC("route_outline"), KxMapCRC("route_edge")};
    m_renderer->RenderRoutes(false, m_shaderPack, RenderSet({m_tile}), *m_camera, groups, m_order, m_loader,
                             m_tiles.styles, false, true, mode, *m_blend, vehicle, cull);
  }
  // Draws once to ask for the road texture, then loads it.
  void LoadRoadTexture() {
    BeginFrame();
    Render(KxMapEdgeRenderer::eRouteRenderMode_All, Vehicle(0));
    LoadTexture(m_renderer->Functions()->GetTexture("RoadTexture.png", m_loader));
  }
  // (first, count) of every recorded draw.
  std::vector<std::pair<int, int>> Draws() const {
    std::vector<std::pair<int, int>> draws;
    for (const GlCall& call : m_recorder->Calls(GlCall::eDraw)) draws.emplace_back(int(call.args[1]), int(call.args[2]));
    return draws;
  }
  std::vector<std::string> CullCalls() const {
    std::vector<std::string> calls;
    for (const std::string& text : m_recorder->CallTexts(GlCall::eState)) {
      if (text.rfind("SetCullFaceParam", 0) == 0) calls.push_back(text);
    }
    return calls;
  }

  std::shared_ptr<KxMapEdgeRenderer> m_renderer;
  std::unique_ptr<KxMapBlendAnimation> m_blend;
  std::shared_ptr<KxMapTile> m_tile;
  std::deque<std::pair<KxMapCRC, std::shared_ptr<KxMapRoute>>> m_order;
};

// Ahead of the vehicle the inner colour at the centre and the outline at
// the sides, nothing behind it, and the gap to the first point ahead
// filled by the dynamic segment.
TEST_F(KxMapRouteDrawingTest, TheRouteShowsAheadOfTheVehicleAndJoinsIt) {
  const auto route = AddRoute("a");
  ASSERT_TRUE(route->SetPointAheadOfVehicle(0, 0, 2));  // x = 120
  LoadRoadTexture();
  BeginFrame();
  Render(KxMapEdgeRenderer::eRouteRenderMode_All, Vehicle(80));
  const auto image = Picture();
  const KxMapRenderInterpolate zoom(m_camera->GetZoom());
  const double inner = zoom.Interpolate(12.0, 12.0), outline = zoom.Interpolate(20.0, 20.0);
  // Within the texture's filtering of its opaque middle.
  const auto expect = [&image, this](double x, double y, const std::array<uint8_t, 3>& rgb) {
    const auto pixel = PixelOf(m_tile, x, y);
    return Kx::Test::RectHasColour(image, uint32_t(pixel.first), uint32_t(pixel.second), 1, 1, rgb, 4);
  };
  EXPECT_TRUE(expect(192, 128, kInner)) << "ahead";
  EXPECT_TRUE(expect(192, 128 + (inner + outline) / 2, kOutline)) << "side";
  EXPECT_TRUE(expect(104, 128, kInner)) << "between vehicle and point ahead";
  EXPECT_TRUE(expect(80 - outline - 8, 128, kGroundRgb)) << "behind";
  Kx::Test::ExpectMatchesReference(image, "route-ahead-of-vehicle", 8, 0.005);
}

// The recorded walk: whole segments with the index ahead at 0; a cut at
// the vehicle draws from the first vertex at or past ahead with culling
// off, then the frame's cull option and a ten-vertex strip; outlines first.
TEST_F(KxMapRouteDrawingTest, TheWalkCutsAtThePointAheadAndRestoresTheFramesCullOption) {
  AddRoute("a", 128.0, 5, 5);
  const auto route = m_order.back().second;
  LoadRoadTexture();
  const auto& data = m_tile->GetOffsetRouteRenderData(KxMapCRC("a"));
  ASSERT_TRUE(data);
  const auto& outline = data->GetSegments().at(KxMapCRC("route_outline"))->front();
  const int first = int(outline.first), count = int(outline.count);

  BeginFrame();
  Render(KxMapEdgeRenderer::eRouteRenderMode_All, Vehicle(80));
  EXPECT_EQ(Draws(), (std::vector<std::pair<int, int>>{{first, count}, {first, count}}));
  EXPECT_TRUE(CullCalls().empty());

  // Ahead = 2: the strip's body pair at the third point (5 cap vertices,
  // then two per inner point), and the dynamic segment ending flush there
  // (eight vertices).
  ASSERT_TRUE(route->SetPointAheadOfVehicle(0, 0, 2));
  for (const int cull : {2, 0}) {
    SCOPED_TRACE(cull);
    BeginFrame();
    Render(KxMapEdgeRenderer::eRouteRenderMode_All, Vehicle(80), cull);
    const int cut = first + 5 + 2;
    EXPECT_EQ(Draws(), (std::vector<std::pair<int, int>>{
                           {cut, first + count - cut}, {0, 8}, {cut, first + count - cut}, {0, 8}}));
    const std::string restored = "SetCullFaceParam(" + std::to_string(cull) + ")";
    EXPECT_EQ(CullCalls(), (std::vector<std::string>{"SetCullFaceParam(0)", restored, "SetCullFaceParam(0)", restored}));
  }

  // A segment that starts exactly at the point ahead draws whole, culling
  // unchanged, with no dynamic segment.
  ASSERT_TRUE(route->SetPointAheadOfVehicle(0, 0, 0));
  BeginFrame();
  Render(KxMapEdgeRenderer::eRouteRenderMode_All, Vehicle(80));
  EXPECT_TRUE(CullCalls().empty());
  EXPECT_EQ(Draws().size(), 2u);

  // The tile holding the point ahead has no route data: one pending
  // connection per group to the last vertex below ahead.
  ASSERT_TRUE(route->SetPointAheadOfVehicle(0, 0, 9));
  BeginFrame();
  Render(KxMapEdgeRenderer::eRouteRenderMode_All, Vehicle(300));
  EXPECT_EQ(Draws(), (std::vector<std::pair<int, int>>{{0, 10}, {0, 10}}));
  EXPECT_TRUE(CullCalls().empty());
}

// Modes 2 and 3 skip the highlighted route and 1 draws only it; a hidden
// route is drawn by no mode; a second route draws after both groups of the
// first.
TEST_F(KxMapRouteDrawingTest, ModesPickTheRoutesAndHiddenRoutesNeverDraw) {
  // Told apart by their vertex counts.
  const auto highlighted = AddRoute("highlighted", 64.0, 5);
  const auto plain = AddRoute("plain", 192.0, 4);
  const auto hidden = AddRoute("hidden", 128.0, 3);
  highlighted->SetHighlighted(true);
  hidden->SetVisibility(false);
  LoadRoadTexture();
  const auto countOf = [this](const char* name) {
    return int(m_tile->GetOffsetRouteRenderData(KxMapCRC(name))->GetSegments().begin()->second->front().count);
  };
  const std::vector<std::pair<KxMapEdgeRenderer::eRouteRenderMode, std::vector<const char*>>> rows = {
      {KxMapEdgeRenderer::eRouteRenderMode_All, {"highlighted", "highlighted", "plain", "plain"}},
      {KxMapEdgeRenderer::eRouteRenderMode_Highlighted, {"highlighted", "highlighted"}},
      {KxMapEdgeRenderer::eRouteRenderMode_NotHighlighted, {"plain", "plain"}},
      {KxMapEdgeRenderer::eRouteRenderMode_NotHighlightedBlend, {"plain", "plain"}},
  };
  for (const auto& [mode, names] : rows) {
    SCOPED_TRACE(int(mode));
    BeginFrame();
    Render(mode, Vehicle(0));
    std::vector<int> expected;
    for (const char* name : names) expected.push_back(countOf(name));
    std::vector<int> counts;
    for (const auto& draw : Draws()) counts.push_back(draw.second);
    EXPECT_EQ(counts, expected);
  }
}

// Mode 3 tints toward "#ffffffc8" by its faded alpha: at animation value 1
// a channel c becomes 55/255·c + 200, truncated; at value 0 it stays.
TEST_F(KxMapRouteDrawingTest, TheBlendModeTintsTowardTheHighlightColourAsItFades) {
  AddRoute("a");
  LoadRoadTexture();
  const auto centre = PixelOf(m_tile, 160, 128);
  BeginFrame();
  Render(KxMapEdgeRenderer::eRouteRenderMode_NotHighlightedBlend, Vehicle(0));
  EXPECT_EQ(Rgb(ColourAt(Picture(), centre)), kInner) << "value 0";
  m_blend->Update(10.0f);
  BeginFrame();
  Render(KxMapEdgeRenderer::eRouteRenderMode_NotHighlightedBlend, Vehicle(0));
  const std::array<uint8_t, 3> tinted = {uint8_t(55 * 0x55 / 255.0 + 200), uint8_t(55 * 0x77 / 255.0 + 200),
                                         uint8_t(55 * 0xdd / 255.0 + 200)};
  EXPECT_TRUE(Kx::Test::RectHasColour(Picture(), uint32_t(centre.first), uint32_t(centre.second), 1, 1, tinted, 1));
}

// The dynamic segment: the Part's ten vertices for (0, 0) to (10, 0); equal
// points give ten coincident vertices with zero offsets; points differing
// only in height have no offsets in x and y.
TEST_F(KxMapRouteDrawingTest, TheDynamicSegmentIsACappedTenVertexStrip) {
  using V = KxMapEdgeRendererFunctions::RouteVertex;
  auto vertices = [this](const KxMapRoutePoint& a, const KxMapRoutePoint& b) {
    const auto vbo = KxMapEdgeRendererFunctions::BuildDynamicRouteSegment(m_device, {a, b});
    EXPECT_EQ(vbo->Count(), 10u);
    return *vbo->GetVertices();
  };
  const std::vector<V> strip = vertices({0, 0, 7, 0}, {10, 0, 7, 0});
  // d = (1, 0), n = (0, -1): offsets -d+n, -d+n, -d-n, n, -n, n, -n, d+n, d-n, d-n.
  const float offsets[10][2] = {{-1, -1}, {-1, -1}, {-1, 1}, {0, -1}, {0, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 1}, {1, 1}};
  const short u[10] = {0, 0, 0, 16383, 16383, 16383, 16383, 32767, 32767, 32767};
  const short v[10] = {32767, 32767, 0, 32767, 0, 32767, 0, 32767, 0, 0};
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(strip[i].GetCoord(0), i < 5 ? 0.0f : 10.0f);
    EXPECT_EQ(strip[i].GetCoord(1), 0.0f);
    EXPECT_EQ(strip[i].GetOffsetVec(0), offsets[i][0]);
    EXPECT_EQ(strip[i].GetOffsetVec(1), offsets[i][1]);
    EXPECT_EQ(strip[i].GetTexCoord(0), u[i]);
    EXPECT_EQ(strip[i].GetTexCoord(1), v[i]);
  }
  for (const V& vertex : vertices({3, 4, 5, 0}, {3, 4, 5, 0})) {
    EXPECT_EQ(vertex.GetCoord(0), 3.0f);
    EXPECT_EQ(vertex.GetOffsetVec(0), 0.0f);
    EXPECT_EQ(vertex.GetOffsetVec(1), 0.0f);
  }
  for (const V& vertex : vertices({3, 4, 0, 0}, {3, 4, 9, 0})) {
    EXPECT_EQ(vertex.GetOffsetVec(0), 0.0f);
    EXPECT_EQ(vertex.GetOffsetVec(1), 0.0f);
  }
}

// Where it joins the strip that carries the route on, the dynamic segment
// ends flush on the line of that strip's vertices: three vertices at the
// second point, at the distance 1 from the centre line, no cap beyond.
TEST_F(KxMapRouteDrawingTest, TheDynamicSegmentEndsFlushWhereItJoinsTheRoute) {
  const auto vbo = KxMapEdgeRendererFunctions::BuildDynamicRouteSegment(
      m_device, {{0, 0, 7, 0}, {10, 0, 7, 0}}, Kx::triangulator::StripEnd::Flush({0.5, -2.5, 0}));
  ASSERT_EQ(vbo->Count(), 8u);
  const auto& strip = *vbo->GetVertices();
  // n = (0, -1): the joint's line through (10, 0) along (0.2, -1).
  const float offsets[3][2] = {{0.2f, -1}, {-0.2f, 1}, {-0.2f, 1}};
  for (int i = 5; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(strip[i].GetCoord(0), 10.0f);
    EXPECT_FLOAT_EQ(strip[i].GetOffsetVec(0), offsets[i - 5][0]);
    EXPECT_FLOAT_EQ(strip[i].GetOffsetVec(1), offsets[i - 5][1]);
    EXPECT_EQ(strip[i].GetTexCoord(0), 16383);
  }
  EXPECT_EQ(strip[0].GetOffsetVec(0), -1.0f) << "capped at the vehicle";
}

}  // namespace
