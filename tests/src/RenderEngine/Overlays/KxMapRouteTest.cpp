// A route's origin, bounds, path, arrows and the point ahead of the vehicle.
#include "RenderEngine/Overlays/KxMapRoute.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "RenderEngine/Config/KxMapArrowParams.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultViewConf.h"
#include "RenderEngine/Overlays/KxMapArrow.h"
#include "foundation/Math/GlobalGrid.h"

namespace {

using Kx::math::Point3d;
using Segments = std::vector<KxMapRoute::Segment>;

KxMapArrowParams Style() {
  return KxMapArrowParams(std::make_shared<KxMapConf>(configs_default_view_json), "route_arrows.default");
}

// Makes a route named "r" with one edge per inner list of points. The name matters to
// KeepHostSwitches, which matches routes by it. The device arguments are null, as these tests draw
// nothing.
std::shared_ptr<KxMapRoute> Route(const std::vector<std::vector<Point3d>>& lines, Segments segments = {},
                                  std::vector<uint32_t> table = {}) {
  auto edges = std::make_shared<KxMapRouteEdges>();
  for (const auto& line : lines) {
    KxMapRouteEdge edge("route");
    for (const Point3d& p : line) edge.points->emplace_back(p, 0.0f);
    edges->push_back(edge);
  }
  return std::make_shared<KxMapRoute>(nullptr, nullptr, "r", Style(), edges,
                                      std::make_shared<Segments>(std::move(segments)),
                                      std::make_shared<std::vector<uint32_t>>(std::move(table)), Point3d(),
                                      Point3d());
}

TEST(KxMapRouteTest, OriginBoundsAndPathFollowThePoints) {
  const Point3d a(1000, 2000, 5), b(1300, 2400, 5), c(1600, 1800, 5);
  const struct {
    std::vector<Point3d> points;
    size_t pathPoints;
    // Control points exist for a path of exactly two points. {a, a, b} becomes such a path once
    // the repeated a is dropped, so it gets one set, while one point or three points get none.
    size_t controlVectors;
  } cases[] = {{{a}, 1, 0}, {{a, a, b}, 2, 1}, {{a, b, c}, 3, 0}};
  for (const auto& t : cases) {
    SCOPED_TRACE(t.points.size());
    const auto route = Route({t.points});
    EXPECT_EQ(route->GetOrigin().Raw(), a);
    EXPECT_EQ(route->GetPath().Edge().size(), t.pathPoints);
    // One length per pair of neighbouring points that remain, so a single point gives zero
    // lengths.
    EXPECT_EQ(route->GetPath().Lengths().size(), t.pathPoints - 1);
    EXPECT_EQ(route->GetPath().ControlPoints().size(), t.controlVectors);
    EXPECT_TRUE(route->IsVisible());
    EXPECT_FALSE(route->IsHighlighted());
    EXPECT_EQ(route->GetIndexOfPointAheadOfVehicle(), 0u);
    // Each bound starts at the opposite extreme, so the first point replaces all four. The
    // comparisons below can be exact because the expected values go through the same conversions.
    double north = -90, south = 90, east = -180, west = 180;
    for (const Point3d& p : t.points) {
      north = std::max(north, Kx::math::globalToLat(p));
      south = std::min(south, Kx::math::globalToLat(p));
      east = std::max(east, Kx::math::globalToLon(p));
      west = std::min(west, Kx::math::globalToLon(p));
    }
    EXPECT_EQ(route->GetNorthBound(), north);
    EXPECT_EQ(route->GetSouthBound(), south);
    EXPECT_EQ(route->GetEastBound(), east);
    EXPECT_EQ(route->GetWestBound(), west);
  }
  EXPECT_EQ(Route({{a}})->GetPath().TotalLength(), 0.0);
  // Without points: the bounds collapse onto the global point (0, 0, 0).
  const auto empty = Route({});
  // Global x = 0 is longitude -180, which is where the west bound of a route without points ends
  // up.
  EXPECT_EQ(empty->GetNorthBound(), empty->GetSouthBound());
  EXPECT_EQ(empty->GetWestBound(), -180.0);
}

// A segment with a null style takes the route's own, and one with a style keeps it. Only segment 1
// has its own here, so arrow 1 shows the colour 1, 2, 3, 4 and arrow 2 the default one.
TEST(KxMapRouteTest, OneDisabledArrowPerSegmentInTheSegmentsStyle) {
  auto own = std::make_shared<KxMapArrowParams>(Style());
  own->SetOuterColor(1, 2, 3, 4);
  const std::vector<std::vector<Point3d>> lines = {{Point3d(0, 0, 0), Point3d(100, 0, 0)},
                                                   {Point3d(100, 0, 0), Point3d(200, 0, 0)},
                                                   {Point3d(200, 0, 0), Point3d(300, 0, 0)}};
  const auto route = Route(lines, {{0, 0, nullptr}, {1, 1, own}, {2, 2, nullptr}});
  ASSERT_EQ(route->ArrowsCount(), 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_FALSE(route->GetArrow(i)->IsEnabled()) << i;
    EXPECT_EQ(route->GetArrow(i)->FirstEdge(), i);
  }
  EXPECT_EQ(route->GetArrow(0)->NextFirstEdge(), 1u);
  EXPECT_EQ(route->GetArrow(2)->NextFirstEdge(), 0u);  // the last reaches round to segment 0
  // An index past the last segment gives a null arrow.
  EXPECT_FALSE(route->GetArrow(3));
  EXPECT_EQ(route->GetArrow(1)->GetRenderData(0).m_outerColor, KxMapColor(1, 2, 3, 4));
  EXPECT_EQ(route->GetArrow(2)->GetRenderData(0).m_outerColor, KxMapColor(128, 51, 51, 255));

  route->EnableArrow(1);
  // There is no arrow 7: the call is ignored and arrow 1 stays enabled.
  route->EnableArrow(7);
  EXPECT_TRUE(route->IsArrowEnabled(1));
  route->EnableAllArrows();
  // Switching one arrow off after enabling all of them leaves the others on, as arrow 2 shows.
  route->DisableArrow(0);
  EXPECT_FALSE(route->IsArrowEnabled(0));
  EXPECT_TRUE(route->IsArrowEnabled(2));
  route->DisableAllArrows();
  EXPECT_FALSE(route->IsArrowEnabled(2));
}

// Segment 1's first edge entry is 3; entries 4 and 5 hold 40 and 120, and
// the route has 130 points: the host's edge 4 has points 40 to 119, edge 5
// points 120 to 129.
TEST(KxMapRouteTest, ThePointAheadIsTheEdgesFirstIndexPlusThePoint) {
  std::vector<Point3d> points;
  for (int i = 0; i < 130; ++i) points.emplace_back(i, 0, 0);
  const Segments segments = {{0, 0, nullptr}, {0, 3, nullptr}};
  // The cases run in order on one route, so a refused call must leave the index from the call
  // before: 119 stays through every refusal until the last case sets 0.
  const struct {
    uint32_t segment, edge, point;
    bool taken;
    // Case {1, 2, 5} reads entry 3 + 2 = 5, which holds 120, and 120 + 5 = 125. Both overflow
    // cases would look valid in 32 bits: 120 + UINT32_MAX wraps to 119, a real point, and entry 3
    // + (UINT32_MAX - 1) wraps to 1, a real entry.
    uint32_t ahead;  // the point ahead after the call
  } cases[] = {
      {1, 2, 5, true, 125},
      {1, 1, 79, true, 119},
      {1, 1, 80, false, 119},              // past its edge, though on the route
      {1, 2, 10, false, 119},              // past the route
      {1, 2, UINT32_MAX, false, 119},      // past the route by far: the sum does not wrap
      {1, UINT32_MAX - 1, 0, false, 119},  // no such edge
      {2, 0, 0, false, 119},               // no such segment
      {0, 0, 0, true, 0},
  };
  const auto route = Route({points}, segments, {0, 10, 20, 30, 40, 120});
  EXPECT_EQ(route->PointCount(), 130u);
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.segment << " " << c.edge << " " << c.point);
    // The return value is checked as well as the index, since a sum wrapped to 119 would leave the
    // same index as a refusal.
    EXPECT_EQ(route->SetPointAheadOfVehicle(c.segment, c.edge, c.point), c.taken);
    EXPECT_EQ(route->GetIndexOfPointAheadOfVehicle(), c.ahead);
  }

  // Here the table ends at entry 4, so edge 2 of segment 1, entry 3 + 2 = 5, lies past its end.
  // The call is refused and the index keeps its initial 0.
  const auto shortTable = Route({points}, segments, {0, 10, 20, 30, 40});
  EXPECT_FALSE(shortTable->SetPointAheadOfVehicle(1, 2, 5));
  EXPECT_EQ(shortTable->GetIndexOfPointAheadOfVehicle(), 0u);
}

