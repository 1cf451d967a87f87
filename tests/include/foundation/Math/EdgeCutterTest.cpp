#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/Math/edgeCutter.h"
#include "support/LogCapture.h"

using namespace Kx::math;
using namespace Kx::math::edge_cutter;

namespace {
using RP = KxMapRoutePoint;
using P3d = Point<3, double>;
using Types = EdgeCutterType<RP>;
using Pieces = std::vector<std::vector<double>>;  // the x of each piece's points

// One piece over a fresh list; y = x, z = 2x, index = position.
Types::Edge route(const std::vector<double>& xs) {
  Types::Edge e;
  e.points = std::make_shared<Types::Point3dList>();
  float index = 0;
  for (double x : xs) e.points->push_back(RP(x, x, 2 * x, index++));
  e.segments = std::make_shared<Types::SegmentDeq>();
  e.segments->emplace_back(e.points->begin(), e.points->end());
  return e;
}

Pieces pieces(const Types::Edge& e) {
  Pieces out;
  if (!e.segments) return out;
  for (const auto& s : *e.segments) {
    out.emplace_back();
    for (auto it = s.first; it != s.second; ++it) out.back().push_back((*it)[0]);
  }
  return out;
}

// The pieces as sets of point runs, reversed where needed, sorted: a route
// and its reverse must give equal results.
Pieces undirected(Pieces ps) {
  for (auto& p : ps)
    if (p.back() < p.front() || (p.back() == p.front() && p.size() > 1 && p[1] < p[0])) std::reverse(p.begin(), p.end());
  std::sort(ps.begin(), ps.end());
  return ps;
}
}  // namespace

TEST(EdgeCutter, CutSegmentOnlyStrictlyBetweenTheEnds) {
  const RP a(0, 0, 0, 10.0f), b(10, 5, 20, 20.0f);
  const auto cut = cutSegment<0>(a, b, 4);
  ASSERT_TRUE(cut);
  EXPECT_DOUBLE_EQ(4, (*cut)[0]);
  EXPECT_DOUBLE_EQ(2, (*cut)[1]);
  EXPECT_DOUBLE_EQ(8, (*cut)[2]);
  EXPECT_FLOAT_EQ(14, cut->index);
  const auto back = cutSegment<0>(b, a, 4);
  ASSERT_TRUE(back);
  EXPECT_DOUBLE_EQ(2, (*back)[1]);
  const auto onY = cutSegment<1>(a, b, 2.5);
  ASSERT_TRUE(onY);
  EXPECT_DOUBLE_EQ(5, (*onY)[0]);
  for (double value : {0.0, 10.0, 12.0, -1.0}) EXPECT_FALSE(cutSegment<0>(a, b, value)) << value;
}

TEST(EdgeCutter, CrossingsInsertOnePointSharedByBothSides) {
  Types::Edge e = route({0, 10, 0});
  const Types::EdgePair pair = cutEdge<0>(e, 5);
  EXPECT_EQ((Pieces{{0, 5}, {5, 0}}), pieces(pair.first));
  EXPECT_EQ((Pieces{{5, 10, 5}}), pieces(pair.second));
  EXPECT_EQ(5u, e.points->size());
  EXPECT_EQ(e.points, pair.first.points);
  EXPECT_EQ(e.points, pair.second.points);
  EXPECT_EQ((Pieces{{0, 5, 10, 5, 0}}), pieces(e));  // the input's piece now runs over the cut points

  // The parts meeting at a crossing share the very list element.
  const auto& low = *pair.first.segments;
  const auto& high = *pair.second.segments;
  EXPECT_EQ(std::prev(low[0].second), high[0].first);
  EXPECT_EQ(std::prev(high[0].second), low[1].first);
  const RP& firstCut = *high[0].first;
  EXPECT_DOUBLE_EQ(5, firstCut[1]);
  EXPECT_DOUBLE_EQ(10, firstCut[2]);
  EXPECT_FLOAT_EQ(0.5f, firstCut.index);
  EXPECT_FLOAT_EQ(1.5f, low[1].first->index);
}

TEST(EdgeCutter, DegenerateAndOneSidedEdges) {
  const Types::EdgePair none = cutEdge<0>(Types::Edge(), 5);
  EXPECT_FALSE(none.first.points);
  EXPECT_FALSE(none.second.segments);
  Types::Edge noPieces = route({0, 10});
  noPieces.segments.reset();
  EXPECT_FALSE(cutEdge<0>(noPieces, 5).first.points);

  const Types::EdgePair low = cutEdge<0>(route({0, 1, 2}), 5);
  EXPECT_EQ((Pieces{{0, 1, 2}}), pieces(low.first));
  EXPECT_FALSE(low.second.segments);
  const Types::EdgePair high = cutEdge<1>(route({6, 7}), 5);
  EXPECT_FALSE(high.first.segments);
  EXPECT_EQ((Pieces{{6, 7}}), pieces(high.second));
}

