// Turn arrows at the built-in default style: reach, widths, hairpins,
// overlaps with the next manoeuvre, invalid levels and the heads.
#include "RenderEngine/Overlays/KxMapArrow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultViewConf.h"
#include "foundation/Math/GlobalGrid.h"
#include "support/LogCapture.h"
#include "support/StyleParamsTestUtil.h"

namespace {

using Kx::math::Point3d;
using Polyline = std::vector<Point3d>;
using Vec3 = Kx::math::Vec<3, double>;

KxMapRouteEdgesPtr Edges(const std::vector<Polyline>& lines) {
  auto edges = std::make_shared<KxMapRouteEdges>();
  for (const Polyline& line : lines) {
    KxMapRouteEdge edge("route");
    for (const Point3d& p : line) edge.points->emplace_back(p, 0.0f);
    edges->push_back(edge);
  }
  return edges;
}

KxMapArrowParams Style(const char* json = nullptr) {
  auto conf = std::make_shared<KxMapConf>(configs_default_view_json);
  if (json) Kx::Test::MergeJson(*conf, json);
  return KxMapArrowParams(conf, "route_arrows.default");
}

const Point3d kOrigin(1000, 2000, 0);
Point3d At(double x, double y = 0) { return Point3d(kOrigin[0] + x, kOrigin[1] + y, 0); }

// A straight route along x: edge 0 from 0 to 100, edge 1 from 100 to 200,
// the arrow's manoeuvre at 100.
KxMapArrow Straight(const KxMapArrowParams& style = Style()) {
  return KxMapArrow(nullptr, style, Edges({{At(0), At(100)}, {At(100), At(200)}}), kOrigin, 1, 0);
}

std::vector<Point3d> Points(const KxMapArrow::GraphPtr& graph) {
  std::vector<Point3d> points;
  for (const auto& edge : graph->edges()) points.insert(points.end(), edge.points().begin(), edge.points().end());
  return points;
}

// Largest |y| over a range of the level's vertices.
float HalfWidth(const KxMapArrow::RenderData& data, const KxMapArrow::Range& range) {
  float most = 0;
  for (uint32_t i = range.first; i < range.first + range.second; ++i) {
    most = std::max(most, std::fabs((*data.m_vbo->GetVertices())[i].GetCoord(1)));
  }
  return most;
}

void ExpectNear(const Point3d& a, const Point3d& b, double tolerance = 1e-9) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], tolerance) << i;
}

TEST(KxMapArrowTest, ReachesAlongTheRouteAroundTheManoeuvre) {
  KxMapArrow arrow = Straight();
  // 27 units back and 27 forward at level 0, relative to the origin.
  const auto graph = arrow.buildSegmentEdges(27, 27);
  ASSERT_EQ(graph->edges().size(), 2u);
  const std::vector<Point3d> expected = {Point3d(73, 0, 0), Point3d(100, 0, 0), Point3d(100, 0, 0),
                                         Point3d(127, 0, 0)};
  const auto points = Points(graph);
  ASSERT_EQ(points.size(), expected.size());
  for (size_t i = 0; i < points.size(); ++i) ExpectNear(points[i], expected[i]);

  // Backward beyond the route's start takes the whole edge; no backward part
  // for a manoeuvre at the first edge.
  EXPECT_EQ(Points(arrow.buildSegmentEdges(500, 10)).front(), Point3d(0, 0, 0));
  KxMapArrow first(nullptr, Style(), Edges({{At(0), At(100)}}), kOrigin, 0, 0);
  EXPECT_EQ(Points(first.buildSegmentEdges(50, 10)).front(), Point3d(0, 0, 0));
  EXPECT_EQ(first.buildSegmentEdges(50, 10)->edges().size(), 1u);

  const auto level0 = arrow.GetRenderData(0);
  EXPECT_FALSE(arrow.IsUTurn());
  EXPECT_FLOAT_EQ(HalfWidth(level0, level0.m_shaftOuter), 6.75f);  // a 13.5-unit shaft
  EXPECT_FLOAT_EQ(HalfWidth(level0, level0.m_shaftInner), 6.0f);
  EXPECT_EQ(level0.m_outerColor, KxMapColor(128, 51, 51, 255));
  EXPECT_EQ(level0.m_innerColor, KxMapColor(255, 144, 0, 255));
  EXPECT_EQ(level0.m_headOuter.second, 6u);
  EXPECT_EQ(level0.m_vbo->Count(), level0.m_headInner.first + 6);
  const auto level3 = arrow.GetRenderData(3);
  EXPECT_FLOAT_EQ(HalfWidth(level3, level3.m_shaftOuter), 39.6f);
  EXPECT_FLOAT_EQ(HalfWidth(level3, level3.m_shaftInner), 34.8f);
}

