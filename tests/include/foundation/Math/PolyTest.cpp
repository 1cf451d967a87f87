/*
 * Checks measuring and walking along polylines, per-axis bounds, and iteration over a graph made
 * of several polylines. The spline cases share one constant polyline, while the other tests build
 * their own input. Empty and single-point inputs are covered beside the ordinary ones, since they
 * have no segment to work on.
 */
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "foundation/Math/Graph.h"
#include "foundation/Math/poly.h"

using namespace Kx::math;

namespace {
using P = Point<3, double>;
using V = Vec<3, double>;
// The legs are 5 and 12 long, so the corner lies at distance 5 and the end at 17.
const std::deque<P> kBend = {P(0, 0, 0), P(3, 4, 0), P(3, 4, 12)};
}  // namespace

TEST(LinearSpline, LengthPointAndDirectionAlongThePolyline) {
  EXPECT_DOUBLE_EQ(17, linearSplineLength(kBend));
  EXPECT_DOUBLE_EQ(0, linearSplineLength(std::deque<P>{P(1, 2, 3)}));

  struct Case {
    double d;
    P point;
    V tangent;
  };
  // Distance 2 is 2/5 of the first leg, giving (1.2, 1.6, 0); distance 20 is 3 beyond the end,
  // giving z = 15. Tangents are whole segment vectors, not unit length.
  const Case cases[] = {
      {5, P(3, 4, 0), V(3, 4, 0)},       // a boundary belongs to the earlier segment
      {2, P(1.2, 1.6, 0), V(3, 4, 0)},
      {11, P(3, 4, 6), V(0, 0, 12)},
      {20, P(3, 4, 15), V(0, 0, 12)},    // extended past the end
      {-5, P(-3, -4, 0), V(3, 4, 0)},    // extended before the start
      {100, P(3, 4, 95), V(0, 0, 12)},
  };
  for (const Case& c : cases) {
    const P p = findPointAlongLinearSpline(c.d, kBend);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(c.point[i], p[i], 1e-12) << c.d;
    EXPECT_EQ(c.tangent, findTanAtPointAlongLinearSpline(c.d, kBend)) << c.d;
  }

  // Without a segment the distance has no effect: no points give the zero point, one point gives
  // itself, and the tangent is zero.
  EXPECT_EQ(P(), findPointAlongLinearSpline(3.0, std::deque<P>()));
  EXPECT_EQ(P(1, 2, 3), findPointAlongLinearSpline(3.0, std::deque<P>{P(1, 2, 3)}));
  EXPECT_EQ(V(), findTanAtPointAlongLinearSpline(3.0, std::deque<P>{P(1, 2, 3)}));
}

// Bounds used to look at every second point only.
TEST(FindBounds, TakesEveryPoint) {
  // Bounds are taken per axis, so a corner need not be an input point: the minimum has -2 and -4
  // from the last point but -9 from the second.
  const auto bounds = FindBounds(std::deque<P>{P(0, 0, 0), P(9, -9, 5), P(1, 1, 1), P(-2, 3, -4)});
  EXPECT_EQ(P(-2, -9, -4), bounds.first);
  EXPECT_EQ(P(9, 3, 5), bounds.second);
  const auto single = FindBounds(std::deque<P>{P(1, 2, 3)});
  EXPECT_EQ(P(1, 2, 3), single.first);
  EXPECT_EQ(P(1, 2, 3), single.second);
}

TEST(Graph, WalksEachEdgesSegmentsInOrder) {
  Graph<double> g;
  EXPECT_TRUE(g.begin() == g.end());

  g.NewEdge();
  g.AddPoint(P(0, 0, 0));
  g.AddPoint(P(1, 0, 0));
  g.AddPoint(P(2, 0, 0));
  g.NewEdge();
  g.AddPoint(P(10, 0, 0));
  g.AddPoint(P(11, 0, 0));

  std::vector<std::pair<double, double>> walked;
  // The iterator steps from the last segment of one edge to the first of the next, without
  // inventing a segment from 2 to 10.
  for (auto it = g.begin(); it != g.end(); ++it) walked.emplace_back(it.segmentStart()[0], it.segmentEnd()[0]);
  EXPECT_EQ((std::vector<std::pair<double, double>>{{0, 1}, {1, 2}, {10, 11}}), walked);

  Edge<double> empty;
  EXPECT_TRUE(empty.begin().first == empty.begin().second);
}