// A point on the cut line used to hand the whole piece to side 0 for one
// direction of travel only.
TEST(EdgeCutter, PointsOnTheLineSplitAlikeInBothDirections) {
  struct Case {
    std::vector<double> xs;
    Pieces side0, side1;
  };
  const Case cases[] = {
      {{10, 5, 0}, {{5, 0}}, {{10, 5}}},
      {{0, 5, 10}, {{0, 5}}, {{5, 10}}},
      {{10, 5, 10}, {}, {{10, 5}, {5, 10}}},
      {{0, 5, 0}, {{0, 5, 0}}, {}},
      {{5, 10}, {}, {{5, 10}}},
      {{10, 5, 5, 10}, {{5, 5}}, {{10, 5}, {5, 10}}},
      {{0, 5, 10, 5, 0}, {{0, 5}, {5, 0}}, {{5, 10, 5}}},
      {{2, 5, 8, 0, 5}, {{2, 5}, {5, 0, 5}}, {{5, 8, 5}}},
  };
  for (const Case& c : cases) {
    std::vector<double> reversed(c.xs.rbegin(), c.xs.rend());
    const Types::EdgePair forward = cutEdge<0>(route(c.xs), 5);
    const Types::EdgePair backward = cutEdge<0>(route(reversed), 5);
    EXPECT_EQ(undirected(c.side0), undirected(pieces(forward.first))) << c.xs.front() << ".." << c.xs.back();
    EXPECT_EQ(undirected(c.side1), undirected(pieces(forward.second))) << c.xs.front() << ".." << c.xs.back();
    EXPECT_EQ(undirected(pieces(forward.first)), undirected(pieces(backward.first)));
    EXPECT_EQ(undirected(pieces(forward.second)), undirected(pieces(backward.second)));
  }
}

TEST(EdgeCutter, EveryPieceOfAnEdgeIsCut) {
  Types::Edge e = route({0, 10, 20, 30, 0});
  const auto third = std::next(e.points->begin(), 3);
  e.segments->clear();
  e.segments->emplace_back(e.points->begin(), third);  // 0, 10, 20
  e.segments->emplace_back(third, e.points->end());    // 30, 0
  const Types::EdgePair pair = cutEdge<0>(e, 15);
  EXPECT_EQ((Pieces{{0, 10, 15}, {15, 0}}), pieces(pair.first));
  EXPECT_EQ((Pieces{{15, 20}, {30, 15}}), pieces(pair.second));
}

TEST(EdgeCutter, DistanceFromALine) {
  EXPECT_DOUBLE_EQ(9, getDistanceSquared(RP(0, 3, 7, 0), RP(0, 0, 0, 0), RP(10, 0, 0, 0)));
  EXPECT_DOUBLE_EQ(25, getDistanceSquared(RP(3, 4, 0, 0), RP(0, 0, 0, 0), RP(0, 0, 0, 0)));
  EXPECT_DOUBLE_EQ(29, getDistanceSquared(RP(3, 4, 2, 0), RP(0, 0, 0, 0), RP(0, 0, 9, 0)));  // same x, y: 3D
  EXPECT_NEAR(2, getDistanceSquared(RP(0, 2, 0, 0), RP(0, 0, 0, 0), RP(5, 5, 0, 0)), 1e-12);
}

namespace {
std::vector<RP> simplified(const std::vector<RP>& pts, double tolerance, const Vec3<double>& origin = Vec3<double>()) {
  Types::Point3dList list(pts.begin(), pts.end());
  const Types::Point3dDeqPtr out = simplify<RP>(Types::Segment(list.begin(), list.end()), origin, tolerance);
  return std::vector<RP>(out->begin(), out->end());
}

std::vector<double> xs(const std::vector<RP>& pts) {
  std::vector<double> out;
  for (const RP& p : pts) out.push_back(p[0]);
  return out;
}
}  // namespace