// A manoeuvre on or just east of the 180th meridian on a route from the
// west of it: the arrow reaches back the short way across the meridian, one
// band around its anchor, the manoeuvre taken the short way from the route's
// origin; its vertices, 32-bit floats relative to the origin, lie beside it
// and keep their fractions, as at Greenwich.
TEST(KxMapArrowTest, ReachesBackAcrossThe180thMeridianBesideItsOrigin) {
  const double world = Kx::math::grid::Size;
  const Point3d origin(world - 100, 2000, 0);
  for (const double east : {0.0, 5.25}) {
    SCOPED_TRACE(east);
    const Point3d manoeuvre(east, 2000, 0);
    KxMapArrow arrow(nullptr, Style(), Edges({{origin, manoeuvre}, {manoeuvre, Point3d(east + 100, 2000, 0)}}),
                     origin, 1, 0);
    ExpectNear(arrow.Anchor(), Point3d(world + east, 2000, 0));
    const std::vector<Point3d> expected = {Point3d(73 + east, 0, 0), Point3d(100 + east, 0, 0),
                                           Point3d(100 + east, 0, 0), Point3d(127 + east, 0, 0)};
    const auto points = Points(arrow.buildSegmentEdges(27, 27));
    ASSERT_EQ(points.size(), expected.size());
    for (size_t i = 0; i < points.size(); ++i) ExpectNear(points[i], expected[i]);
    const auto level0 = arrow.GetRenderData(0);
    const auto& vertices = *level0.m_vbo->GetVertices();
    ASSERT_GT(level0.m_shaftOuter.second, 0u);
    for (uint32_t i = 0; i < level0.m_shaftOuter.second; ++i) {
      const float x = vertices[level0.m_shaftOuter.first + i].GetCoord(0);
      EXPECT_TRUE(x >= 60 + east && x <= 140 + east) << "vertex " << i << " at x " << x;
    }
    EXPECT_FLOAT_EQ(HalfWidth(level0, level0.m_shaftOuter), 6.75f);
  }
}

// A 170-degree hairpin: the legs move apart by 0.7 half-widths each and the
// turn point is held twice; an exact reversal takes its side from the
// stretch-right flag.
TEST(KxMapArrowTest, AHairpinSplitsIntoTwoLanes) {
  const double a = 170 * M_PI / 180;
  const Point3d p0(0, 0, 0), p1(50, 0, 0), p2(50 + 50 * std::cos(a), 50 * std::sin(a), 0);
  auto graph = std::make_shared<Kx::math::Graph<double>>();
  graph->NewEdge();
  for (const Point3d& p : {p0, p1, p2}) graph->AddPoint(p);
  KxMapArrow arrow = Straight();
  const auto points = Points(arrow.handleUTurns(graph, 10));
  EXPECT_TRUE(arrow.IsUTurn());
  ASSERT_EQ(points.size(), 4u);
  const Vec3 offset = points[0] - p0;
  EXPECT_NEAR(Kx::math::magnitude(offset), 7.0, 1e-9);
  ExpectNear(points[1], p1 + offset);
  ExpectNear(points[2], p1 - offset);
  ExpectNear(points[3], p2 - offset);
  EXPECT_LT(offset[1], 0);  // turning left, the way in moves right

  for (bool right : {false, true}) {
    SCOPED_TRACE(right);
    auto reversal = std::make_shared<Kx::math::Graph<double>>();
    reversal->NewEdge();
    for (const Point3d& p : {Point3d(0, 0, 0), Point3d(50, 0, 0), Point3d(20, 0, 0)}) reversal->AddPoint(p);
    KxMapArrowParams style = Style();
    style.SetStretchRight(right);
    KxMapArrow reversing = Straight(style);
    Kx::Test::TopicLevelScope info("KxMapArrow", Kx::Foundation::LogLevel_Info);
    Kx::Test::LogCapture log;
    const auto lanes = Points(reversing.handleUTurns(reversal, 10));
    EXPECT_TRUE(reversing.IsUTurn());
    EXPECT_TRUE(log.Contains("Arrow turns back on itself.\n"));
    EXPECT_NEAR(lanes[0][1], right ? 7.0 : -7.0, 1e-9);
  }

  // A straight graph comes back as it was.
  KxMapArrow straight = Straight();
  const auto cut = straight.buildSegmentEdges(27, 27);
  EXPECT_EQ(Points(straight.handleUTurns(cut, 10)), Points(cut));
  EXPECT_FALSE(straight.IsUTurn());
}