// The geometry is told by the points, how the edges split them, the
// segments and the edge table; not by the name or the number of points.
TEST(KxMapRouteTest, TheSameGeometryIsTheSamePointsInTheSameEdgesAndSegments) {
  // The second edge starts on the point where the first one ends, so (20, 0, 0) is listed twice.
  // The table {0, 3} gives the first point of each edge in that joined list.
  const std::vector<std::vector<Point3d>> lines = {{Point3d(0, 0, 0), Point3d(10, 0, 0), Point3d(20, 0, 0)},
                                                   {Point3d(20, 0, 0), Point3d(20, 10, 0)}};
  const Segments two = {{0, 0, nullptr}, {1, 1, nullptr}};
  const auto route = Route(lines, two, {0, 3});
  EXPECT_TRUE(route->SameGeometry(*Route(lines, two, {0, 3}))) << "made again alike";
  auto moved = lines;
  // A millionth of a unit already makes another geometry: the points are compared without a
  // tolerance.
  moved[1][1][1] = 10.000001;
  auto rejoined = lines;
  // Moves the end point into the first edge and drops the second. The line still passes through
  // the same places, but the split into edges differs and the joint is no longer repeated.
  rejoined[0].push_back(rejoined[1][1]);
  rejoined.pop_back();
  const struct {
    const char* name;
    std::shared_ptr<KxMapRoute> other;
  } others[] = {
      {"a point moved", Route(moved, two, {0, 3})},
      {"the points in other edges", Route(rejoined, two, {0, 3})},
      {"other segments", Route(lines, {{0, 0, nullptr}}, {0, 3})},
      {"another edge table", Route(lines, two, {0, 2})},
      {"the points in another order", Route({lines[1], lines[0]}, two, {0, 3})},
  };
  for (const auto& other : others) EXPECT_FALSE(route->SameGeometry(*other.other)) << other.name;
  // Coordinates are compared as numbers, not as bytes, since -0.0 and 0.0 differ in their sign
  // bit.
  EXPECT_TRUE(Route({{Point3d(-0.0, 0, 0)}})->SameGeometry(*Route({{Point3d(0, 0, 0)}}))) << "-0 is 0";
}

