// Traffic bands along road edges: separate and connected plain bands,
// animated bands, their vertex ranges and shift directions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "RenderEngine/Builders/KxMapOffsetEdgeBuilder.h"
#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "support/GlesDeviceFixture.h"
#include "support/StyleParamsTestUtil.h"
#include "support/TestTiles.h"

namespace {

using Kx::math::Point3d;
using Kx::math::QuadCoord;
using Edge = KxMapEdgeTemplate<Kx::math::Point<3, double> >;
using Spans = KxMapBaseEdgeBuilder::TrafficSegments;

const char* const kStyles = R"({"edge": {
  "separate": {"draw_group1": "g1", "color1": "#ff0000ff", "width1": 1.0, "traffic_shift": 0.5,
               "traffic_width": 0.4, "traffic_connected": false, "enable_animation": false},
  "connected": {"draw_group1": "g1", "color1": "#ff0000ff", "width1": 1.0, "traffic_shift": 0.5,
                "traffic_width": 0.4, "traffic_connected": true},
  "animated": {"draw_group1": "g1", "color1": "#ff0000ff", "width1": 1.0, "traffic_shift": 0.5,
               "traffic_width": 0.4, "enable_animation": true, "animation_textured": true,
               "animation_traffic_width": 0.8, "animation_texture_width": 64, "animation_texture_height": 32,
               "animation_texture_stretchfactor": 1.0},
  "no_shift": {"traffic_shift": 0.0, "traffic_width": 0.4, "enable_animation": true},
  "no_width": {"traffic_shift": 0.5, "traffic_width": 0.0, "enable_animation": true}
}})";

// Ten points eastward along y = 50, 100 units apart: point i at x = 100 i.
Edge Eastward(const std::string& style, const Spans& left, const Spans& right) {
  Edge edge("edge." + style);
  for (int i = 0; i < 10; ++i) edge.points->emplace_back(100.0 * i, 50, 0);
  edge.leftTraffic = left;
  edge.rightTraffic = right;
  return edge;
}

TrafficSegment Span(const char* id, uint32_t first, uint32_t count) {
  return TrafficSegment(KxMapCRC(id), first, count, "");
}

// The point indices (x / 100) the vertices of a range sit on, deduplicated
// in order.
template <typename V>
std::vector<int> PointsOf(const std::vector<V>& vertices, const TrafficSegment& range) {
  std::vector<int> points;
  for (uint32_t i = range.first; i < range.first + range.count; ++i) {
    const int point = int(std::lround(vertices[i].GetCoord(0) / 100.0));
    if (points.empty() || points.back() != point) points.push_back(point);
  }
  return points;
}

std::vector<int> Range(int from, int to) {
  std::vector<int> points;
  for (int i = from; i <= to; ++i) points.push_back(i);
  return points;
}

class TrafficBandsTest : public ::testing::Test {
 protected:
  TrafficBandsTest() {
    Kx::Test::MergeJson(*m_tiles.conf, kStyles);
    m_tile = m_tiles.Make(QuadCoord(3u, 5u, 12u));
  }

  std::shared_ptr<KxMapOffsetEdgeBuilder> Build(const std::vector<Edge>& edges, bool scrolling = false) {
    return std::make_shared<KxMapOffsetEdgeBuilder>(m_renderInterface, m_tile, KxMapBaseEdgeBuilder::eTile,
                                                    m_tiles.styles, "",
                                                    std::make_shared<std::deque<Edge> >(edges.begin(), edges.end()),
                                                    45.0, scrolling);
  }

  static Spans Ranges(const std::shared_ptr<KxMapBaseEdgeBuilder::TrafficSegmentMap>& map) {
    const auto found = map->find(KxMapBaseEdgeBuilder::TrafficKey());
    return found == map->end() ? Spans() : *found->second;
  }

  Kx::Test::TestTiles m_tiles;
  std::shared_ptr<KxMapTile> m_tile;
  std::weak_ptr<Kx::Graphics::RenderInterface> m_renderInterface;
};

