#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/Math/EdgeTriStrips.h"
#include "foundation/Math/KxMapRoutePoint.h"
#include "support/LogCapture.h"

namespace {

using namespace Kx::triangulator;
using P = Kx::math::Point<3, double>;
using Line = std::deque<P>;

struct Expected {
  P point;
  double u, v;
  double ox, oy, oz;
};

template <typename Datum>
void ExpectVertex(const Datum& got, const Expected& e) {
  for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(e.point[i], got.point[i]) << "point " << i;
  EXPECT_DOUBLE_EQ(e.u, got.texCoord[0]);
  EXPECT_DOUBLE_EQ(e.v, got.texCoord[1]);
  EXPECT_NEAR(e.ox, got.offset[0], 1e-12);
  EXPECT_NEAR(e.oy, got.offset[1], 1e-12);
  EXPECT_NEAR(e.oz, got.offset[2], 1e-12);
}

bool Finite(double v) { return std::isfinite(v); }

template <typename Strip>
bool AllFinite(const Strip& strip) {
  for (const auto& d : strip) {
    for (int i = 0; i < 3; ++i)
      if (!Finite(d.point[i]) || !Finite(d.offset[i])) return false;
    if (!Finite(d.texCoord[0]) || !Finite(d.texCoord[1])) return false;
    if constexpr (std::is_same<std::decay_t<decltype(d)>, VertexWithOffsetAndShiftDatum<P>>::value)
      for (int i = 0; i < 3; ++i)
        if (!Finite(d.shift[i])) return false;
  }
  return true;
}

bool AllFinitePlain(const std::deque<std::pair<P, Kx::math::Point<2, double>>>& strip) {
  for (const auto& v : strip)
    if (!Finite(v.first[0]) || !Finite(v.first[1]) || !Finite(v.first[2]) || !Finite(v.second[0]) ||
        !Finite(v.second[1]))
      return false;
  return true;
}

auto OffsetStrip(const Line& line, double breakAngle = 45.0, double w = 1.0) {
  return edgeToTriStripWithTextureAndVectorOffset(line, w, breakAngle, 64.0, 32.0, 1.0);
}
auto ShiftStrip(const Line& line, double breakAngle = 45.0, double w = 1.0) {
  return edgeToTriStripWithTextureAndVectorOffsetAndShift(line, w, breakAngle, 64.0, 32.0, 1.0);
}

TEST(EdgeTriStrips, OffsetStripOfOneSegment) {
  const P a(0, 0, 0), b(10, 0, 0);
  const Expected expected[6] = {{a, 0, 0, 0, -1, 0},   {a, 0, 0, 0, -1, 0},  {a, 0, 1, 0, 1, 0},
                                {b, 2.5, 0, 0, -1, 0}, {b, 2.5, 1, 0, 1, 0}, {b, 2.5, 1, 0, 1, 0}};
  auto strip = OffsetStrip({a, b});
  ASSERT_EQ(6u, strip->size());
  for (int k = 0; k < 6; ++k) {
    SCOPED_TRACE(k);
    ExpectVertex((*strip)[k], expected[k]);
  }
  auto shifted = ShiftStrip({a, b});
  ASSERT_EQ(6u, shifted->size());
  for (int k = 0; k < 6; ++k) {
    SCOPED_TRACE(k);
    ExpectVertex((*shifted)[k], expected[k]);
    // The same sign on both sides of the line.
    EXPECT_EQ(0.0, (*shifted)[k].shift[0]);
    EXPECT_EQ(-1.0, (*shifted)[k].shift[1]);
  }
}

TEST(EdgeTriStrips, OffsetStripBreaksOrMitresACorner) {
  const Line corner{P(0, 0, 0), P(10, 0, 0), P(10, 10, 0)};
  auto broken = OffsetStrip(corner, 45.0);
  ASSERT_EQ(12u, broken->size());
  EXPECT_DOUBLE_EQ(2.5, (*broken)[5].texCoord[0]);  // last vertex of the first run
  EXPECT_DOUBLE_EQ(2.5, (*broken)[6].texCoord[0]);  // first vertex of the second
  EXPECT_DOUBLE_EQ(5.0, (*broken)[11].texCoord[0]);

  auto mitred = ShiftStrip(corner, 100.0);
  ASSERT_EQ(8u, mitred->size());
  ExpectVertex((*mitred)[3], {P(10, 0, 0), 2.5, 0, 1, -1, 0});
  ExpectVertex((*mitred)[4], {P(10, 0, 0), 2.5, 1, -1, 1, 0});
  // At an inner point the shift is the unit side vector of the leaving segment.
  EXPECT_DOUBLE_EQ(1.0, (*mitred)[3].shift[0]);
  EXPECT_DOUBLE_EQ(0.0, (*mitred)[3].shift[1]);
  // At the last point it is that of the last segment.
  EXPECT_DOUBLE_EQ(1.0, (*mitred)[7].shift[0]);

  // Collinear points: the mitre is the side vector itself.
  auto straight = OffsetStrip(Line{P(0, 0, 0), P(3, 0, 0), P(7, 0, 0)});
  ASSERT_EQ(8u, straight->size());
  ExpectVertex((*straight)[3], {P(3, 0, 0), 0.75, 0, 0, -1, 0});
  ExpectVertex((*straight)[4], {P(3, 0, 0), 0.75, 1, 0, 1, 0});
}

TEST(EdgeTriStrips, OffsetStripRefusalsAndEmptyInput) {
  Kx::Test::LogCapture log;
  EXPECT_TRUE(edgeToTriStripWithTextureAndVectorOffset(Line{P(0, 0, 0), P(1, 0, 0)}, 1, 45, 64, 0, 1)->empty());
  ASSERT_EQ(1u, log.Lines().size());
  EXPECT_EQ("LogLevel_Warning(KxMapTriangulater): The texture width or height or stretchFactor is 0\n",
            log.Lines()[0].text);
  EXPECT_TRUE(edgeToTriStripWithTextureAndVectorOffsetAndShift(Line{P(0, 0, 0), P(1, 0, 0)}, 1, 45, 0, 8, 1)->empty());
  EXPECT_TRUE(edgeToTriStripWithTextureAndVectorOffset(Line{P(0, 0, 0), P(1, 0, 0)}, 1, 45, 8, 8, 0)->empty());
  EXPECT_EQ(3u, log.Lines().size());
  EXPECT_TRUE(OffsetStrip(Line())->empty());
  EXPECT_TRUE(OffsetStrip(Line{P(1, 2, 3)})->empty());
}

TEST(EdgeTriStrips, RouteVerticesCarryTheirIndex) {
  const std::deque<KxMapRoutePoint> route{KxMapRoutePoint(0, 0, 0, 4), KxMapRoutePoint(10, 0, 0, 5),
                                          KxMapRoutePoint(10, 10, 0, 6)};
  auto strip = edgeToTriStripWithTextureAndVectorOffset(route, 1.0, 45.0, 64.0, 32.0, 1.0);
  ASSERT_EQ(12u, strip->size());
  const float expected[12] = {4, 4, 4, 5, 5, 5, 5, 5, 5, 6, 6, 6};
  for (int k = 0; k < 12; ++k) EXPECT_EQ(expected[k], (*strip)[k].point.index) << k;
}

TEST(EdgeTriStrips, PlainStripWithCaps) {
  using T = Kx::math::Point<2, double>;
  const std::pair<P, T> expected[10] = {
      {P(-1, -1, 0), T(0, 1)},   {P(-1, -1, 0), T(0, 1)},  {P(-1, 1, 0), T(0, 0)}, {P(0, -1, 0), T(0.5, 1)},
      {P(0, 1, 0), T(0.5, 0)},   {P(10, -1, 0), T(0.5, 1)}, {P(10, 1, 0), T(0.5, 0)}, {P(11, -1, 0), T(1, 1)},
      {P(11, 1, 0), T(1, 0)},    {P(11, 1, 0), T(1, 0)}};
  auto strip = edgeToTriStrip(Line{P(0, 0, 0), P(10, 0, 0)}, 1.0, 45.0);
  ASSERT_EQ(10u, strip->size());
  for (int k = 0; k < 10; ++k) {
    SCOPED_TRACE(k);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(expected[k].first[i], (*strip)[k].first[i], 1e-12);
    EXPECT_EQ(expected[k].second[0], (*strip)[k].second[0]);
    EXPECT_EQ(expected[k].second[1], (*strip)[k].second[1]);
  }
  EXPECT_TRUE(edgeToTriStrip(Line{P(0, 0, 0), P(10, 0, 0)}, 0.0, 45.0)->empty());

  // A sloped line: inner vertices sit at their own point's elevation.
  auto sloped = edgeToTriStrip(Line{P(0, 0, 0), P(10, 0, 1), P(20, 0, 2)}, 1.0, 45.0);
  ASSERT_EQ(12u, sloped->size());
  EXPECT_EQ(1.0, (*sloped)[5].first[2]);
  EXPECT_EQ(1.0, (*sloped)[6].first[2]);
}

// The capped strip with offsets: the plain strip's caps as offsets from the
// end points, the half width scaling them.
TEST(EdgeTriStrips, CappedOffsetStrip) {
  const Expected expected[10] = {
      {P(0, 0, 0), 0, 1, -1, -1, 0},    {P(0, 0, 0), 0, 1, -1, -1, 0},    {P(0, 0, 0), 0, 0, -1, 1, 0},
      {P(0, 0, 0), 0.5, 1, 0, -1, 0},   {P(0, 0, 0), 0.5, 0, 0, 1, 0},    {P(10, 0, 0), 0.5, 1, 0, -1, 0},
      {P(10, 0, 0), 0.5, 0, 0, 1, 0},   {P(10, 0, 0), 1, 1, 1, -1, 0},    {P(10, 0, 0), 1, 0, 1, 1, 0},
      {P(10, 0, 0), 1, 0, 1, 1, 0}};
  auto strip = edgeToTriStripWithVectorOffset(Line{P(0, 0, 0), P(10, 0, 0)}, 1.0, 45.0);
  ASSERT_EQ(10u, strip->size());
  for (int k = 0; k < 10; ++k) {
    SCOPED_TRACE(k);
    ExpectVertex((*strip)[k], expected[k]);
  }
  // A corner within the break angle: two mitred vertices, of length
  // w / cos(turn / 2).
  auto corner = edgeToTriStripWithVectorOffset(Line{P(0, 0, 0), P(10, 0, 0), P(20, 5, 0)}, 2.0, 45.0);
  ASSERT_EQ(12u, corner->size());
  const auto& m = (*corner)[5].offset;
  EXPECT_NEAR(2.0 / std::cos(std::atan(0.5) / 2), std::hypot(m[0], m[1]), 1e-12);
  EXPECT_DOUBLE_EQ(-m[0], (*corner)[6].offset[0]);
  EXPECT_DOUBLE_EQ(0.5, (*corner)[5].texCoord[0]);
  EXPECT_TRUE(edgeToTriStripWithVectorOffset(Line{P(1, 2, 3)}, 1.0, 45.0)->empty());
}

// Flush ends at the polyline's own ends, three vertices each with u 0.5, on
// the line given (a tile's edge), as far from the centre line as the sides;
// the break between runs keeps its caps. Square to the line where no line is
// given or it meets the line at a grazing angle.
TEST(EdgeTriStrips, FlushEnds) {
  auto strip = edgeToTriStripWithVectorOffset(Line{P(0, 0, 0), P(10, 0, 0), P(10, 10, 0)}, 2.0, 45.0,
                                              StripEnd::Flush({0, 3, 0}), StripEnd::Flush({-1, 0, 0}));
  ASSERT_EQ(3u + 5u + 5u + 3u, strip->size());
  const Expected start[3] = {{P(0, 0, 0), 0.5, 1, 0, -2, 0}, {P(0, 0, 0), 0.5, 1, 0, -2, 0}, {P(0, 0, 0), 0.5, 0, 0, 2, 0}};
  const Expected end[3] = {{P(10, 10, 0), 0.5, 1, 2, 0, 0}, {P(10, 10, 0), 0.5, 0, -2, 0, 0}, {P(10, 10, 0), 0.5, 0, -2, 0, 0}};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    ExpectVertex((*strip)[k], start[k]);
    ExpectVertex((*strip)[strip->size() - 3 + k], end[k]);
  }
  EXPECT_DOUBLE_EQ(1.0, (*strip)[5].texCoord[0]) << "the corner's end cap";

