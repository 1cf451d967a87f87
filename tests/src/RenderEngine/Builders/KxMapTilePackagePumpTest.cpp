// A tile's road and area packages through the engine's render-package pump:
// their counts go against the per-frame budget, and what they deliver lands
// on the tile.
#include <gtest/gtest.h>

#include <memory>
#include <deque>
#include <vector>

#include "RenderEngine/Builders/KxMapOffsetEdgeBuilder.h"
#include "RenderEngine/Builders/KxMapPolygonBuilder.h"
#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Engine/KxMapEngine.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "support/EngineFixture.h"
#include "support/TestTiles.h"

namespace {

using Edge = KxMapEdgeTemplate<Kx::math::Point<3, double> >;

class KxMapTilePackagePumpTest : public Kx::Test::EngineFixture {};

TEST_F(KxMapTilePackagePumpTest, CountsSpendTheFrameBudgetAndDeliveriesReachTheTile) {
  auto engine = CreateEngine(EngineConfWith(R"({"hardcodes": {"max_vbo_vertex_per_frame": 20}})"));
  ASSERT_TRUE(engine);
  Kx::Test::TestTiles tiles;
  const auto tile = tiles.Make(Kx::math::QuadCoord(3u, 5u, 12u), m_device);
  std::weak_ptr<Kx::Graphics::RenderInterface> device = m_device;

  // Three straight roads of the built-in "street" style: 30 vertices.
  auto edges = std::make_shared<std::deque<Edge> >();
  for (int i = 0; i < 3; ++i) {
    edges->emplace_back("edge.street");
    edges->back().points->assign({{0, 100.0 * i, 0}, {500, 100.0 * i, 0}});
  }
  auto roads = std::make_shared<KxMapOffsetEdgeBuilder>(device, tile, KxMapBaseEdgeBuilder::eTile, tiles.styles, "",
                                                        edges, 45.0, false);
  auto polygons = std::make_shared<KxMapPolygonBuilder::Polygons>();
  polygons->emplace_back("lake", "polygon.water");
  polygons->back().contours.push_back({{0, 0, 0}, {100, 0, 0}, {100, 100, 0}});
  auto areas = std::make_shared<KxMapPolygonBuilder>(device, tile, tiles.conf, polygons, tiles.styles);
  ASSERT_EQ(30u, roads->Count());
  ASSERT_EQ(3u, areas->Count());

  engine->GetRenderPackageQueue()->push(roads);
  engine->GetRenderPackageQueue()->push(areas);
  roads.reset();
  areas.reset();

  // The roads alone pass the budget of 20: the areas wait a frame.
  engine->PumpEngine();
  ASSERT_TRUE(tile->GetOffsetEdgeRenderData());
  EXPECT_EQ(30u, tile->GetOffsetEdgeRenderData()->GetVBO()->Count());
  EXPECT_FALSE(tile->GetPlainPolygonRenderData());
  engine->PumpEngine();
  ASSERT_TRUE(tile->GetPlainPolygonRenderData());
  EXPECT_EQ(3u, tile->GetPlainPolygonRenderData()->GetVBO()->Count());
  EXPECT_FALSE(engine->GetRenderPackageQueue()->pop()) << "both delivered and dropped";

  // The render data own what the builders made.
  const auto& ranges = tile->GetPlainPolygonRenderData()->GetSegments();
  ASSERT_EQ(1u, ranges.size());
  EXPECT_EQ("polygon.water", ranges[0].first);
}

}  // namespace