TEST_F(TrafficBandsTest, ASeparateSpanIsOneCappedStripOverItsPoints) {
  const auto builder = Build({Eastward("separate", {}, {Span("jam", 2, 3)})});
  const Spans ranges = Ranges(builder->TrafficSegmentsByKey());
  ASSERT_EQ(ranges.size(), 1u);
  EXPECT_EQ(ranges[0].trafficId, KxMapCRC("jam"));
  EXPECT_EQ(ranges[0].style, "edge.separate");
  EXPECT_EQ(ranges[0].first, 0u);
  // Five at each cap, two at each of the two inner points.
  EXPECT_EQ(ranges[0].count, 14u);
  const auto& vertices = *builder->TrafficGeometry();
  EXPECT_EQ(PointsOf(vertices, ranges[0]), Range(2, 5));
  // The caps reach beyond the end points.
  EXPECT_FLOAT_EQ(vertices[0].GetCoord(0) + vertices[0].GetOffsetVec(0), 199.0f);
  EXPECT_FLOAT_EQ(vertices[13].GetCoord(0) + vertices[13].GetOffsetVec(0), 501.0f);
  EXPECT_TRUE(Ranges(builder->PatternedTrafficSegmentsByKey()).empty()) << "no animation without scrolling";
  EXPECT_EQ(builder->Count(), builder->Geometry()->size() + 14u);
}

// Neighbours as the decoder writes them share their boundary point: their
// ranges share its vertex pair and nothing more.
TEST_F(TrafficBandsTest, ConnectedSpansShareOneStripAndMeetWithoutAGap) {
  // Given out of order, recorded in the order of their first points.
  const auto builder = Build({Eastward("connected", {}, {Span("later", 5, 2), Span("jam", 2, 3)})});
  const auto& vertices = *builder->TrafficGeometry();
  EXPECT_EQ(vertices.size(), 20u) << "the whole edge, one vertex pair a point";
  const Spans ranges = Ranges(builder->TrafficSegmentsByKey());
  ASSERT_EQ(ranges.size(), 2u);
  EXPECT_EQ(ranges[0].trafficId, KxMapCRC("jam"));
  EXPECT_EQ(PointsOf(vertices, ranges[0]), Range(2, 5));
  EXPECT_EQ(ranges[0].first, 4u);
  EXPECT_EQ(ranges[1].trafficId, KxMapCRC("later"));
  EXPECT_EQ(PointsOf(vertices, ranges[1]), Range(5, 7));
  EXPECT_EQ(ranges[1].first, ranges[0].first + ranges[0].count - 2);
}

TEST_F(TrafficBandsTest, LeftBandsShiftLeftAndRightBandsRightInBothLists) {
  const auto builder = Build({Eastward("animated", {Span("west", 1, 2)}, {Span("east", 4, 2)}),
                              Eastward("connected", {Span("west", 1, 2)}, {Span("east", 4, 2)})},
                             true);
  struct Shift {
    float x, y;
  };
  auto shiftsOf = [](const auto& vertices, const TrafficSegment& range) {
    std::vector<std::pair<float, float> > shifts;
    for (uint32_t i = range.first; i < range.first + range.count; ++i)
      shifts.emplace_back(vertices[i].GetShiftVec(0), vertices[i].GetShiftVec(1));
    return shifts;
  };
  const Spans plain = Ranges(builder->TrafficSegmentsByKey());
  const Spans animated = Ranges(builder->PatternedTrafficSegmentsByKey());
  ASSERT_EQ(plain.size(), 4u) << "separate left and right, connected left and right";
  ASSERT_EQ(animated.size(), 2u);
  for (const auto* list : {&plain, &animated}) {
    for (const TrafficSegment& range : *list) {
      const float side = range.trafficId == KxMapCRC("west") ? 1.0f : -1.0f;
      const auto shifts = list == &plain ? shiftsOf(*builder->TrafficGeometry(), range)
                                         : shiftsOf(*builder->PatternedTrafficGeometry(), range);
      for (const auto& [x, y] : shifts) {
        EXPECT_FLOAT_EQ(x, 0.0f) << range.style;
        EXPECT_FLOAT_EQ(y, side) << range.style;
      }
    }
  }
}

