// Turn arrows and breadcrumbs on the real device, recorded: the arrow
// passes' order across routes, the heads given up to an enabled next arrow,
// and the crumbs' draw of the trail's used vertices.
#include "RenderEngine/Renderers/KxMapRouteRenderer.h"

#include <gtest/gtest.h>

#include "RenderEngine/Config/KxMapArrowParams.h"
#include "RenderEngine/Engine/KxMapRoute.h"
#include "RenderEngine/Engine/KxMapTexture.h"
#include "RenderEngine/Gpu/KxMapShaderPack.h"
#include "RenderEngine/Gpu/KxMapTextureLoader.h"
#include "RenderEngine/Overlays/KxMapArrow.h"
#include "RenderEngine/Overlays/KxMapBreadcrumbTrail.h"
#include "RenderEngine/Renderers/KxMapBreadcrumbRenderer.h"
#include "foundation/Math/GlobalGrid.h"
#include "support/TileRendererFixture.h"

namespace {

using Kx::Test::GlCall;

// The arrow's geometry of a level, set as the arrow would build it.
struct ArrowGeometry : KxMapArrow {
  static void Set(KxMapArrow& arrow, uint32_t level, const RenderData& data) {
    (arrow.*(&ArrowGeometry::m_renderData))[level] = data;
  }
};

// Breadcrumb records of n positions 70 units apart along the equator, far
// enough for a crumb each at level 0.
std::vector<unsigned char> EquatorRecords(int n) {
  std::vector<unsigned char> records;
  for (int i = 0; i < n; ++i) {
    const double values[3] = {16777216.0 + 70.0 * i, 16777216.0, 0.0};
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(values);
    records.insert(records.end(), bytes, bytes + sizeof(values));
  }
  return records;
}

class KxMapRouteRendererTest : public Kx::Test::TileRendererFixture {
 protected:
  void SetUp() override {
    TileRendererFixture::SetUp();
    if (HasFatalFailure()) return;
    m_shaft = Load("RoadTexture.png");
    m_head = Load("TurnArrowHead.png");
    m_renderer = std::make_shared<KxMapRouteRenderer>(m_shaderPack->m_plain.m_U203, m_shaft);
  }
  std::shared_ptr<KxMapTexture> Ask(const std::string& name) {
    return m_loader->AsyncLoad(name, Kx::Graphics::eColorFormat_RGBA, true, Kx::Graphics::eSamplerAddressMode_Clamp,
                               std::weak_ptr<KxMapTile>(), eTileDataType_End);
  }
  std::shared_ptr<KxMapTexture> Load(const std::string& name) {
    const auto texture = Ask(name);
    LoadTexture(texture);
    return texture;
  }
  // A route of three arrows, all enabled, arrow i's four ranges starting at
  // 16·i (outer shaft, inner shaft, outer head, inner head, four vertices
  // each) at the camera's level; arrow 0 reaches into arrow 1.
  std::shared_ptr<KxMapRoute> Route() {
    auto segments = std::make_shared<std::vector<KxMapRoute::Segment>>(3);
    auto route = std::make_shared<KxMapRoute>(
        m_device, m_tiles.styles, "r", KxMapArrowParams(m_tiles.conf, "route_arrows.default"),
        std::make_shared<KxMapRouteEdges>(), segments, std::make_shared<std::vector<uint32_t>>(3, 0),
        Kx::math::Point3<double>(), Kx::math::Point3<double>());
    const uint32_t level = Kx::math::zoomSpaceToZoomLevel(m_camera->GetBiasedZoom());
    for (uint32_t i = 0; i < 3; ++i) {
      KxMapArrow::RenderData data;
      data.m_vbo = std::make_shared<KxMapVBO<KxMapArrow::VertexType>>(
          m_device, std::make_shared<std::vector<KxMapArrow::VertexType>>(48));
      data.m_shaftOuter = {16 * i, 4};
      data.m_shaftInner = {16 * i + 4, 4};
      data.m_headOuter = {16 * i + 8, 4};
      data.m_headInner = {16 * i + 12, 4};
      data.m_overlapsNext = i == 0;
      ArrowGeometry::Set(*route->GetArrow(i), level, data);
    }
    route->EnableAllArrows();
    return route;
  }
  std::vector<int> DrawFirsts() const {
    std::vector<int> firsts;
    for (const GlCall& call : m_recorder->Calls(GlCall::eDraw)) firsts.push_back(int(call.args[1]));
    return firsts;
  }

