#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "foundation/Math/KxMapTriangulator.h"
#include "support/LogCapture.h"

namespace {

using Kx::triangulator::polygonToTriangles;
using Kx::triangulator::Ring;
using Kx::triangulator::Rings;
using P = Kx::math::Point<3, double>;

Ring Square(double lo, double hi, bool counterClockwise, double z = 0) {
  Ring r{P(lo, lo, z), P(hi, lo, z), P(hi, hi, z), P(lo, hi, z)};
  if (!counterClockwise) std::reverse(r.begin(), r.end());
  return r;
}

// Twice the signed area of a triangle in x-y.
double Area2(const P& a, const P& b, const P& c) { return (b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]); }

double CoveredArea(const std::deque<P>& t) {
  double sum = 0;
  for (std::size_t i = 0; i + 2 < t.size(); i += 3) sum += std::fabs(Area2(t[i], t[i + 1], t[i + 2])) / 2;
  return sum;
}

bool AllFinite(const std::deque<P>& t) {
  for (const P& p : t)
    for (int i = 0; i < 3; ++i)
      if (!std::isfinite(p[i])) return false;
  return true;
}

TEST(KxMapTriangulator, SquareGivesTwoTriangles) {
  auto t = polygonToTriangles(Rings{Square(0, 1, true, 0)});
  ASSERT_TRUE(t);
  ASSERT_EQ(6u, t->size());
  for (const P& p : *t) EXPECT_EQ(0.0, p[2]);
  EXPECT_DOUBLE_EQ(1.0, CoveredArea(*t));
}

TEST(KxMapTriangulator, OppositeWindingCutsAHole) {
  auto holed = polygonToTriangles(Rings{Square(0, 10, true), Square(3, 7, false)});
  ASSERT_TRUE(holed);
  ASSERT_EQ(24u, holed->size());  // 8 triangles
  EXPECT_DOUBLE_EQ(100.0 - 16.0, CoveredArea(*holed));
  // No triangle has its centre inside the hole.
  for (std::size_t i = 0; i < holed->size(); i += 3) {
    const double cx = ((*holed)[i][0] + (*holed)[i + 1][0] + (*holed)[i + 2][0]) / 3;
    const double cy = ((*holed)[i][1] + (*holed)[i + 1][1] + (*holed)[i + 2][1]) / 3;
    EXPECT_FALSE(cx > 3 && cx < 7 && cy > 3 && cy < 7) << cx << ", " << cy;
  }

  // The same winding fills the inner square.
  auto filled = polygonToTriangles(Rings{Square(0, 10, true), Square(3, 7, true)});
  ASSERT_TRUE(filled);
  EXPECT_DOUBLE_EQ(100.0, CoveredArea(*filled));
}

TEST(KxMapTriangulator, ElevationTravelsWithTheVertices) {
  auto t = polygonToTriangles(Rings{Ring{P(0, 0, 5), P(4, 0, 6), P(0, 4, 7)}});
  ASSERT_TRUE(t);
  ASSERT_EQ(3u, t->size());
  for (const P& p : *t) EXPECT_EQ(p[0] == 4 ? 6.0 : p[1] == 4 ? 7.0 : 5.0, p[2]);
}

TEST(KxMapTriangulator, DegenerateRingsGiveNull) {
  Kx::Test::LogCapture log;
  EXPECT_FALSE(polygonToTriangles(Rings()));
  EXPECT_FALSE(polygonToTriangles(Rings{Ring()}));
  EXPECT_FALSE(polygonToTriangles(Rings{Ring{P(0, 0, 0), P(1, 1, 0)}}));
  EXPECT_FALSE(polygonToTriangles(Rings{Ring{P(0, 0, 0), P(1, 1, 0), P(2, 2, 0)}}));
  EXPECT_FALSE(polygonToTriangles(Rings{Ring{P(1, 1, 0), P(1, 1, 0), P(1, 1, 0), P(1, 1, 0)}}));
  EXPECT_TRUE(log.Lines().empty());
}

