/*
 * Checks cutting a polyline at an axis-aligned line and thinning a piece of it. cutEdge takes the
 * points and a list of pieces, and returns the pieces on the low side first and those on the high
 * side second; a piece names a run of points by position and may carry an extra crossing point at
 * each end. simplify turns one piece into a new point list, moved by an origin and without the
 * points that deviate less than the tolerance. A plain recursive version defined here is the
 * yardstick for its result and its log.
 */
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
using Points = std::deque<RP>;
using XPieces = std::vector<std::vector<double>>;  // the x of each piece's points

// A polyline of one piece; y = x, z = 2x, index = position.
struct Line {
  explicit Line(const std::vector<double>& xs) {
    float index = 0;
    for (double x : xs) points.push_back(RP(x, x, 2 * x, index++));
    // The end position is exclusive, and the two empty optionals mean that neither end of the
    // piece lies on a cut.
    parts.push_back(Piece<RP>{std::nullopt, 0, static_cast<uint32_t>(xs.size()), std::nullopt});
  }
  Points points;
  Pieces<RP> parts;
};

XPieces pieces(const Points& points, const Pieces<RP>& parts) {
  XPieces out;
  for (const Piece<RP>& piece : parts) {
    // The view puts the crossing points around the run, so a piece with one stored point and both
    // crossings reads as three points, such as {5, 10, 5}.
    const PieceView<RP, Points> view(points, piece);
    out.emplace_back();
    for (size_t i = 0; i < view.size(); ++i) out.back().push_back(view[i][0]);
  }
  return out;
}

// The pieces as sets of point runs, reversed where needed, sorted: a route
// and its reverse must give equal results.
XPieces undirected(XPieces ps) {
  // A run that descends is turned round, so {5, 0} becomes {0, 5}; sorting afterwards removes the
  // order of the pieces, which is opposite for the reversed route.
  for (auto& p : ps)
    if (p.back() < p.front() || (p.back() == p.front() && p.size() > 1 && p[1] < p[0])) std::reverse(p.begin(), p.end());
  std::sort(ps.begin(), ps.end());
  return ps;
}
}  // namespace

TEST(EdgeCutter, CutSegmentOnlyStrictlyBetweenTheEnds) {
  const RP a(0, 0, 0, 10.0f), b(10, 5, 20, 20.0f);
  // 4 lies at 4/10 of the way along x, and the other values follow the same fraction: y is 0.4 * 5
  // = 2, z is 0.4 * 20 = 8, the index is 10 + 0.4 * 10 = 14.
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
  // A value equal to an end's coordinate gives no cut, just as one outside the segment does.
  for (double value : {0.0, 10.0, 12.0, -1.0}) EXPECT_FALSE(cutSegment<0>(a, b, value)) << value;
}

// The polyline stays as it was: the parts hold its points by position, and
// the crossing point each cut makes ends one part and starts the next.
TEST(EdgeCutter, ACrossingEndsOnePartAndStartsTheNextWithoutCopyingThePoints) {
  const Line line({0, 10, 0});
  const PiecePair<RP> pair = cutEdge<0, RP>(line.points, line.parts, 5);
  EXPECT_EQ((XPieces{{0, 5}, {5, 0}}), pieces(line.points, pair.first));
  EXPECT_EQ((XPieces{{5, 10, 5}}), pieces(line.points, pair.second));
  EXPECT_EQ(3u, line.points.size());

  // The high piece holds only the stored point at position 1, x = 10; its two 5s are the head and
  // the tail.
  const Piece<RP>& high = pair.second[0];
  EXPECT_EQ(1u, high.begin);
  EXPECT_EQ(2u, high.end);
  ASSERT_TRUE(high.head && high.tail);
  EXPECT_EQ(static_cast<const P3d&>(*pair.first[0].tail), static_cast<const P3d&>(*high.head));
  EXPECT_EQ(static_cast<const P3d&>(*high.tail), static_cast<const P3d&>(*pair.first[1].head));
  EXPECT_DOUBLE_EQ(5, (*high.head)[1]);
  EXPECT_DOUBLE_EQ(10, (*high.head)[2]);
  // Each crossing is halfway between two points, so its index is halfway too: 0.5 between 0 and 1,
  // 1.5 between 1 and 2.
  EXPECT_FLOAT_EQ(0.5f, high.head->index);
  EXPECT_FLOAT_EQ(1.5f, pair.first[1].head->index);
}