TEST_F(TrafficBandsTest, ScrollingTrafficAddsAnAnimatedBandToEachPlainOne) {
  const auto builder = Build({Eastward("animated", {Span("a", 0, 2)}, {Span("b", 2, 3), Span("c", 7, 5)})}, true);
  const Spans plain = Ranges(builder->TrafficSegmentsByKey());
  const Spans animated = Ranges(builder->PatternedTrafficSegmentsByKey());
  ASSERT_EQ(plain.size(), 3u);
  // The right span past the edge's end is not animated; on the left it
  // would be clipped.
  ASSERT_EQ(animated.size(), 2u);
  EXPECT_EQ(animated[0].trafficId, KxMapCRC("a"));
  EXPECT_EQ(animated[1].trafficId, KxMapCRC("b"));
  const auto& patterned = *builder->PatternedTrafficGeometry();
  // Flush ends: three vertices at each end, two at each inner point.
  EXPECT_EQ(animated[1].count, 10u);
  // Right bands run against the edge's direction, u growing from its end.
  EXPECT_EQ(PointsOf(patterned, animated[1]), (std::vector<int>{5, 4, 3, 2}));
  EXPECT_FLOAT_EQ(patterned[animated[1].first].GetTexCoord(0), 0.0f);
  // u = length / (2 width 2^zoom · 64/32).
  const float repeat = float(2 * 0.8 * std::pow(2.0, m_tile->GetZoomLevel()) * 2.0);
  EXPECT_FLOAT_EQ(patterned[animated[1].first + animated[1].count - 1].GetTexCoord(0), 300.0f / repeat);
  // The plain band of the clipped span still stops at the edge's end.
  EXPECT_EQ(PointsOf(*builder->TrafficGeometry(), plain[2]), Range(7, 9));

  const auto clipped = Build({Eastward("animated", {Span("c", 7, 5)}, {})}, true);
  const Spans left = Ranges(clipped->PatternedTrafficSegmentsByKey());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(PointsOf(*clipped->PatternedTrafficGeometry(), left[0]), Range(7, 9));
}

TEST_F(TrafficBandsTest, NothingWithoutShiftWidthOrPoints) {
  for (const char* style : {"no_shift", "no_width"}) {
    const auto builder = Build({Eastward(style, {Span("a", 1, 2)}, {Span("b", 1, 2)})}, true);
    EXPECT_TRUE(builder->TrafficGeometry()->empty()) << style;
    EXPECT_TRUE(builder->PatternedTrafficGeometry()->empty()) << style;
    EXPECT_TRUE(Ranges(builder->TrafficSegmentsByKey()).empty()) << style;
  }
  // A span of count 0 is a single point: no strip, no range.
  const auto single = Build({Eastward("animated", {Span("a", 4, 0)}, {Span("b", 4, 0)})}, true);
  EXPECT_TRUE(single->TrafficGeometry()->empty());
  EXPECT_TRUE(single->PatternedTrafficGeometry()->empty());
  EXPECT_TRUE(Ranges(single->TrafficSegmentsByKey()).empty());
  EXPECT_TRUE(Ranges(single->PatternedTrafficSegmentsByKey()).empty());
}

TEST_F(TrafficBandsTest, ConnectedSpansEndingPastTheEdgeHoldNothingBack) {
  // A span that can never end is left out: the one after it is recorded as
  // if alone.
  const auto builder = Build({Eastward("connected", {}, {Span("long", 2, 100), Span("short", 5, 2)})});
  const Spans ranges = Ranges(builder->TrafficSegmentsByKey());
  ASSERT_EQ(ranges.size(), 1u);
  EXPECT_EQ(ranges[0].trafficId, KxMapCRC("short"));
  EXPECT_EQ(PointsOf(*builder->TrafficGeometry(), ranges[0]), Range(5, 7));

  // The count of a reversed source reference: its end does not wrap round
  // to a real point.
  const auto reversed = Build({Eastward("connected", {Span("reversed", 5, 0xFFFFFFFEu)}, {})});
  EXPECT_TRUE(Ranges(reversed->TrafficSegmentsByKey()).empty());
  // Separate bands clip it to the edge.
  const auto separate = Build({Eastward("separate", {Span("reversed", 5, 0xFFFFFFFEu)}, {})});
  const Spans clipped = Ranges(separate->TrafficSegmentsByKey());
  ASSERT_EQ(clipped.size(), 1u);
  EXPECT_EQ(PointsOf(*separate->TrafficGeometry(), clipped[0]), Range(5, 9));
}

