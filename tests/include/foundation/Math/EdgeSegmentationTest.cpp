/*
 * Checks splitting a polyline into runs at its sharp turns. toSegments pairs each point with the
 * unit direction to its successor; toSegmentsWithBreak builds such pairs too, but starts a new run
 * at a turn sharper than the angle in degrees; breakEdge cuts at such turns and returns bare
 * points. A joint appears in both runs, as the end of one and the start of the next. The two
 * cutting functions differ at repeated points, which have no direction: they end a run in
 * toSegmentsWithBreak but do not cut in breakEdge.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/Math/EdgeSegmentation.h"
#include "foundation/Math/KxMapRoutePoint.h"

namespace {

using Kx::triangulator::breakEdge;
using Kx::triangulator::toSegments;
using Kx::triangulator::toSegmentsWithBreak;
using P = Kx::math::Point<3, double>;
using V = Kx::math::Vec<3, double>;
using Line = std::deque<P>;

void ExpectEntry(const std::pair<P, V>& entry, const P& p, const V& d) {
  for (int i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(p[i], entry.first[i]) << "point component " << i;
    EXPECT_NEAR(d[i], entry.second[i], 1e-15) << "direction component " << i;
  }
}

TEST(EdgeSegmentation, ToSegmentsAnnotatesWithoutCutting) {
  EXPECT_TRUE(toSegments(Line())->empty());
  auto one = toSegments(Line{P(1, 2, 3)});
  ASSERT_EQ(1u, one->size());
  ExpectEntry((*one)[0], P(1, 2, 3), V());

  // A repeated point is kept; its predecessor keeps the zero vector.
  auto edge = toSegments(Line{P(0, 0, 0), P(3, 4, 0), P(3, 4, 0), P(3, 4, 12)});
  ASSERT_EQ(4u, edge->size());
  // The step (3, 4, 0) has length 5, so the stored direction is (0.6, 0.8, 0); the last point has
  // no successor and keeps the zero vector.
  ExpectEntry((*edge)[0], P(0, 0, 0), V(0.6, 0.8, 0));
  ExpectEntry((*edge)[1], P(3, 4, 0), V());
  ExpectEntry((*edge)[2], P(3, 4, 0), V(0, 0, 1));
  ExpectEntry((*edge)[3], P(3, 4, 12), V());
}

TEST(EdgeSegmentation, BreaksOnlyAtTurnsSharperThanTheAngle) {
  EXPECT_TRUE(toSegmentsWithBreak(Line(), 45.0)->empty());

  auto single = toSegmentsWithBreak(Line{P(1, 1, 0)}, 45.0);
  ASSERT_EQ(1u, single->size());
  ASSERT_EQ(1u, (*single)[0].size());
  ExpectEntry((*single)[0][0], P(1, 1, 0), V());

  auto two = toSegmentsWithBreak(Line{P(0, 0, 0), P(0, 5, 0)}, 45.0);
  ASSERT_EQ(1u, two->size());
  ASSERT_EQ(2u, (*two)[0].size());
  ExpectEntry((*two)[0][0], P(0, 0, 0), V(0, 1, 0));

  auto straight = toSegmentsWithBreak(Line{P(0, 0, 0), P(1, 0, 0), P(2, 0, 0), P(7, 0, 0)}, 45.0);
  EXPECT_EQ(1u, straight->size());

  // A right angle splits; the corner ends one run and starts the next.
  auto corner = toSegmentsWithBreak(Line{P(0, 0, 0), P(10, 0, 0), P(10, 10, 0)}, 45.0);
  ASSERT_EQ(2u, corner->size());
  ASSERT_EQ(2u, (*corner)[0].size());
  ExpectEntry((*corner)[0][1], P(10, 0, 0), V());
  ExpectEntry((*corner)[1][0], P(10, 0, 0), V(0, 1, 0));

  // The second segment turns by 30 degrees: cos 30 = 0.87 is above cos 45 = 0.71, so there is no
  // break.
  const double c30 = std::cos(30 * M_PI / 180), s30 = std::sin(30 * M_PI / 180);
  EXPECT_EQ(1u, toSegmentsWithBreak(Line{P(0, 0, 0), P(1, 0, 0), P(1 + c30, s30, 0)}, 45.0)->size());

  // Turning straight back gives a cosine of -1. That is below cos 179 = -0.9998 and breaks, but
  // not below cos 180 = -1, so 180 keeps one run.
  const Line reversal{P(0, 0, 0), P(5, 0, 0), P(2, 0, 0)};
  EXPECT_EQ(2u, toSegmentsWithBreak(reversal, 179.0)->size());
  EXPECT_EQ(1u, toSegmentsWithBreak(reversal, 180.0)->size());
  EXPECT_EQ(2u, toSegmentsWithBreak(reversal, 0.0)->size());
  // Only the cosine counts: 300 acts like 60.
  const Line rightAngle{P(0, 0, 0), P(1, 0, 0), P(1, 1, 0), P(1, 1.1, 0)};
  // cos 300 = 0.5 lies above the right angle's cosine of 0, so the line breaks; cos 100 = -0.17
  // lies below it, so it does not.
  EXPECT_EQ(2u, toSegmentsWithBreak(rightAngle, 300.0)->size());
  EXPECT_EQ(1u, toSegmentsWithBreak(rightAngle, 100.0)->size());
}

TEST(EdgeSegmentation, RepeatedPointEndsTheRun) {
  const P a(0, 0, 0), b(4, 0, 0), c(4, 3, 0);
  auto edges = toSegmentsWithBreak(Line{a, b, b, c}, 45.0);
  ASSERT_EQ(2u, edges->size());
  ASSERT_EQ(3u, (*edges)[0].size());
  ExpectEntry((*edges)[0][0], a, V(1, 0, 0));
  // The first b has no direction because its successor is the same place, the second because it
  // ends the run. The next run starts with a copy of b that holds the direction to c.
  ExpectEntry((*edges)[0][1], b, V());
  ExpectEntry((*edges)[0][2], b, V());
  ASSERT_EQ(2u, (*edges)[1].size());
  ExpectEntry((*edges)[1][0], b, V(0, 1, 0));
  ExpectEntry((*edges)[1][1], c, V());
}

TEST(EdgeSegmentation, RoutePointsKeepTheirIndices) {
  const std::deque<KxMapRoutePoint> route{KxMapRoutePoint(0, 0, 0, 0), KxMapRoutePoint(10, 0, 0, 1),
                                          KxMapRoutePoint(10, 10, 0, 2)};
  auto edges = toSegmentsWithBreak(route, 45.0);
  ASSERT_EQ(2u, edges->size());
  EXPECT_EQ(0.0f, (*edges)[0][0].first.index);
  EXPECT_EQ(1.0f, (*edges)[0][1].first.index);
  EXPECT_EQ(1.0f, (*edges)[1][0].first.index);  // the joint's copy
  EXPECT_EQ(2.0f, (*edges)[1][1].first.index);
  // Equal positions with different indices count as one place.
  auto repeated = toSegments(std::deque<KxMapRoutePoint>{KxMapRoutePoint(1, 1, 0, 0), KxMapRoutePoint(1, 1, 0, 1)});
  EXPECT_EQ(0.0, (*repeated)[0].second[0]);
  EXPECT_EQ(1.0f, (*repeated)[1].first.index);
}

TEST(EdgeSegmentation, BreakEdgeCutsIntoPointLists) {
  // A single point makes no piece here, whereas toSegmentsWithBreak returns it as a run of one.
  EXPECT_TRUE(breakEdge(Line{P(1, 1, 0)}, 45.0)->empty());
  auto pieces = breakEdge(Line{P(0, 0, 0), P(1, 0, 0), P(1, 1, 0), P(0, 1, 0)}, 45.0);
  ASSERT_EQ(3u, pieces->size());
  const Line expected[3] = {{P(0, 0, 0), P(1, 0, 0)}, {P(1, 0, 0), P(1, 1, 0)}, {P(1, 1, 0), P(0, 1, 0)}};
  for (int k = 0; k < 3; ++k) {
    ASSERT_EQ(2u, (*pieces)[k].size());
    for (int j = 0; j < 2; ++j) EXPECT_FALSE((*pieces)[k][j] != expected[k][j]) << "piece " << k << " point " << j;
  }
  // Repeated points do not cut, not even at the turn after them.
  auto kept = breakEdge(Line{P(0, 0, 0), P(1, 0, 0), P(1, 0, 0), P(1, 1, 0)}, 45.0);
  ASSERT_EQ(1u, kept->size());
  EXPECT_EQ(4u, (*kept)[0].size());
}

}  // namespace