// Parts made by one cut are cut again at the next line, crossing points and
// all, as the quad tree cuts a tile's pieces at its two centre lines.
TEST(EdgeCutter, PartsOfACutAreCutAgainAcrossTheirCrossingPoints) {
  // A square run around (5, 5): x 0 to 10 along y 0, up to y 10, back.
  Points points;
  float index = 0;
  for (const P3d& p : {P3d(0, 2, 0), P3d(10, 2, 0), P3d(10, 8, 0), P3d(0, 8, 0)}) points.push_back(RP(p, index++));
  const Pieces<RP> whole{Piece<RP>{std::nullopt, 0, 4, std::nullopt}};
  const PiecePair<RP> westEast = cutEdge<0, RP>(points, whole, 5);
  ASSERT_EQ(2u, westEast.first.size());
  ASSERT_EQ(1u, westEast.second.size());
  // The east part, (5, 2) (10, 2) (10, 8) (5, 8), cut at y 5.
  const PiecePair<RP> southNorth = cutEdge<1, RP>(points, westEast.second, 5);
  auto xy = [&](const Pieces<RP>& parts) {
    std::vector<std::vector<std::pair<double, double>>> out;
    for (const Piece<RP>& piece : parts) {
      const PieceView<RP, Points> view(points, piece);
      out.emplace_back();
      for (size_t i = 0; i < view.size(); ++i) out.back().emplace_back(view[i][0], view[i][1]);
    }
    return out;
  };
  using XY = std::vector<std::vector<std::pair<double, double>>>;
  EXPECT_EQ((XY{{{5, 2}, {10, 2}, {10, 5}}}), xy(southNorth.first));
  EXPECT_EQ((XY{{{10, 5}, {10, 8}, {5, 8}}}), xy(southNorth.second));
  // The new crossing lies halfway up the side from index 1 to 2, hence 1.5. The tail is still the
  // 2.5 made by the first cut, so a second cut must carry old crossing points over.
  EXPECT_FLOAT_EQ(1.5f, southNorth.second[0].head->index);
  EXPECT_FLOAT_EQ(2.5f, southNorth.second[0].tail->index);
}

TEST(EdgeCutter, DegenerateAndOneSidedEdges) {
  const Points none;
  const PiecePair<RP> empty = cutEdge<0, RP>(none, Pieces<RP>(), 5);
  EXPECT_TRUE(empty.first.empty() && empty.second.empty());

  const Line low({0, 1, 2});
  const PiecePair<RP> lowPair = cutEdge<0, RP>(low.points, low.parts, 5);
  EXPECT_EQ((XPieces{{0, 1, 2}}), pieces(low.points, lowPair.first));
  EXPECT_TRUE(lowPair.second.empty());
  const Line high({6, 7});
  // Axis 1 works on the same data since Line sets y equal to x.
  const PiecePair<RP> highPair = cutEdge<1, RP>(high.points, high.parts, 5);
  EXPECT_TRUE(highPair.first.empty());
  EXPECT_EQ((XPieces{{6, 7}}), pieces(high.points, highPair.second));
}