// The edge's point indices the vertices of a range sit on, deduplicated in
// order; -1 for a vertex on no point of the edge.
template <typename V>
std::vector<int> EdgePointsOf(const std::vector<V>& vertices, const TrafficSegment& range, const Edge& edge) {
  std::vector<int> found;
  for (uint32_t i = range.first; i < range.first + range.count; ++i) {
    int point = -1;
    for (size_t p = 0; p < edge.points->size() && point < 0; ++p) {
      const auto& at = (*edge.points)[p];
      if (float(at[0]) == vertices[i].GetCoord(0) && float(at[1]) == vertices[i].GetCoord(1)) point = int(p);
    }
    if (found.empty() || found.back() != point) found.push_back(point);
  }
  return found;
}

// Each connected span covers exactly its own points, whatever the turns
// and its neighbours: a span across a cut keeps its part before the turn,
// and the corner at a cut belongs to the span ending there only.
TEST_F(TrafficBandsTest, ConnectedSpansCoverTheirOwnPointsAcrossTurnsAndNeighbours) {
  Edge turn("edge.connected");  // a right angle at point 2, sharper than 45 degrees
  turn.points->assign({Point3d(0, 100, 0), Point3d(60, 100, 0), Point3d(120, 100, 0), Point3d(120, 160, 0),
                       Point3d(120, 220, 0)});
  const Edge straight = Eastward("connected", {}, {});
  struct Case {
    const char* name;
    const Edge& edge;
    Spans spans;
    std::vector<std::vector<int> > points;  // per span, in the order given
  };
  const Case cases[] = {
      {"across the turn", turn, {Span("a", 0, 4)}, {Range(0, 4)}},
      {"ending and starting at the turn", turn, {Span("a", 0, 2), Span("b", 2, 2)}, {Range(0, 2), Range(2, 4)}},
      {"the same points twice", straight, {Span("a", 2, 3), Span("b", 2, 3)}, {Range(2, 5), Range(2, 5)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Edge edge = c.edge;
    edge.rightTraffic = c.spans;
    const auto builder = Build({edge});
    const Spans ranges = Ranges(builder->TrafficSegmentsByKey());
    ASSERT_EQ(ranges.size(), c.spans.size());
    for (size_t i = 0; i < ranges.size(); ++i) {
      EXPECT_EQ(ranges[i].trafficId, c.spans[i].trafficId);
      EXPECT_EQ(EdgePointsOf(*builder->TrafficGeometry(), ranges[i], edge), c.points[i]);
    }
    // Neighbours share a vertex pair at most.
    if (ranges.size() == 2 && c.points[0].back() == c.points[1].front()) {
      EXPECT_EQ(ranges[1].first, ranges[0].first + ranges[0].count - 2);
    }
  }
}

// A point that is not finite is left out of the band as it is of the
// road's strip; the spans still count the edge's points.
TEST_F(TrafficBandsTest, ConnectedBandsRunOverTheRoadsKeptPoints) {
  Edge edge = Eastward("connected", {}, {Span("whole", 0, 9), Span("over", 3, 2), Span("gone", 4, 0)});
  (*edge.points)[4][0] = std::nan("");
  const auto builder = Build({edge});
  const auto& vertices = *builder->TrafficGeometry();
  for (const auto& v : vertices) {
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(std::isfinite(v.GetCoord(i)));
      ASSERT_TRUE(std::isfinite(v.GetOffsetVec(i)));
      ASSERT_TRUE(std::isfinite(v.GetShiftVec(i)));
    }
  }
  const Spans ranges = Ranges(builder->TrafficSegmentsByKey());
  ASSERT_EQ(ranges.size(), 2u) << "a span of one dropped point covers nothing";
  EXPECT_EQ(EdgePointsOf(vertices, ranges[0], edge), (std::vector<int>{0, 1, 2, 3, 5, 6, 7, 8, 9}));
  EXPECT_EQ(EdgePointsOf(vertices, ranges[1], edge), (std::vector<int>{3, 5}));
  // The same points as the road's strip.
  std::set<std::pair<float, float> > road, band;
  for (const auto& v : *builder->Geometry()) road.emplace(v.GetCoord(0), v.GetCoord(1));
  for (const auto& v : vertices) band.emplace(v.GetCoord(0), v.GetCoord(1));
  EXPECT_EQ(band, road);
}

TEST_F(TrafficBandsTest, ARepeatedPointGivesFiniteVerticesOnly) {
  for (const char* style : {"connected", "separate", "animated"}) {
    Edge edge = Eastward(style, {Span("a", 0, 10)}, {Span("b", 1, 8)});
    edge.points->insert(edge.points->begin() + 4, (*edge.points)[4]);
    const auto builder = Build({edge}, true);
    ASSERT_FALSE(builder->TrafficGeometry()->empty()) << style;
    for (const auto& v : *builder->TrafficGeometry()) {
      for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(std::isfinite(v.GetOffsetVec(i))) << style;
        ASSERT_TRUE(std::isfinite(v.GetShiftVec(i))) << style;
      }
    }
    for (const auto& v : *builder->PatternedTrafficGeometry()) {
      for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(std::isfinite(v.GetOffsetVec(i))) << style;
        ASSERT_TRUE(std::isfinite(v.GetShiftVec(i))) << style;
      }
    }
  }
}

