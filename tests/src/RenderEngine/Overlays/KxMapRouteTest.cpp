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
    size_t controlVectors;
  } cases[] = {{{a}, 1, 0}, {{a, a, b}, 2, 1}, {{a, b, c}, 3, 0}};
  for (const auto& t : cases) {
    SCOPED_TRACE(t.points.size());
    const auto route = Route({t.points});
    EXPECT_EQ(route->GetOrigin().Raw(), a);
    EXPECT_EQ(route->GetPath().Edge().size(), t.pathPoints);
    EXPECT_EQ(route->GetPath().Lengths().size(), t.pathPoints - 1);
    EXPECT_EQ(route->GetPath().ControlPoints().size(), t.controlVectors);
    EXPECT_TRUE(route->IsVisible());
    EXPECT_FALSE(route->IsHighlighted());
    EXPECT_EQ(route->GetIndexOfPointAheadOfVehicle(), 0u);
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
  EXPECT_EQ(empty->GetNorthBound(), empty->GetSouthBound());
  EXPECT_EQ(empty->GetWestBound(), -180.0);
}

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
  EXPECT_FALSE(route->GetArrow(3));
  EXPECT_EQ(route->GetArrow(1)->GetRenderData(0).m_outerColor, KxMapColor(1, 2, 3, 4));
  EXPECT_EQ(route->GetArrow(2)->GetRenderData(0).m_outerColor, KxMapColor(128, 51, 51, 255));

  route->EnableArrow(1);
  route->EnableArrow(7);
  EXPECT_TRUE(route->IsArrowEnabled(1));
  route->EnableAllArrows();
  route->DisableArrow(0);
  EXPECT_FALSE(route->IsArrowEnabled(0));
  EXPECT_TRUE(route->IsArrowEnabled(2));
  route->DisableAllArrows();
  EXPECT_FALSE(route->IsArrowEnabled(2));
}

// Segment 1's first edge entry is 3; entry 5 holds 120.
TEST(KxMapRouteTest, ThePointAheadIsTheEdgesFirstIndexPlusThePoint) {
  const std::vector<std::vector<Point3d>> line = {{Point3d(0, 0, 0), Point3d(1, 0, 0)}};
  const Segments segments = {{0, 0, nullptr}, {0, 3, nullptr}};
  const auto route = Route(line, segments, {0, 10, 20, 30, 40, 120});
  EXPECT_TRUE(route->SetPointAheadOfVehicle(1, 2, 5));
  EXPECT_EQ(route->GetIndexOfPointAheadOfVehicle(), 125u);

  const auto shortTable = Route(line, segments, {0, 10, 20, 30, 40});
  EXPECT_FALSE(shortTable->SetPointAheadOfVehicle(1, 2, 5));
  EXPECT_EQ(shortTable->GetIndexOfPointAheadOfVehicle(), 0u);

  // Host indices whose 32-bit sums wrap are out of range, not small.
  const auto wrap = Route(line, segments, {0, 10, 20, 30, 40, UINT32_MAX - 2});
  const struct {
    uint32_t segment, edge, point;
  } refused[] = {{2, 0, 0}, {1, UINT32_MAX - 1, 0}, {1, 2, 3}, {UINT32_MAX, 0, 0}};
  for (const auto& r : refused) {
    EXPECT_FALSE(wrap->SetPointAheadOfVehicle(r.segment, r.edge, r.point)) << r.segment << " " << r.edge;
  }
  EXPECT_TRUE(wrap->SetPointAheadOfVehicle(1, 2, 2));
  EXPECT_EQ(wrap->GetIndexOfPointAheadOfVehicle(), UINT32_MAX);
}

// A route that replaces one of its name takes over what the host switched
// on it: shown, highlighted, the arrows both have, and the point ahead by
// the host's indices, read in the new route's own numbering.
TEST(KxMapRouteTest, AReplacingRouteKeepsWhatTheHostSwitched) {
  const std::vector<std::vector<Point3d>> line = {{Point3d(0, 0, 0), Point3d(1, 0, 0)}};
  const Segments three = {{0, 0, nullptr}, {0, 1, nullptr}, {0, 2, nullptr}};
  const auto old = Route(line, three, {0, 10, 20});
  old->SetVisibility(false);
  old->SetHighlighted(true);
  old->EnableArrow(0);
  old->EnableArrow(2);
  ASSERT_TRUE(old->SetPointAheadOfVehicle(1, 0, 4));

  const auto fresh = Route(line, three, {0, 30, 60});
  fresh->KeepHostSwitches(std::deque<std::shared_ptr<KxMapRoute>>{old});
  EXPECT_FALSE(fresh->IsVisible());
  EXPECT_TRUE(fresh->IsHighlighted());
  EXPECT_TRUE(fresh->IsArrowEnabled(0));
  EXPECT_FALSE(fresh->IsArrowEnabled(1));
  EXPECT_TRUE(fresh->IsArrowEnabled(2));
  EXPECT_EQ(fresh->GetIndexOfPointAheadOfVehicle(), 34u);

  // Fewer segments: the arrows beyond them and a point ahead beyond them
  // are not taken; what it has of its own stays.
  const auto shorter = Route(line, {{0, 0, nullptr}}, {0});
  shorter->KeepHostSwitches(*old);
  EXPECT_TRUE(shorter->IsArrowEnabled(0));
  EXPECT_EQ(shorter->GetIndexOfPointAheadOfVehicle(), 0u);

  // Nothing of another name is taken.
  const auto other = std::make_shared<KxMapRoute>(nullptr, nullptr, "other", Style(), std::make_shared<KxMapRouteEdges>(),
                                                  std::make_shared<Segments>(three),
                                                  std::make_shared<std::vector<uint32_t>>(), Point3d(), Point3d());
  other->KeepHostSwitches(std::deque<std::shared_ptr<KxMapRoute>>{old});
  EXPECT_TRUE(other->IsVisible());
  EXPECT_FALSE(other->IsHighlighted());
  EXPECT_FALSE(other->IsArrowEnabled(0));
}

}  // namespace