// A point on the cut line used to hand the whole piece to side 0 for one
// direction of travel only.
TEST(EdgeCutter, PointsOnTheLineSplitAlikeInBothDirections) {
  struct Case {
    std::vector<double> xs;
    XPieces side0, side1;
  };
  // The expected pieces count a point on the line as side 0, but a lone such point makes no piece
  // there. So {0, 5, 0} stays whole, {10, 5, 10} is parted at 5 with nothing on side 0, and {10,
  // 5, 5, 10} leaves {5, 5} as a side 0 piece of its own.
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
    const Line line(c.xs);
    const Line reversed(std::vector<double>(c.xs.rbegin(), c.xs.rend()));
    const PiecePair<RP> forward = cutEdge<0, RP>(line.points, line.parts, 5);
    const PiecePair<RP> backward = cutEdge<0, RP>(reversed.points, reversed.parts, 5);
    const XPieces forward0 = pieces(line.points, forward.first), forward1 = pieces(line.points, forward.second);
    EXPECT_EQ(undirected(c.side0), undirected(forward0)) << c.xs.front() << ".." << c.xs.back();
    EXPECT_EQ(undirected(c.side1), undirected(forward1)) << c.xs.front() << ".." << c.xs.back();
    EXPECT_EQ(undirected(forward0), undirected(pieces(reversed.points, backward.first)));
    EXPECT_EQ(undirected(forward1), undirected(pieces(reversed.points, backward.second)));
  }
}

TEST(EdgeCutter, EveryPieceOfAnEdgeIsCut) {
  Line line({0, 10, 20, 30, 0});
  // The step from 20 to 30 belongs to neither piece, as the first ends before position 3 and the
  // second begins there. Nothing may join them, so side 1 gets {15, 20} and {30, 15} separately.
  line.parts = {Piece<RP>{std::nullopt, 0, 3, std::nullopt}, Piece<RP>{std::nullopt, 3, 5, std::nullopt}};
  const PiecePair<RP> pair = cutEdge<0, RP>(line.points, line.parts, 15);
  EXPECT_EQ((XPieces{{0, 10, 15}, {15, 0}}), pieces(line.points, pair.first));
  EXPECT_EQ((XPieces{{15, 20}, {30, 15}}), pieces(line.points, pair.second));
}

TEST(EdgeCutter, DistanceFromALine) {
  // The z of 7 does not count here: only the offset of 3 in y is left, squared to 9.
  EXPECT_DOUBLE_EQ(9, getDistanceSquared(RP(0, 3, 7, 0), RP(0, 0, 0, 0), RP(10, 0, 0, 0)));
  EXPECT_DOUBLE_EQ(25, getDistanceSquared(RP(3, 4, 0, 0), RP(0, 0, 0, 0), RP(0, 0, 0, 0)));
  // With no direction in x and y, the distance to the first end is used: 9 + 16 + 4 = 29.
  EXPECT_DOUBLE_EQ(29, getDistanceSquared(RP(3, 4, 2, 0), RP(0, 0, 0, 0), RP(0, 0, 9, 0)));  // same x, y: 3D
  EXPECT_NEAR(2, getDistanceSquared(RP(0, 2, 0, 0), RP(0, 0, 0, 0), RP(5, 5, 0, 0)), 1e-12);
}

