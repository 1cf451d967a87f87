// A route's edges on one tile into offset strips with route indices, and
// their delivery under the route's name on the real GL device.
#include "RenderEngine/Builders/KxMapRouteEdgeBuilder.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "support/GlesDeviceFixture.h"
#include "support/StyleParamsTestUtil.h"
#include "support/TestTiles.h"

namespace {

using Kx::math::QuadCoord;
using Builder = KxMapRouteEdgeBuilder;

const char* const kStyles = R"({"route": {
  "plain": {"draw_group1": "r1", "color1": "#ff0000ff", "width1": 1.0},
  "outlined": {"outlined": true, "draw_group1": "r1", "draw_group2": "r2", "color1": "#ff0000ff",
               "width1": 1.0},
  "textured": {"textured": true, "draw_group1": "r3", "color1": "#ffffffff", "width1": 1.0,
               "texture_width": 32, "texture_height": 16, "texture_stretchfactor": 1.0},
  "invisible": {"draw_group1": "r1", "color1": "#00000000", "color2": "#00000000"}
}})";

// An edge of style "route.<style>" along y = 50 from x = 10, 100 units a
// step, with route indices from `first`.
KxMapRouteEdge Straight(const std::string& style, int points, float first = 0.0f) {
  KxMapRouteEdge edge("route." + style);
  for (int i = 0; i < points; ++i) edge.points->emplace_back(10.0 + 100.0 * i, 50.0, 0.0, first + i);
  return edge;
}

// An edge of style "route.plain" through (x, y, route index) points.
KxMapRouteEdge Through(const std::vector<std::array<double, 3>>& points, const std::string& style = "plain") {
  KxMapRouteEdge edge("route." + style);
  for (const auto& p : points) edge.points->emplace_back(p[0], p[1], 0.0, float(p[2]));
  return edge;
}

class KxMapRouteEdgeBuilderTest : public Kx::Test::GlesDeviceFixture {
 protected:
  void SetUp() override {
    GlesDeviceFixture::SetUp();
    Kx::Test::MergeJson(*m_tiles.conf, kStyles);
    m_tile = m_tiles.Make(QuadCoord(3u, 5u, 12u), m_device);
    m_renderInterface = m_device;
  }

  std::shared_ptr<Builder> Build(const std::string& name, const std::vector<KxMapRouteEdge>& edges) {
    return std::make_shared<Builder>(m_renderInterface, m_tile, m_tiles.styles, name,
                                     std::make_shared<KxMapRouteEdges>(edges.begin(), edges.end()), 45.0);
  }

  static const std::deque<Builder::Segment>& Group(const Builder& builder, const char* name) {
    static const std::deque<Builder::Segment> none;
    const auto found = builder.RouteSegments()->find(KxMapCRC(name));
    return found == builder.RouteSegments()->end() ? none : *found->second;
  }

  Kx::Test::TestTiles m_tiles;
  std::shared_ptr<KxMapTile> m_tile;
  std::weak_ptr<Kx::Graphics::RenderInterface> m_renderInterface;
};

}  // namespace

TEST_F(KxMapRouteEdgeBuilderTest, ShortEdgesDeliverEmptyDataThatReplaceTheRoutesOld) {
  Build("r", {Straight("plain", 3)})->Deliver();
  ASSERT_EQ(m_tile->GetOffsetRouteRenderData(KxMapCRC("r"))->GetVBO()->Count(), 12u);

  const auto empty = Build("r", {Straight("plain", 1), Straight("plain", 0)});
  EXPECT_EQ(empty->Count(), 0u);
  EXPECT_TRUE(empty->Deliver());
  const auto data = m_tile->GetOffsetRouteRenderData(KxMapCRC("r"));
  ASSERT_TRUE(data);
  EXPECT_EQ(data->GetVBO()->Count(), 0u);
  EXPECT_TRUE(data->GetSegments().empty());
}

TEST_F(KxMapRouteEdgeBuilderTest, AnOutlinedStyleDrawsOneRangeInBothGroups) {
  const auto builder = Build("r", {Straight("outlined", 2)});
  const auto& fill = Group(*builder, "r1");
  const auto& outline = Group(*builder, "r2");
  ASSERT_EQ(fill.size(), 1u);
  ASSERT_EQ(outline.size(), 1u);
  EXPECT_EQ(fill[0].type, Builder::ePlain);
  EXPECT_EQ(outline[0].type, Builder::eOutline);
  EXPECT_EQ(fill[0].first, outline[0].first);
  EXPECT_EQ(fill[0].count, outline[0].count);
  EXPECT_EQ(fill[0].count, 10u);
  EXPECT_EQ(outline[0].vertices, builder->Geometry());
  EXPECT_EQ(outline[0].routeIndices, builder->RouteIndices());
}

TEST_F(KxMapRouteEdgeBuilderTest, RangesAreNeverMergedAndEveryVertexHasItsRouteIndex) {
  const auto builder = Build("r", {Straight("plain", 2, 0.0f), Straight("plain", 3, 1.0f)});
  const auto& ranges = Group(*builder, "r1");
  ASSERT_EQ(ranges.size(), 2u);
  EXPECT_EQ(ranges[0].first + ranges[0].count, ranges[1].first);
  EXPECT_EQ(ranges[0].style, ranges[1].style);
  ASSERT_EQ(builder->RouteIndices()->size(), builder->Geometry()->size());
  EXPECT_EQ(builder->Count(), 22u);
  // The first edge's vertices carry indices 0 and 1, the second's 1 to 3.
  EXPECT_EQ(std::set<float>(builder->RouteIndices()->begin(), builder->RouteIndices()->begin() + 10),
            (std::set<float>{0.0f, 1.0f}));
  EXPECT_EQ(std::set<float>(builder->RouteIndices()->begin() + 10, builder->RouteIndices()->end()),
            (std::set<float>{1.0f, 2.0f, 3.0f}));
  EXPECT_EQ(builder->RouteIndices()->front(), 0.0f);
  EXPECT_EQ(builder->RouteIndices()->back(), 3.0f);
}