// A route that replaces one of its name keeps whether the host shows and
// highlights it. The turn arrows and the point ahead it keeps only with the
// same geometry (an unchanged reload); a re-route starts as a new route.
TEST(KxMapRouteTest, AReplacingRouteKeepsWhatTheHostSwitchedWhereItsGeometryIsTheSame) {
  std::vector<Point3d> line;
  for (int i = 0; i < 40; ++i) line.emplace_back(i, 0, 0);
  std::vector<Point3d> reroute = line;
  // One point of 40 moves sideways; the number of points, the segments and the table stay as they
  // were, so this point alone makes it a re-route.
  reroute[5][1] = 3;
  const Segments three = {{0, 0, nullptr}, {0, 1, nullptr}, {0, 2, nullptr}};
  const auto old = Route({line}, three, {0, 10, 20});
  old->SetVisibility(false);
  old->SetHighlighted(true);
  old->EnableArrow(0);
  old->EnableArrow(2);
  // Segment 1 starts at table entry 1, which holds 10, so point 4 of its first edge is point 14 of
  // the route. That is the value the reloaded route must show below.
  ASSERT_TRUE(old->SetPointAheadOfVehicle(1, 0, 4));

  const auto reloaded = Route({line}, three, {0, 10, 20});
  // The state is taken from the routes passed in, so the old route must still exist at this point.
  // Arrow 1 was off on it and must stay off, which shows that arrows are carried over one by one.
  reloaded->KeepHostSwitches(std::deque<std::shared_ptr<KxMapRoute>>{old});
  EXPECT_FALSE(reloaded->IsVisible());
  EXPECT_TRUE(reloaded->IsHighlighted());
  EXPECT_TRUE(reloaded->IsArrowEnabled(0));
  EXPECT_FALSE(reloaded->IsArrowEnabled(1));
  EXPECT_TRUE(reloaded->IsArrowEnabled(2));
  EXPECT_EQ(reloaded->GetIndexOfPointAheadOfVehicle(), 14u);

  // Each of these differs from the old route in one part of the geometry: a point, the edge table,
  // or the segments with their table. Any such difference is enough to drop the arrows and the
  // point ahead.
  const struct {
    const char* name;
    std::shared_ptr<KxMapRoute> route;
  } reroutes[] = {
      {"one point elsewhere", Route({reroute}, three, {0, 10, 20})},
      {"the same points, other edges in the table", Route({line}, three, {0, 30, 35})},
      {"fewer segments", Route({line}, {{0, 0, nullptr}}, {0})},
  };
  for (const auto& r : reroutes) {
    SCOPED_TRACE(r.name);
    // This overload takes a single route instead of the list of routes. Visibility and highlight
    // carry over even though the geometry differs.
    r.route->KeepHostSwitches(*old);
    EXPECT_FALSE(r.route->IsVisible());
    EXPECT_TRUE(r.route->IsHighlighted());
    for (uint32_t i = 0; i < r.route->ArrowsCount(); ++i) EXPECT_FALSE(r.route->IsArrowEnabled(i)) << i;
    EXPECT_EQ(r.route->GetIndexOfPointAheadOfVehicle(), 0u);
  }

  // A route in two parts: each part takes the arrows of the part it is.
  const auto second = Route({reroute}, three, {0, 10, 20});
  // The second part is visible and has arrow 1 on, while the first is hidden and has arrows 0 and
  // 2 on, so the results below tell which part each setting came from.
  second->EnableArrow(1);
  const auto again = Route({reroute}, three, {0, 10, 20});
  // Two sources are at work: visibility comes from the first route in the list, arrows from the
  // one with the same geometry, here the second.
  again->KeepHostSwitches(std::deque<std::shared_ptr<KxMapRoute>>{old, second});
  EXPECT_FALSE(again->IsVisible()) << "shown as the first of the name";
  EXPECT_FALSE(again->IsArrowEnabled(0));
  EXPECT_TRUE(again->IsArrowEnabled(1));

  // Nothing of another name is taken.
  const auto other = std::make_shared<KxMapRoute>(nullptr, nullptr, "other", Style(), std::make_shared<KxMapRouteEdges>(),
                                                  std::make_shared<Segments>(three),
                                                  std::make_shared<std::vector<uint32_t>>(), Point3d(), Point3d());
  // The old route is hidden, highlighted and has arrow 0 on, so anything taken from it would show
  // in one of the three checks.
  other->KeepHostSwitches(std::deque<std::shared_ptr<KxMapRoute>>{old});
  EXPECT_TRUE(other->IsVisible());
  EXPECT_FALSE(other->IsHighlighted());
  EXPECT_FALSE(other->IsArrowEnabled(0));
}

}  // namespace