  const struct {
    const char* name;
    P to;
    Kx::math::Vec3<double> across;
    double ox, oy;
  } rows[] = {
      // d = (2, 1)/√5, n = (1, -2)/√5: on x = 0, at the distance 1 from the line.
      {"oblique", P(10, 5, 0), {0, 1, 0}, 0, -std::sqrt(5.0) / 2},
      {"grazing", P(10, 1, 0), {1, 0, 0}, 1 / std::sqrt(101.0), -10 / std::sqrt(101.0)},
      {"no line", P(10, 5, 0), {0, 0, 0}, 1 / std::sqrt(5.0), -2 / std::sqrt(5.0)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto flush = edgeToTriStripWithVectorOffset(Line{P(0, 0, 0), row.to}, 1.0, 45.0, StripEnd::Flush(row.across));
    ASSERT_EQ(8u, flush->size());
    EXPECT_NEAR(row.ox, (*flush)[0].offset[0], 1e-12);
    EXPECT_NEAR(row.oy, (*flush)[0].offset[1], 1e-12);
    EXPECT_NEAR(-row.oy, (*flush)[2].offset[1], 1e-12);
    EXPECT_DOUBLE_EQ(1.0, (*flush)[7].texCoord[0]) << "the far end keeps its cap";
  }
}

// Inputs whose corners the strip rules leave without a value: every vertex
// stays finite and the undefined corners get a zero offset.
TEST(EdgeTriStrips, DegenerateCornersStayFinite) {
  const P a(0, 0, 0), b(10, 0, 0), c(10, 10, 0), up(0, 0, 10);
  struct Case {
    const char* name;
    Line line;
    double breakAngle;
  } cases[] = {
      {"point three times", {a, b, b, b, c}, 45.0},
      {"point four times", {a, b, b, b, b, c}, 45.0},
      {"repeated point, wide break angle", {a, b, b, c}, 120.0},
      {"repeated point, 180", {a, b, b, a}, 180.0},
      {"reversal at 180", {a, b, a}, 180.0},
      {"repeated first point", {a, a, b}, 45.0},
      {"vertical segments", {a, up, P(0, 0, 20)}, 45.0},
      {"everything at one place", {a, a, a}, 170.0},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    auto offset = OffsetStrip(t.line, t.breakAngle);
    auto shifted = ShiftStrip(t.line, t.breakAngle);
    auto plain = edgeToTriStrip(t.line, 2.0, t.breakAngle);
    EXPECT_TRUE(AllFinite(*edgeToTriStripWithVectorOffset(t.line, 1.0, t.breakAngle)));
    EXPECT_TRUE(AllFinite(*offset));
    EXPECT_TRUE(AllFinite(*shifted));
    EXPECT_TRUE(AllFinitePlain(*plain));
    EXPECT_EQ(0u, offset->size() % 2);
    EXPECT_EQ(0u, plain->size() % 2);
  }

  // a, b, b, b: the second copy of b has no mitre and lies on its point, so
  // every triangle around b stays on the line through b.
  auto strip = OffsetStrip(Line{a, b, b, b, c}, 45.0);
  ASSERT_GE(strip->size(), 10u);
  for (int k = 5; k < 7; ++k)
    for (int i = 0; i < 3; ++i) EXPECT_EQ(0.0, (*strip)[k].offset[i]) << k;
  auto reversal = edgeToTriStrip(Line{a, b, a}, 1.0, 180.0);
  ASSERT_EQ(12u, reversal->size());
  EXPECT_FALSE((*reversal)[5].first != b);
  EXPECT_FALSE((*reversal)[6].first != b);
}

TEST(EdgeTriStrips, ZeroHalfWidthKeepsTextureCoordinatesFinite) {
  auto strip = OffsetStrip(Line{P(0, 0, 0), P(10, 0, 0), P(20, 0, 0)}, 45.0, 0.0);
  ASSERT_EQ(8u, strip->size());
  EXPECT_TRUE(AllFinite(*strip));
  for (const auto& v : *strip) EXPECT_EQ(0.0, v.texCoord[0]);
  // A repeated point under a zero half width (0/0).
  EXPECT_TRUE(AllFinite(*ShiftStrip(Line{P(0, 0, 0), P(0, 0, 0), P(5, 0, 0)}, 45.0, 0.0)));
}

TEST(EdgeTriStrips, NonFinitePointsAreDropped) {
  Kx::Test::LogCapture log;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Line line{P(0, 0, 0), P(nan, 0, 0), P(10, 0, 0), P(5, inf, 0)};
  auto strip = OffsetStrip(line);
  ASSERT_EQ(6u, strip->size());
  EXPECT_TRUE(AllFinite(*strip));
  EXPECT_TRUE(log.Contains("Dropped 2 non-finite points of a line"));
  EXPECT_TRUE(AllFinitePlain(*edgeToTriStrip(line, 1.0, 45.0)));

  log.Clear();
  EXPECT_TRUE(edgeToTriStrip(Line{P(0, 0, 0), P(10, 0, 0)}, nan, 45.0)->empty());
  EXPECT_TRUE(log.Contains("Line half width nan is not finite"));
}

TEST(EdgeTriStrips, RingAroundTheOrigin) {
  EXPECT_TRUE(ringTriStrip(2, 10.0f, 0.0f)->empty());
  EXPECT_TRUE(ringTriStrip(0, 10.0f, 1.0f)->empty());

  const auto strip = ringTriStrip(2, 10.0f, 1.0f);
  ASSERT_GT(strip->size(), 8u);
  EXPECT_EQ(0u, strip->size() % 2);
  for (std::size_t k = 0; k < strip->size(); ++k) {
    const auto& point = (*strip)[k].first;
    const double r = std::hypot(point[0], point[1]);
    EXPECT_GT(r, 8.9) << k;
    EXPECT_LT(r, 11.5) << k;
    EXPECT_EQ(0.0, point[2]);
  }
  // The strip starts with corner 1 of the start cap at (10, 0), twice: behind
  // the point along the first step towards 45 degrees, on its right side.
  const double dx = 10 * std::cos(M_PI / 4) - 10, dy = 10 * std::sin(M_PI / 4);
  const double len = std::hypot(dx, dy);
  const double ax = dx / len, ay = dy / len;
  EXPECT_NEAR(10 - ax + ay, (*strip)[0].first[0], 1e-5);
  EXPECT_NEAR(-ay - ax, (*strip)[0].first[1], 1e-5);
  EXPECT_EQ((*strip)[0].first[0], (*strip)[1].first[0]);
  EXPECT_EQ(0.0, (*strip)[0].second[0]);
  EXPECT_EQ(1.0, (*strip)[0].second[1]);
}

}  // namespace