TEST_F(KxMapRouteEdgeBuilderTest, TexturedAndInvisibleStylesGiveNoGeometry) {
  const auto builder = Build("r", {Straight("textured", 3), Straight("invisible", 3)});
  EXPECT_EQ(builder->Count(), 0u);
  EXPECT_TRUE(builder->RouteSegments()->empty());
  EXPECT_TRUE(builder->RouteIndices()->empty());
}

TEST_F(KxMapRouteEdgeBuilderTest, RoutesOfTwoNamesAreStoredUnderTwoKeys) {
  const auto a = Build("a", {Straight("plain", 2)});
  const auto b = Build("b", {Straight("outlined", 3)});
  EXPECT_TRUE(a->Deliver());
  EXPECT_TRUE(b->Deliver());
  const auto dataA = m_tile->GetOffsetRouteRenderData(KxMapCRC("a"));
  const auto dataB = m_tile->GetOffsetRouteRenderData(KxMapCRC("b"));
  ASSERT_TRUE(dataA);
  ASSERT_TRUE(dataB);
  EXPECT_EQ(dataA->GetVBO()->Count(), a->Count());
  EXPECT_EQ(dataB->GetVBO()->Count(), b->Count());
  EXPECT_EQ(&dataB->GetSegments(), b->RouteSegments().get()) << "shared, not copied";
  dataB->GetVBO()->Bake();
  EXPECT_TRUE(dataB->GetVBO()->GetGpuBuffer());
}

// A piece's end is flush (three vertices, no cap beyond it) where the route
// runs on: cut at the tile's edge (its side 8192 at level 12), there lying on
// the edge, or into the next edge from the same point in the same style at a
// gentle turn, both edges ending on the same line; capped (five) where the
// route starts, ends or turns sharply, and between two styles.
TEST_F(KxMapRouteEdgeBuilderTest, EndsAreFlushWhereTheRouteRunsOnAndCappedElsewhere) {
  const double side = 8192;
  const struct {
    const char* name;
    std::vector<KxMapRouteEdge> edges;
    std::vector<uint32_t> counts;  // of each edge's range
  } rows[] = {
      {"across the tile", {Through({{0, 4000, 3.5}, {side, 4100, 9.5}})}, {6}},
      {"from the route's start on the west edge", {Through({{0, 4000, 0}, {side, 4100, 9.5}})}, {8}},
      {"inside the tile", {Through({{100, 4000, 2}, {300, 4000, 3}})}, {10}},
      {"out through the north edge", {Through({{4000, 8000, 2}, {4100, side, 2.5}})}, {8}},
      {"into the next edge at 30 degrees",
       {Through({{100, 50, 1}, {200, 50, 2}}), Through({{200, 50, 3}, {200 + 86.6, 100, 4}})},
       {8, 8}},
      {"into an edge of another style", {Through({{100, 50, 1}, {200, 50, 2}}), Through({{200, 50, 3}, {300, 50, 4}}, "outlined")},
       {10, 10}},
      {"into the next edge at 60 degrees",
       {Through({{100, 50, 1}, {200, 50, 2}}), Through({{200, 50, 3}, {250, 50 + 86.6, 4}})},
       {10, 10}},
      {"into an edge elsewhere", {Through({{100, 50, 1}, {200, 50, 2}}), Through({{210, 50, 3}, {300, 50, 4}})},
       {10, 10}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto builder = Build("r", row.edges);
    const auto& ranges = Group(*builder, "r1");
    std::vector<uint32_t> counts;
    for (const auto& range : ranges) counts.push_back(range.count);
    EXPECT_EQ(counts, row.counts);
  }

  // Where a flush end lies: on the edge the piece is cut at, across the line.
  const auto vertices = [](const Builder& builder, size_t first, size_t count) {
    std::vector<std::array<float, 2>> at;
    for (size_t i = first; i < first + count; ++i) {
      const auto& v = (*builder.Geometry())[i];
      at.push_back({v.GetCoord(0) + v.GetOffsetVec(0), v.GetCoord(1) + v.GetOffsetVec(1)});
    }
    return at;
  };
  const auto north = Build("r", {Through({{4000, 8000, 2}, {4100, side, 2.5}})});
  for (const auto& p : vertices(*north, 5, 3)) EXPECT_EQ(p[1], float(side)) << "on the north edge";
  // The gentle joint: the first edge's last vertices are the second's first.
  const auto joint = Build("r", {Through({{100, 50, 1}, {200, 50, 2}}), Through({{200, 50, 3}, {286.6, 100, 4}})});
  const auto ends = vertices(*joint, 5, 2), starts = vertices(*joint, 9, 2);
  for (int k = 0; k < 2; ++k) {
    EXPECT_NEAR(ends[k][0], starts[k][0], 1e-3);
    EXPECT_NEAR(ends[k][1], starts[k][1], 1e-3);
  }
}