TEST(EdgeCutter, SimplifyKeepsPointsThatDeviateAtLeastTheTolerance) {
  const std::vector<RP> bump = {RP(0, 0, 0, 0), RP(5, 1, 0, 1), RP(10, 0, 0, 2)};
  EXPECT_EQ((std::vector<double>{0, 10}), xs(simplified(bump, 2)));
  EXPECT_EQ((std::vector<double>{0, 5, 10}), xs(simplified(bump, 1)));   // deviation equal: kept
  EXPECT_EQ((std::vector<double>{0, 5, 10}), xs(simplified(bump, 0.5)));
  const std::vector<RP> straight = {RP(0, 0, 0, 0), RP(5, 0, 0, 1), RP(10, 0, 0, 2)};
  EXPECT_EQ((std::vector<double>{0, 10}), xs(simplified(straight, 0)));

  const std::vector<RP> two = simplified({RP(1, 2, 3, 4), RP(5, 6, 7, 8)}, 1, Vec3<double>(1, 1, 1));
  ASSERT_EQ(2u, two.size());
  EXPECT_EQ(P3d(0, 1, 2), static_cast<const P3d&>(two[0]));
  EXPECT_EQ(P3d(4, 5, 6), static_cast<const P3d&>(two[1]));
  EXPECT_EQ(4.0f, two[0].index);
  EXPECT_EQ(8.0f, two[1].index);
}

namespace {
// The thinning written as the plain recursion, with the lines it logs.
void reference(std::vector<RP>& out, std::vector<std::string>& log, Types::Point3dListIter first,
               Types::Point3dListIter last, double tolerance) {
  const auto end = std::prev(last);
  double best = 0;
  auto farthest = last;
  for (auto it = first; it != end; ++it) {
    if (it == first) continue;
    const double d = getDistanceSquared(*it, *first, *end);
    if (d > best) best = d, farthest = it;
  }
  std::ostringstream line;
  if (farthest == last || tolerance > std::sqrt(best)) {
    line << "pushing point (" << (*first)[0] << ", " << (*first)[1] << ")";
    log.push_back(line.str());
    out.push_back(*first);
    return;
  }
  line << "recursing: \n";
  for (auto p : {first, farthest, end}) line << "\t(" << (*p)[0] << ", " << (*p)[1] << ")\n";
  log.push_back(line.str());
  reference(out, log, first, std::next(farthest), tolerance);
  reference(out, log, farthest, last, tolerance);
}
}  // namespace

TEST(EdgeCutter, SimplifyMatchesTheRecursionPointForPointAndLineForLine) {
  std::mt19937 random(7);
  std::normal_distribution<double> step(0, 4);
  Types::Point3dList list;
  double x = 0, y = 0;
  for (int i = 0; i < 400; ++i) {
    x += 3 + std::abs(step(random));
    y += step(random);
    list.push_back(RP(x, y, i, static_cast<float>(i)));
  }
  std::vector<RP> expected;
  std::vector<std::string> expectedLog;
  reference(expected, expectedLog, list.begin(), list.end(), 3.0);
  expected.push_back(list.back());

  const auto level = Kx::routeQuadTree::topic.GetLevel();
  Kx::routeQuadTree::topic.SetLevel(Kx::Foundation::LogLevel_Verbose);
  Kx::Test::LogCapture capture;
  const auto out = simplify<RP>(Types::Segment(list.begin(), list.end()), Vec3<double>(), 3.0);
  Kx::routeQuadTree::topic.SetLevel(level);

  ASSERT_EQ(expected.size(), out->size());
  ASSERT_LT(expected.size(), list.size() / 2);
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(expected[i].index, (*out)[i].index) << i;
  const std::vector<std::string> texts = capture.Texts();
  ASSERT_EQ(expectedLog.size(), texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    EXPECT_NE(std::string::npos, texts[i].find("(KxMapRouteQuadTree): " + expectedLog[i])) << texts[i];
  }
}

// A route whose farthest point is always next to the end nests one level per
// point; it used to need a call frame per point. Run on a small stack.
TEST(EdgeCutter, SimplifyOfALongRouteNeedsNoDeepStack) {
  constexpr int kPoints = 6000;
  Types::Point3dList list;
  for (int i = 0; i < kPoints; ++i) list.push_back(RP(i, (i % 2 ? -1 : 1) * i, 0, static_cast<float>(i)));
  Types::Point3dDeqPtr out;
  std::function<void()> work = [&] { out = simplify<RP>(Types::Segment(list.begin(), list.end()), Vec3<double>(), 0.5); };

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_t thread;
  ASSERT_EQ(0, pthread_create(&thread, &attr, [](void* w) -> void* {
    (*static_cast<std::function<void()>*>(w))();
    return nullptr;
  }, &work));
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);

  ASSERT_TRUE(out);
  ASSERT_EQ(static_cast<size_t>(kPoints), out->size());
  for (int i = 0; i < kPoints; ++i) ASSERT_EQ(static_cast<float>(i), (*out)[i].index);
}
