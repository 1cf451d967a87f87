/*
 * Checks RoutePos, a place on a route held as a point index and a fraction t of the segment that
 * starts there, and the free functions segmentLength and move. Adding or subtracting metres walks
 * along the segments and stops at the first point or at the end of the route. The fixture's route
 * gives round numbers, while separate ones bring in missing, too short or repeated points.
 */
#include <gtest/gtest.h>

#include <limits>

#include "foundation/Math/RoutePos.h"
#include "support/LogCapture.h"

using namespace Kx::math;

namespace {

// Three points along the equator, one degree apart.
class RoutePosTest : public ::testing::Test {
 protected:
  RoutePtr route = std::make_shared<std::deque<LatLonHeight>>(
      std::deque<LatLonHeight>{LatLonHeight(0, 0, 0), LatLonHeight(0, 1, 0), LatLonHeight(0, 2, 0)});
  // Declared after route because members are initialised in this order; about 111,195 metres.
  double segment = segmentLength(route, 0);
};

TEST_F(RoutePosTest, SegmentLengths) {
  EXPECT_DOUBLE_EQ(segment, 6371010 * 3.141592653589793 / 180);
  EXPECT_EQ(segmentLength(route, 2), 0);
  EXPECT_EQ(segmentLength(RoutePtr(), 0), 0);
  auto quarter = std::make_shared<std::deque<LatLonHeight>>(
      std::deque<LatLonHeight>{LatLonHeight(0, 0, 0), LatLonHeight(0, 90, 0)});
  // The length follows the arc, about 10,008 km for 90 degrees; a straight line through the globe
  // would give about 9,010 km.
  EXPECT_DOUBLE_EQ(segmentLength(quarter, 0), 6371010 * 3.141592653589793 / 2);
}

TEST_F(RoutePosTest, MovesForwardAndBack) {
  const RoutePos start(route);
  const RoutePos ahead = start + 1.5 * segment;
  EXPECT_EQ(ahead.getIndex(), 1u);
  EXPECT_NEAR(ahead.getT(), 0.5, 1e-12);
  const LatLonHeight at = ahead.getLatLon();
  EXPECT_NEAR(at.Longitude(), 1.5, 1e-9);
  EXPECT_NEAR(at.Latitude(), 0, 1e-12);
  EXPECT_NEAR(ahead.getHeading(), 90, 1e-12);

  const RoutePos back = ahead - 2 * segment;
  // 1.5 - 2 lies half a segment before the start, so the position stops at the first point.
  EXPECT_EQ(back.getIndex(), 0u);
  EXPECT_EQ(back.getT(), 0);

  const RoutePos within = ahead - 0.25 * segment;
  EXPECT_EQ(within.getIndex(), 1u);
  EXPECT_NEAR(within.getT(), 0.25, 1e-12);
}

TEST_F(RoutePosTest, RunningPastTheLastPointEndsTheRoute) {
  const RoutePos start(route, 1, 0.5);
  EXPECT_FALSE(start.pastEnd());
  const RoutePos end = start + 5 * segment;
  EXPECT_EQ(end.getIndex(), 2u);
  EXPECT_EQ(end.getT(), 0);
  EXPECT_FALSE(end.valid());
  EXPECT_TRUE(end.pastEnd());
  EXPECT_EQ(end.getLatLon(), LatLonHeight(0, 2, 0));
  EXPECT_EQ(end.getEnd(), LatLonHeight(0, 2, 0));
  EXPECT_EQ(end.getBegin(), LatLonHeight(0, 0, 0));
  // The end has no segment of its own, so the heading is that of the last one.
  EXPECT_NEAR(end.getHeading(), 90, 1e-12);
  const RoutePos still = end + segment;
  EXPECT_EQ(still.getIndex(), 2u);
  EXPECT_EQ(still.getT(), 0);
  // Landing exactly on the last point keeps the last segment at t 1; the next
  // step forward ends the route.
  const RoutePos onLast = RoutePos(route) + 2 * segment;
  EXPECT_EQ(onLast.getIndex(), 1u);
  EXPECT_EQ(onLast.getT(), 1);
  EXPECT_FALSE(onLast.pastEnd());
  EXPECT_TRUE((onLast + 0.001).pastEnd());
}

TEST_F(RoutePosTest, PositionsWithoutAUsableRoute) {
  auto single = std::make_shared<std::deque<LatLonHeight>>(std::deque<LatLonHeight>{LatLonHeight(5, 5, 5)});
  for (const RoutePos& pos : {RoutePos(), RoutePos(single), RoutePos(std::make_shared<std::deque<LatLonHeight>>())}) {
    EXPECT_FALSE(pos.valid());
    // pastEnd is false here too, so valid alone does not tell a finished route from an unusable
    // one.
    EXPECT_FALSE(pos.pastEnd());
    EXPECT_EQ(pos.getLatLon(), LatLonHeight());
    EXPECT_EQ(pos.getEnd(), LatLonHeight());
    EXPECT_EQ(pos.getHeading(), 0);
    const RoutePos moved = pos + 100;
    EXPECT_EQ(moved.getIndex(), 0u);
    EXPECT_EQ(moved.getT(), 0);
  }
}

TEST_F(RoutePosTest, HostDistancesThatAreNotNumbers) {
  const double inf = std::numeric_limits<double>::infinity();
  const RoutePos start(route, 1, 0.5);
  Kx::Test::LogCapture capture;
  const RoutePos refused = start + std::numeric_limits<double>::quiet_NaN();
  // A NaN distance leaves index and t as they were, while the infinite ones below run to the ends.
  EXPECT_EQ(refused.getIndex(), 1u);
  EXPECT_EQ(refused.getT(), 0.5);
  EXPECT_TRUE(capture.Contains("Route position not moved"));

  const RoutePos far = start + inf;
  EXPECT_EQ(far.getIndex(), 2u);
  EXPECT_TRUE(far.pastEnd());
  const RoutePos first = start - inf;
  EXPECT_EQ(first.getIndex(), 0u);
  EXPECT_EQ(first.getT(), 0);

  const auto m = move(route, 0, std::numeric_limits<double>::quiet_NaN(), 10);
  EXPECT_EQ(m.first, 0u);
  EXPECT_TRUE(std::isnan(m.second));
}

TEST_F(RoutePosTest, ZeroLengthSegmentsGiveTZero) {
  auto repeated = std::make_shared<std::deque<LatLonHeight>>(
      std::deque<LatLonHeight>{LatLonHeight(0, 0, 0), LatLonHeight(0, 0, 0), LatLonHeight(0, 1, 0)});
  // The first segment has length 0 and is passed over, so the whole half degree is spent on the
  // second.
  const auto m = move(repeated, 0, 0, 0.5 * segment);
  EXPECT_EQ(m.first, 1u);
  EXPECT_NEAR(m.second, 0.5, 1e-12);
  // With no distance to go, t stays 0 rather than becoming the NaN of 0 / 0.
  const auto stay = move(repeated, 0, 0, 0);
  EXPECT_EQ(stay.first, 0u);
  EXPECT_EQ(stay.second, 0);
}

}  // namespace