TEST_F(TrafficBandsTest, ConnectedCornersKeepTheBandsDistanceFromBothSegments) {
  // A right-angled turn left at (100, 0), within a break angle of 100.
  Edge edge("edge.connected");
  edge.points->assign({Point3d(0, 0, 0), Point3d(100, 0, 0), Point3d(100, 100, 0)});
  edge.rightTraffic.push_back(Span("a", 0, 2));
  const auto builder = std::make_shared<KxMapOffsetEdgeBuilder>(
      m_renderInterface, m_tile, KxMapBaseEdgeBuilder::eTile, m_tiles.styles, "",
      std::make_shared<std::deque<Edge> >(1, edge), 100.0, false);
  const auto& v = *builder->TrafficGeometry();
  ASSERT_EQ(v.size(), 6u);
  // The corner's mitre is (1, -1); moved along the shift, the band keeps a
  // distance of 1 from both segments.
  EXPECT_FLOAT_EQ(v[3].GetOffsetVec(0), 1.0f);
  EXPECT_FLOAT_EQ(v[3].GetOffsetVec(1), -1.0f);
  EXPECT_FLOAT_EQ(v[2].GetOffsetVec(0), -1.0f);
  EXPECT_FLOAT_EQ(v[3].GetShiftVec(0), 1.0f);
  EXPECT_FLOAT_EQ(v[3].GetShiftVec(1), -1.0f);
  // The ends carry their segment's normal.
  EXPECT_FLOAT_EQ(v[0].GetShiftVec(1), -1.0f);
  EXPECT_FLOAT_EQ(v[5].GetShiftVec(0), 1.0f);
}

class TrafficDeliveryTest : public Kx::Test::GlesDeviceFixture {
 protected:
  void SetUp() override {
    GlesDeviceFixture::SetUp();
    Kx::Test::MergeJson(*m_tiles.conf, kStyles);
    m_tile = m_tiles.Make(QuadCoord(3u, 5u, 12u), m_device);
    m_renderInterface = m_device;
  }

  Kx::Test::TestTiles m_tiles;
  std::shared_ptr<KxMapTile> m_tile;
  std::weak_ptr<Kx::Graphics::RenderInterface> m_renderInterface;
};

TEST_F(TrafficDeliveryTest, TheTileGetsBothBandListsWithTheirRanges) {
  std::vector<Edge> edges = {Eastward("animated", {Span("a", 1, 3)}, {Span("b", 2, 2)})};
  KxMapOffsetEdgeBuilder builder(m_renderInterface, m_tile, KxMapBaseEdgeBuilder::eTile, m_tiles.styles, "",
                                 std::make_shared<std::deque<Edge> >(edges.begin(), edges.end()), 45.0, true);
  EXPECT_TRUE(builder.Deliver());
  const auto traffic = m_tile->GetOffsetTrafficRenderData();
  ASSERT_TRUE(traffic);
  EXPECT_EQ(builder.TrafficSegmentsByKey().get(), &traffic->GetSegments()) << "shared, not copied";
  EXPECT_EQ(builder.TrafficGeometry()->size(), traffic->GetVBO()->Count());
  const auto patterned = m_tile->GetOffsetPatternedTrafficRenderData();
  ASSERT_TRUE(patterned);
  EXPECT_EQ(builder.PatternedTrafficGeometry()->size(), patterned->GetVBO()->Count());
}

}  // namespace