// Every vertex of a level as (x, y, z, u, v), and its four ranges.
std::vector<std::vector<double>> Drawn(KxMapArrow& arrow, uint32_t level) {
  const auto data = arrow.GetRenderData(level);
  std::vector<std::vector<double>> drawn;
  for (const auto& v : *data.m_vbo->GetVertices())
    drawn.push_back({v.GetCoord(0), v.GetCoord(1), v.GetCoord(2), double(v.GetTexCoord(0)), double(v.GetTexCoord(1))});
  for (const auto& range : {data.m_shaftOuter, data.m_shaftInner, data.m_headOuter, data.m_headInner})
    drawn.push_back({double(range.first), double(range.second)});
  return drawn;
}

// A U-turn 150 units east and back along one street, the manoeuvre where the
// second edge starts: the points the router repeats (the turn point at the
// end of the first edge or at the start of the second, or every point)
// change no arrow; it stays a hairpin, the same at every level.
TEST(KxMapArrowTest, RepeatedPointsChangeNoUTurn) {
  const Polyline east = {At(0), At(50), At(100), At(150)}, west = {At(150), At(100), At(50), At(0)};
  const auto twice = [](const Polyline& line) {
    Polyline doubled;
    for (const Point3d& p : line) doubled.insert(doubled.end(), {p, p});
    return doubled;
  };
  KxMapArrow plain(nullptr, Style(), Edges({east, west}), kOrigin, 1, 0);
  const struct {
    const char* name;
    std::vector<Polyline> edges;
  } variants[] = {
      {"the turn point twice at the end of the first edge", {{At(0), At(50), At(100), At(150), At(150)}, west}},
      {"the turn point twice at the start of the second edge", {east, {At(150), At(150), At(100), At(50), At(0)}}},
      {"every point twice", {twice(east), twice(west)}},
  };
  for (const uint32_t level : {0u, 3u}) {
    const auto expected = Drawn(plain, level);
    ASSERT_TRUE(plain.IsUTurn());
    for (const auto& variant : variants) {
      SCOPED_TRACE(std::string(variant.name) + " at level " + std::to_string(level));
      KxMapArrow arrow(nullptr, Style(), Edges(variant.edges), kOrigin, 1, 0);
      EXPECT_EQ(Drawn(arrow, level), expected);
      EXPECT_TRUE(arrow.IsUTurn());
    }
  }

  // A zero-length step keeps the way in: the reversal after it splits the
  // lanes as without it.
  auto repeated = std::make_shared<Kx::math::Graph<double>>();
  repeated->NewEdge();
  for (const Point3d& p : {Point3d(0, 0, 0), Point3d(50, 0, 0), Point3d(50, 0, 0), Point3d(20, 0, 0)})
    repeated->AddPoint(p);
  KxMapArrow reversing = Straight();
  const auto lanes = Points(reversing.handleUTurns(repeated, 10));
  EXPECT_TRUE(reversing.IsUTurn());
  ASSERT_FALSE(lanes.empty());
  EXPECT_NEAR(std::fabs(lanes.front()[1]), 7.0, 1e-9);
  EXPECT_NEAR(lanes.back()[1], -lanes.front()[1], 1e-9);
}

TEST(KxMapArrowTest, OverlapsTheNextManoeuvreWithinItsLength) {
  const auto edges = Edges({{At(0), At(40)}, {At(40), At(100)}, {At(100), At(160)}});
  EXPECT_TRUE(KxMapArrow(nullptr, Style(), edges, kOrigin, 0, 1).OverlapsNext(0, 54));
  EXPECT_FALSE(KxMapArrow(nullptr, Style(), edges, kOrigin, 1, 2).OverlapsNext(0, 54));
  EXPECT_TRUE(KxMapArrow(nullptr, Style(), edges, kOrigin, 1, 2).OverlapsNext(0, 60));  // used up at the vertex
  EXPECT_FALSE(KxMapArrow(nullptr, Style(), edges, kOrigin, 2, 0).OverlapsNext(0, 1000));  // the last arrow
}

