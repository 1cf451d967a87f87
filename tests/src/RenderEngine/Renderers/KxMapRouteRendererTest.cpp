// Turn arrows and breadcrumbs on the real device, recorded: the arrow
// passes' order across routes, the heads given up to an enabled next arrow,
// and the crumbs' draw of the trail's used vertices.
#include "RenderEngine/Renderers/KxMapRouteRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "RenderEngine/Config/KxMapArrowParams.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Proxy/KxMapTextureLoader.h"
#include "RenderEngine/Overlays/KxMapArrow.h"
#include "RenderEngine/Overlays/KxMapBreadcrumbTrail.h"
#include "RenderEngine/Overlays/KxMapRoute.h"
#include "RenderEngine/Renderers/KxMapBreadcrumbRenderer.h"
#include "RenderEngine/Renderers/KxMapShaderPack.h"
#include "foundation/Math/GlobalGrid.h"
#include "support/TileRendererFixture.h"

namespace {

using Kx::Test::GlCall;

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
  uint32_t Level() const { return Kx::math::zoomSpaceToZoomLevel(m_camera->GetBiasedZoom()); }
  // A straight route of three one-edge segments, all arrows enabled: the
  // second manoeuvre lies within arrow 0's reach, the third well beyond
  // arrow 1's.
  std::shared_ptr<KxMapRoute> Route() {
    const KxMapArrowParams style(m_tiles.conf, "route_arrows.default");
    const double reach = (style.LengthForward() + style.LengthBackward()) * style.OuterWidths().at(Level()) *
                         double(1u << Level());
    auto edges = std::make_shared<KxMapRouteEdges>();
    auto segments = std::make_shared<std::vector<KxMapRoute::Segment>>();
    double x = 16777216.0;
    for (double length : {reach / 2, reach * 2, reach}) {
      KxMapRouteEdge edge("route");
      edge.points->emplace_back(x, 16777216.0, 0.0, 0.0f);
      x += length;
      edge.points->emplace_back(x, 16777216.0, 0.0, 0.0f);
      segments->push_back({uint32_t(edges->size()), uint32_t(edges->size()), nullptr});
      edges->push_back(edge);
    }
    auto route = std::make_shared<KxMapRoute>(m_device, m_tiles.styles, "r", style, edges, segments,
                                              std::make_shared<std::vector<uint32_t>>(3, 0),
                                              Kx::math::Point3<double>(), Kx::math::Point3<double>());
    route->EnableAllArrows();
    return route;
  }
  // "first:count" of each range drawn, in the order of the arrow passes.
  std::vector<std::string> Draws() const {
    std::vector<std::string> draws;
    for (const GlCall& call : m_recorder->Calls(GlCall::eDraw)) {
      draws.push_back(std::to_string(int(call.args[1])) + ":" + std::to_string(int(call.args[2])));
    }
    return draws;
  }
  // The same for the routes' arrows as built, leaving out the heads of the
  // arrows in skipHeads.
  std::vector<std::string> Expected(const std::vector<std::shared_ptr<KxMapRoute>>& routes,
                                    const std::vector<uint32_t>& arrows, const std::vector<uint32_t>& skipHeads) {
    using Member = KxMapArrow::Range KxMapArrow::RenderData::*;
    std::vector<std::string> draws;
    for (Member range : {&KxMapArrow::RenderData::m_shaftOuter, &KxMapArrow::RenderData::m_shaftInner,
                         &KxMapArrow::RenderData::m_headOuter, &KxMapArrow::RenderData::m_headInner}) {
      const bool head = range == &KxMapArrow::RenderData::m_headOuter || range == &KxMapArrow::RenderData::m_headInner;
      for (const auto& route : routes) {
        for (uint32_t i : arrows) {
          if (head && std::count(skipHeads.begin(), skipHeads.end(), i)) continue;
          const KxMapArrow::RenderData data = route->GetArrow(i)->GetRenderData(Level());
          draws.push_back(std::to_string((data.*range).first) + ":" + std::to_string((data.*range).second));
        }
      }
    }
    return draws;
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
  EXPECT_TRUE(a->GetArrow(0)->GetRenderData(Level()).m_overlapsNext);
  EXPECT_FALSE(a->GetArrow(1)->GetRenderData(Level()).m_overlapsNext);
  EXPECT_EQ(Draws(), Expected({a, b}, {0, 1, 2}, {0}));
  a->DisableArrow(1);
  BeginFrame();
  m_renderer->RenderArrows({a}, *m_camera, m_head);
  EXPECT_EQ(Draws(), Expected({a}, {0, 2}, {}));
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

// A map without a route, or whose routes show no arrow, binds nothing and
// does not even build the arrows' program.
TEST_F(KxMapRouteRendererTest, NoArrowShownBuildsNoProgram) {
  const auto route = Route();
  route->DisableAllArrows();
  BeginFrame();
  m_renderer->RenderArrows({}, *m_camera, m_head);
  m_renderer->RenderArrows({route, nullptr}, *m_camera, m_head);
  EXPECT_TRUE(m_recorder->Calls(GlCall::eBind | GlCall::eDraw).empty());
  EXPECT_FALSE(m_shaderPack->m_plain.m_U203->IsLoaded());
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

// Before its first crumb the trail binds nothing and does not even build
// its program.
TEST_F(KxMapRouteRendererTest, AnEmptyTrailBuildsNoProgram) {
  const KxMapBreadcrumbRenderer renderer(m_shaderPack->m_plain.m_0203);
  KxMapBreadcrumbTrail trail(m_device, m_tiles.conf, m_loader, 0, 256, 1.0);
  LoadTexture(trail.GetTexture());
  BeginFrame();
  renderer.Render(m_device, trail, *m_camera);
  EXPECT_TRUE(m_recorder->Calls(GlCall::eBind | GlCall::eDraw).empty());
  EXPECT_FALSE(m_shaderPack->m_plain.m_0203->IsLoaded());
}

}  // namespace