TEST(KxMapTriangulator, CrossingAndTouchingRingsStayValid) {
  // A figure of eight: the crossing at (1, 1) is made by combine and must
  // outlive the call.
  auto eight = polygonToTriangles(Rings{Ring{P(0, 0, 0), P(2, 2, 0), P(2, 0, 0), P(0, 2, 0)}});
  ASSERT_TRUE(eight);
  EXPECT_TRUE(AllFinite(*eight));
  bool crossing = false;
  for (const P& p : *eight) crossing = crossing || (p[0] == 1 && p[1] == 1);
  EXPECT_TRUE(crossing);
  EXPECT_DOUBLE_EQ(2.0, CoveredArea(*eight));

  const Ring touchingSelf{P(0, 0, 0), P(4, 0, 0), P(4, 4, 0), P(2, 0, 0), P(0, 4, 0)};
  const Ring doubledBack{P(0, 0, 0), P(4, 0, 0), P(4, 4, 0), P(4, 0, 0), P(0, 0, 0), P(0, 4, 0)};
  const Ring spike{P(0, 0, 0), P(4, 0, 0), P(8, 0, 0), P(4, 0, 0), P(4, 4, 0)};
  const Rings cases[] = {
      {touchingSelf},
      {doubledBack},
      {spike},
      {Square(0, 4, true), Square(0, 4, false)},           // a hole as big as the polygon
      {Square(0, 4, true), Ring{P(0, 0, 0), P(4, 4, 0), P(0, 4, 0)}},  // sharing edges
      {Square(0, 4, true), Square(4, 8, true)},            // touching at a corner
  };
  for (const Rings& rings : cases) {
    auto t = polygonToTriangles(rings);
    if (t) {
      EXPECT_TRUE(AllFinite(*t));
      EXPECT_EQ(0u, t->size() % 3);
    }
  }
}

// Rings on a coarse grid repeat, touch and cross themselves and each other.
TEST(KxMapTriangulator, RandomGridRingsNeverCrash) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> coordinate(0, 4);
  std::uniform_int_distribution<int> count(1, 8);
  for (int polygon = 0; polygon < 300; ++polygon) {
    Rings rings(1 + polygon % 3);
    for (Ring& ring : rings)
      for (int k = count(random); k > 0; --k) ring.push_back(P(coordinate(random), coordinate(random), polygon));
    auto t = polygonToTriangles(rings);
    if (!t) continue;
    EXPECT_TRUE(AllFinite(*t)) << polygon;
    EXPECT_EQ(0u, t->size() % 3) << polygon;
  }
}

// Quadrilaterals are mostly cut without the tessellator: whatever their
// shape, position, turn and first corner, they come out exactly as the
// tessellator cuts them, point for point and in the same order. Rectangles
// on a small grid share coordinates (the sweep's ties), slivers and nearly
// straight corners sit at the edge of the short cut, and rings that are no
// convex quadrilateral (bow ties, dents, repeated corners) must not take it.
TEST(KxMapTriangulator, QuadrilateralsComeOutAsTheTessellatorCutsThem) {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> unit(0, 1);
  std::uniform_int_distribution<int> grid(-3, 3);
  std::uniform_int_distribution<int> corner(0, 3);
  auto cornersOf = [&](int shape) {
    Ring ring;
    switch (shape % 4) {
      case 0: {  // convex: four angles around an ellipse, anywhere, any size
        double angles[4];
        for (double& a : angles) a = unit(random) * 2 * M_PI;
        std::sort(angles, angles + 4);
        const double cx = (unit(random) - 0.5) * 1e4, cy = (unit(random) - 0.5) * 1e4;
        const double scale = std::pow(10.0, unit(random) * 8 - 4), stretch = 0.01 + unit(random) * 3;
        const double tilt = unit(random) * M_PI;
        for (double a : angles) {
          const double x = std::cos(a) * scale * stretch, y = std::sin(a) * scale;
          ring.push_back(P(cx + x * std::cos(tilt) - y * std::sin(tilt), cy + x * std::sin(tilt) + y * std::cos(tilt),
                           unit(random)));
        }
        break;
      }
      case 1: {  // axis-aligned and grid quadrilaterals: equal x or y between corners
        const int x0 = grid(random), y0 = grid(random);
        const int w = 1 + corner(random), h = 1 + corner(random);
        ring = Ring{P(x0, y0, 1), P(x0 + w, y0, 2), P(x0 + w, y0 + h, 3), P(x0, y0 + h, 4)};
        if (shape % 8 == 5) ring[2] = P(x0 + w + grid(random), y0 + h, 3);
        break;
      }
      case 2: {  // a sliver, or a corner that nearly runs straight on
        const double thin = std::pow(10.0, -unit(random) * 14);
        ring = Ring{P(0, 0, 0), P(1, thin, 0), P(2, 0, 0), P(1, 1, 0)};
        if (shape % 8 == 6) ring = Ring{P(0, 0, 0), P(1, 0, 0), P(1, 1, 0), P(0, thin, 0)};
        break;
      }
      default:  // anything on a grid: bow ties, dents, repeated corners
        for (int k = 0; k < 4; ++k) ring.push_back(P(grid(random), grid(random), k));
        break;
    }
    std::rotate(ring.begin(), ring.begin() + corner(random), ring.end());
    if (unit(random) < 0.5) std::reverse(ring.begin(), ring.end());
    return ring;
  };

  Kx::Test::LogCapture log;
  std::vector<P> quick, tessellated;
  for (int shape = 0; shape < 40000; ++shape) {
    const Rings rings{cornersOf(shape)};
    const bool cut = polygonToTriangles(rings, quick);
    ASSERT_EQ(Kx::triangulator::tessellate(rings, tessellated), cut) << shape;
    ASSERT_EQ(tessellated, quick) << shape;
  }
}