// Levels beyond the width lists, or past 30 with lists a document made long,
// are logged once and stay empty.
TEST(KxMapArrowTest, AnInvalidLevelIsLoggedOnceAndDrawsNothing) {
  KxMapArrow arrow = Straight();
  Kx::Test::LogCapture log;
  for (int i = 0; i < 2; ++i) {
    const auto data = arrow.GetRenderData(17);
    EXPECT_FALSE(data.m_vbo);
    EXPECT_EQ(data.m_headOuter, KxMapArrow::Range(0, 0));
  }
  EXPECT_EQ(log.Count("KxMapArrow::BuildArrow(17): invalid parameters"), 1u);

  std::string widths = "[";
  for (int i = 0; i < 40; ++i) widths += std::string(i ? ", " : "") + "1";
  widths += "]";
  KxMapArrow longLists = Straight(
      Style(("{\"route_arrows\": {\"default\": {\"outer_width\": " + widths + ", \"inner_width\": " + widths + "}}}")
                .c_str()));
  EXPECT_TRUE(longLists.GetRenderData(30).m_vbo);
  EXPECT_FALSE(longLists.GetRenderData(31).m_vbo);
  EXPECT_EQ(log.Count("KxMapArrow::BuildArrow(31): invalid parameters"), 1u);
}

TEST(KxMapArrowTest, HeadsSitAtTheFrontEnd) {
  // Level 12: no inner width, so no inner shaft and an inner head of one point.
  KxMapArrow arrow = Straight();
  const auto level12 = arrow.GetRenderData(12);
  EXPECT_EQ(level12.m_shaftInner.second, 0u);
  const auto& v = *level12.m_vbo->GetVertices();
  for (uint32_t i = 1; i < 6; ++i) {
    EXPECT_EQ(v[level12.m_headInner.first + i].GetCoord(0), v[level12.m_headInner.first].GetCoord(0)) << i;
  }

  // Without a detached head the outer head is the inner head's size, moved
  // (6.75 - 6.0) / 2 forward.
  const auto attached = Straight(Style(R"({"route_arrows": {"default": {"detached_head": false}}})")).BuildArrow(0);
  const auto& w = *attached.m_vbo->GetVertices();
  for (uint32_t i = 0; i < 6; ++i) {
    const auto& outer = w[attached.m_headOuter.first + i];
    const auto& inner = w[attached.m_headInner.first + i];
    EXPECT_FLOAT_EQ(outer.GetCoord(0), inner.GetCoord(0) + 0.375f) << i;
    EXPECT_FLOAT_EQ(outer.GetCoord(1), inner.GetCoord(1)) << i;
  }
  // The detached outer head is a square of 3.4 x 6.75 around the end point
  // (127, 0), v running forward.
  const auto detached = arrow.GetRenderData(0);
  const auto& d = *detached.m_vbo->GetVertices();
  const auto& corner = d[detached.m_headOuter.first + 4];  // P4: front, -p side
  EXPECT_FLOAT_EQ(corner.GetCoord(0), 127 + 11.475f);
  EXPECT_FLOAT_EQ(corner.GetCoord(1), 11.475f);
  EXPECT_EQ(corner.GetTexCoord(1), 32767);

  // Two equal points at the front end: the head follows the segment before.
  KxMapArrow doubled(nullptr, Style(), Edges({{At(0), At(100)}, {At(100), At(110), At(110)}}), kOrigin, 1, 0);
  const auto ends = doubled.GetRenderData(0);
  for (uint32_t i = 0; i < ends.m_vbo->Count(); ++i) {
    ASSERT_TRUE(std::isfinite((*ends.m_vbo->GetVertices())[i].GetCoord(0))) << i;
  }
  EXPECT_FLOAT_EQ((*ends.m_vbo->GetVertices())[ends.m_headOuter.first + 4].GetCoord(0), 110 + 11.475f);

  // No geometry around the manoeuvre: logged, heads at the origin.
  Kx::Test::LogCapture log;
  KxMapArrow empty(nullptr, Style(), Edges({{At(0)}}), kOrigin, 0, 0);
  const auto none = empty.GetRenderData(0);
  EXPECT_TRUE(log.Contains("empty geometry (did you forget to call KxMapRouteData::NewEdge?)"));
  EXPECT_EQ(none.m_shaftOuter.second, 0u);
  EXPECT_EQ(none.m_headOuter.second, 6u);
  EXPECT_EQ((*none.m_vbo->GetVertices())[none.m_headOuter.first].GetCoord(0), 0.0f);
}

}  // namespace