namespace {
Piece<RP> Whole(const Points& points) {
  return Piece<RP>{std::nullopt, 0, static_cast<uint32_t>(points.size()), std::nullopt};
}

std::vector<RP> simplified(const std::vector<RP>& pts, double tolerance, const Vec3<double>& origin = Vec3<double>()) {
  const Points points(pts.begin(), pts.end());
  const auto out = simplify(points, Whole(points), origin, tolerance);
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
  // A point exactly on the chord is dropped even at tolerance 0.
  EXPECT_EQ((std::vector<double>{0, 10}), xs(simplified(straight, 0)));

  // The origin is subtracted from each position, while the index passes through untouched.
  const std::vector<RP> two = simplified({RP(1, 2, 3, 4), RP(5, 6, 7, 8)}, 1, Vec3<double>(1, 1, 1));
  ASSERT_EQ(2u, two.size());
  EXPECT_EQ(P3d(0, 1, 2), static_cast<const P3d&>(two[0]));
  EXPECT_EQ(P3d(4, 5, 6), static_cast<const P3d&>(two[1]));
  EXPECT_EQ(4.0f, two[0].index);
  EXPECT_EQ(8.0f, two[1].index);

  // A piece's crossing points at its ends are its first and last points.
  const Points points{RP(5, 1, 0, 1), RP(6, 0, 0, 2)};
  const Piece<RP> crossed{RP(0, 0, 0, 0.5f), 0, 2, RP(10, 0, 0, 2.5f)};
  const auto thinned = simplify(points, crossed, Vec3<double>(), 2);
  ASSERT_EQ(2u, thinned->size());
  EXPECT_EQ(0.5f, thinned->front().index);
  EXPECT_EQ(2.5f, thinned->back().index);
}

namespace {
// The thinning written as the plain recursion, with the lines it logs.
void reference(std::vector<RP>& out, std::vector<std::string>& log, Points::const_iterator first,
               Points::const_iterator last, double tolerance) {
  // The range is half open, so this is its last real point and the far end of the chord; the range
  // must not be empty.
  const auto end = std::prev(last);
  double best = 0;
  // last doubles as the mark for "no point off the chord". The comparison below is strict, so the
  // first of equally distant points wins.
  auto farthest = last;
  for (auto it = first; it != end; ++it) {
    if (it == first) continue;
    const double d = getDistanceSquared(*it, *first, *end);
    if (d > best) best = d, farthest = it;
  }
  std::ostringstream line;
  // This case pushes just the first point; the last one is left to the range that starts there, or
  // to the caller for the very last point.
  if (farthest == last || tolerance > std::sqrt(best)) {
    line << "pushing point (" << (*first)[0] << ", " << (*first)[1] << ")";
    log.push_back(line.str());
    out.push_back(*first);
    return;
  }
  // One line: each point after the first follows a "; ".
  line << "recursing:";
  const char* separator = " ";
  for (auto p : {first, farthest, end}) {
    line << separator << "(" << (*p)[0] << ", " << (*p)[1] << ")";
    separator = "; ";
  }
  log.push_back(line.str());
  // Both halves contain farthest, as the end of one and the start of the other. Since a range
  // pushes only its start, the point appears once in the output.
  reference(out, log, first, std::next(farthest), tolerance);
  reference(out, log, farthest, last, tolerance);
}
}  // namespace

TEST(EdgeCutter, SimplifyMatchesTheRecursionPointForPointAndLineForLine) {
  std::mt19937 random(7);
  std::normal_distribution<double> step(0, 4);
  Points list;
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

  // The topic outlives the test, so its level is put back right after the call, before a failed
  // assertion can leave the test early.
  const auto level = Kx::routeQuadTree::topic.GetLevel();
  Kx::routeQuadTree::topic.SetLevel(Kx::Foundation::LogLevel_Verbose);
  Kx::Test::LogCapture capture;
  const auto out = simplify(list, Whole(list), Vec3<double>(), 3.0);
  Kx::routeQuadTree::topic.SetLevel(level);

  ASSERT_EQ(expected.size(), out->size());
  // Guards against a match that proves little: fewer than 200 of the 400 points may remain.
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
  Points list;
  for (int i = 0; i < kPoints; ++i) list.push_back(RP(i, (i % 2 ? -1 : 1) * i, 0, static_cast<float>(i)));
  std::shared_ptr<std::deque<RP>> out;
  std::function<void()> work = [&] { out = simplify(list, Whole(list), Vec3<double>(), 0.5); };

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // 256 KiB over 6000 levels leaves under 44 bytes a level, too little for a call frame per point.
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_t thread;
  // pthread_create wants a plain function, so a captureless lambda receives the std::function by
  // address; work and the locals it captures must live until the join.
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