// A thread keeps its tessellator from one polygon to the next: whatever it
// cut before (an error, a crossing, nothing at all), a polygon comes out
// exactly as on a thread that never cut one.
TEST(KxMapTriangulator, APolygonComesOutAlikeWhateverItsThreadCutBefore) {
  const Rings holed{Square(0, 10, true), Square(3, 7, false)};
  Kx::triangulator::Triangles fresh;
  std::thread([&] { fresh = polygonToTriangles(holed); }).join();
  ASSERT_TRUE(fresh);

  Kx::Test::LogCapture log;
  const Rings before[] = {
      Rings{Ring{P(0, 0, 0), P(1e200, 0, 0), P(1, 1, 0)}},           // a tessellator error
      Rings{Ring{P(0, 0, 0), P(2, 2, 0), P(2, 0, 0), P(0, 2, 0)}},     // a crossing made by combine
      Rings{Ring{P(1, 1, 0), P(1, 1, 0), P(1, 1, 0), P(1, 1, 0)}},     // no area
      Rings{Square(0, 4, true), Square(4, 8, true)},                   // touching at a corner
  };
  for (const Rings& rings : before) {
    polygonToTriangles(rings);
    const auto again = polygonToTriangles(holed);
    ASSERT_TRUE(again);
    EXPECT_EQ(*fresh, *again);
  }
}

TEST(KxMapTriangulator, TessellatorErrorsAreLoggedAndTheCallGoesOn) {
  Kx::Test::LogCapture log;
  auto t = polygonToTriangles(Rings{Ring{P(0, 0, 0), P(1e200, 0, 0), P(1, 1, 0)}});
  if (t) EXPECT_TRUE(AllFinite(*t));
  EXPECT_TRUE(log.Contains("LogLevel_Error(KxMapTriangulater): Polygon Tesselation error: "));
}

TEST(KxMapTriangulator, NonFinitePointsAreRefused) {
  Kx::Test::LogCapture log;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(polygonToTriangles(Rings{Ring{P(0, 0, 0), P(1, 0, nan), P(1, 1, 0)}}));
  EXPECT_TRUE(log.Contains("non-finite"));
}

TEST(KxMapTriangulator, LineIntersection) {
  using Kx::math::Point2;
  using Kx::math::Vec2;
  Point2<double> out(-7, -7);
  double t = -7;
  EXPECT_FALSE(Kx::triangulator::intersect(Point2<double>(0, 0), Point2<double>(0, 1), Vec2<double>(1, 0),
                                           Vec2<double>(2, 0), out, t));
  EXPECT_EQ(-7.0, out[0]);
  EXPECT_EQ(-7.0, t);
  ASSERT_TRUE(Kx::triangulator::intersect(Point2<double>(0, 0), Point2<double>(2, -1), Vec2<double>(1, 0),
                                          Vec2<double>(0, 1), out, t));
  EXPECT_EQ(2.0, out[0]);
  EXPECT_EQ(0.0, out[1]);
  EXPECT_EQ(2.0, t);
}

}  // namespace