  std::shared_ptr<KxMapTexture> m_shaft, m_head;
  std::shared_ptr<KxMapRouteRenderer> m_renderer;
};

// Outer shafts of all routes, inner shafts, outer heads, inner heads;
// arrow 0 gives up its head to enabled arrow 1 and gets it back once
// arrow 1 is disabled; a hidden route's arrows still draw.
TEST_F(KxMapRouteRendererTest, ArrowPassesRunAcrossRoutesAndHeadsYieldToTheNextArrow) {
  const auto a = Route(), b = Route();
  a->SetVisibility(false);
  BeginFrame();
  m_renderer->RenderArrows({a, b}, *m_camera, m_head);
  EXPECT_EQ(DrawFirsts(), (std::vector<int>{0, 16, 32, 0, 16, 32,    // outer shafts
                                            4, 20, 36, 4, 20, 36,    // inner shafts
                                            24, 40, 24, 40,          // outer heads
                                            28, 44, 28, 44}));       // inner heads
  a->DisableArrow(1);
  BeginFrame();
  m_renderer->RenderArrows({a}, *m_camera, m_head);
  EXPECT_EQ(DrawFirsts(), (std::vector<int>{0, 32, 4, 36, 8, 40, 12, 44}));
  EXPECT_FALSE(ArrowEnabled(a, 1));
  EXPECT_FALSE(ArrowEnabled(a, 3));
  EXPECT_FALSE(ArrowEnabled(nullptr, 0));
}

// Either texture missing or loading: no arrow at all.
TEST_F(KxMapRouteRendererTest, WithoutBothTexturesNoArrowDraws) {
  const auto route = Route();
  BeginFrame();
  m_renderer->RenderArrows({route}, *m_camera, nullptr);
  EXPECT_TRUE(m_recorder->Calls(GlCall::eDraw).empty());
  KxMapRouteRenderer unloaded(m_shaderPack->m_plain.m_U203, Ask("NotYetLoaded.png"));
  unloaded.RenderArrows({route}, *m_camera, m_head);
  EXPECT_TRUE(m_recorder->Calls(GlCall::eDraw).empty());
}

// The trail draws exactly its used vertices as triangles, and nothing
// while its texture is missing.
TEST_F(KxMapRouteRendererTest, TheTrailDrawsItsUsedCrumbVertices) {
  const KxMapBreadcrumbRenderer renderer(m_shaderPack->m_plain.m_0203);
  const auto records = EquatorRecords(3);
  KxMapBreadcrumbTrail trail(m_device, m_tiles.conf, m_loader, 0, 256, 1.0);
  LoadTexture(trail.GetTexture());
  ASSERT_TRUE(trail.SetData(records.begin(), records.end()));
  ASSERT_EQ(trail.VertexCount(), 18u);
  BeginFrame();
  renderer.Render(m_device, trail, *m_camera);
  ASSERT_EQ(m_recorder->Calls(GlCall::eDraw).size(), 1u);
  EXPECT_EQ(m_recorder->Calls(GlCall::eDraw)[0].Text(), "DrawArray(2, 0, 18)");

  KxMapBreadcrumbTrail untextured(m_device, m_tiles.conf, nullptr, 0, 256, 1.0);
  ASSERT_TRUE(untextured.SetData(records.begin(), records.end()));
  BeginFrame();
  renderer.Render(m_device, untextured, *m_camera);
  EXPECT_TRUE(m_recorder->Calls(GlCall::eDraw).empty());
}

}  // namespace
