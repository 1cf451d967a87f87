/*
 * Checks how QuadCoord numbers the squares of a map whose level n has 2^n columns and 2^n rows,
 * columns counted eastwards from longitude -180 and rows northwards. Squares are built from plain
 * numbers, from a parent and a quadrant, or from a position in degrees, and results go through
 * ExpectSquare, which checks the span along with the three numbers. The tests also cover what
 * falls off the grid: wrapping, clamping, and positions or levels without a square.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <sstream>

#include "foundation/Math/QuadCoord.h"
#include "support/LogCapture.h"

namespace {

using Kx::math::QuadCoord;

std::string Str(const QuadCoord& q) {
  std::ostringstream os;
  os << q;
  return os.str();
}

// From level 32 on the expected span is 0: 2^32 does not fit in 32 bits, and shifting a 32-bit 1
// that far is undefined.
void ExpectSquare(const QuadCoord& q, uint32_t x, uint32_t y, uint32_t level) {
  EXPECT_EQ(x, q.x);
  EXPECT_EQ(y, q.y);
  EXPECT_EQ(level, q.level);
  EXPECT_EQ(level < 32 ? (1u << level) : 0u, q.span);
}

TEST(QuadCoord, RootPrintsAndSpansFollowLevels) {
  EXPECT_EQ("(X:0, Y:0, Level:0, Span:1)", Str(QuadCoord()));
  EXPECT_EQ("(X:7, Y:11, Level:5, Span:32)", Str(QuadCoord(7u, 11u, 5u)));
  EXPECT_EQ(0u, QuadCoord(0u, 0u, 32u).span);
  EXPECT_EQ(1u << 31, QuadCoord(0u, 0u, 31u).span);
}

TEST(QuadCoord, ChildrenAndParents) {
  const QuadCoord q(3u, 5u, 4u);
  // A child doubles the parent's numbers and adds 1 for east and 1 for north: 2 * 3 + 1 = 7 and 2
  // * 5 + 1 = 11.
  ExpectSquare(QuadCoord(q, Kx::math::NorthEast), 7, 11, 5);
  ExpectSquare(QuadCoord(q, Kx::math::SouthWest), 6, 10, 5);
  ExpectSquare(QuadCoord(q, Kx::math::SouthEast), 7, 10, 5);
  ExpectSquare(QuadCoord(q, Kx::math::NorthWest), 6, 11, 5);
  for (auto quadrant : {Kx::math::SouthWest, Kx::math::SouthEast, Kx::math::NorthWest, Kx::math::NorthEast})
    ExpectSquare(QuadCoord::getParent(QuadCoord(q, quadrant)), 3, 5, 4);
  ExpectSquare(QuadCoord::getParent(QuadCoord()), 0, 0, 0);
}

TEST(QuadCoord, NeighboursWrapOnBothAxes) {
  const QuadCoord q(0u, 0u, 2u);
  ExpectSquare(q.getNeighbor(-1, -1), 3, 3, 2);
  // The row offset comes first: 1 moves to row 1, and 4 columns are a full turn at span 4.
  ExpectSquare(q.getNeighbor(1, 4), 0, 1, 2);
  ExpectSquare(q.getNeighbor(-9, 0), 0, 3, 2);
  ExpectSquare(QuadCoord(3u, 3u, 2u).getNeighbor(1, 1), 0, 0, 2);
  // Columns near the top of the unsigned range do not overflow.
  ExpectSquare(QuadCoord((1u << 31) - 1, 0u, 31u).getNeighbor(0, 1), 0, 0, 31);
  // The smallest int is exactly one turn of 2^31 columns westwards, so the column stays 0. It
  // cannot be negated within an int.
  ExpectSquare(QuadCoord(0u, 0u, 31u).getNeighbor(0, std::numeric_limits<int>::min()), 0, 0, 31);
}

TEST(QuadCoord, ClampedNeighboursStopAtThePolesAndWrapAtTheDateLine) {
  const QuadCoord q(0u, 0u, 2u);
  // Only the column wraps, to 3; row -1 is held at 0.
  ExpectSquare(q.getClampedNeighbor(-1, -1), 3, 0, 2);
  ExpectSquare(q.getClampedNeighbor(2, 4), 0, 2, 2);
  ExpectSquare(QuadCoord(3u, 3u, 2u).getClampedNeighbor(1, 1), 0, 3, 2);
  // Extreme offsets must end at the first or last row, even though 2 plus the largest int does not
  // fit in an int.
  ExpectSquare(QuadCoord(1u, 2u, 2u).getClampedNeighbor(std::numeric_limits<int>::min(), 0), 1, 0, 2);
  ExpectSquare(QuadCoord(1u, 2u, 2u).getClampedNeighbor(std::numeric_limits<int>::max(), 0), 1, 3, 2);
  ExpectSquare(QuadCoord(0u, 0u, 32u).getClampedNeighbor(1, 1), 0, 0, 32);
}

TEST(QuadCoord, SquareOfAPosition) {
  struct Case {
    double lon, lat;
    uint32_t level, x, y;
  } cases[] = {
      {0, 0, 1, 1, 1},           // boundaries belong to the north and east
      {180, 0, 1, 0, 1},         // wraps to column 0
      {-180, 0, 1, 0, 1},
      {-122.4, 37.7, 10, 163, 627},
      {0, 89, 3, 4, 2},          // y ≈ 1.2546: trunc(10.04) = 10, 10 mod 8 = 2
      {540, 0, 1, 0, 1},
      {-225, 0, 3, 7, 4},        // west of -180 wraps to the last column
      {-190, 0, 3, 0, 4},        // truncation towards zero: -0.22 gives column 0
      {0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lon << ", " << c.lat << " at " << c.level);
    ExpectSquare(QuadCoord(c.lon, c.lat, c.level), c.x, c.y, c.level);
  }
}

TEST(QuadCoord, PositionsWithoutASquareGiveDefinedResults) {
  Kx::Test::LogCapture log;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The south pole maps to -infinity, latitudes past a pole to NaN.
  ExpectSquare(QuadCoord(10.0, -90.0, 4), 8, 0, 4);
  // Each axis falls back to 0 by itself: longitude 10 still gives column 8, from 190 / 360 * 16 =
  // 8.44.
  ExpectSquare(QuadCoord(10.0, 100.0, 4), 8, 0, 4);
  ExpectSquare(QuadCoord(nan, 0.0, 4), 0, 8, 4);
  ExpectSquare(QuadCoord(inf, nan, 4), 0, 0, 4);
  EXPECT_TRUE(log.Contains("Latitude -90 has no square"));
  EXPECT_TRUE(log.Contains("Longitude nan has no square"));
  // The north pole is finite in double precision and wraps like any latitude.
  const QuadCoord north(0.0, 90.0, 4);
  EXPECT_LT(north.y, 16u);
  // Huge finite longitudes wrap exactly instead of overflowing the integer.
  ExpectSquare(QuadCoord(1e300, 0.0, 4), QuadCoord(std::fmod(1e300 + 180.0, 360.0) - 180.0, 0.0, 4).x, 8, 4);
  // Levels without a span.
  log.Clear();
  ExpectSquare(QuadCoord(10.0, 10.0, 32), 0, 0, 32);
  ExpectSquare(QuadCoord(10.0, 10.0, 40), 0, 0, 40);
  EXPECT_TRUE(log.Contains("No squares at level 32"));
  ExpectSquare(QuadCoord(0u, 0u, 32u).getNeighbor(1, 1), 0, 0, 32);
}

TEST(QuadCoord, EdgesInDegrees) {
  const QuadCoord q(0u, 1u, 1u);
  EXPECT_DOUBLE_EQ(85.05112877980659, q.latitudeTop());
  // Compared with a tolerance because EXPECT_DOUBLE_EQ allows only a few representable steps,
  // which are minute next to zero.
  EXPECT_NEAR(0.0, q.latitudeBottom(), 1e-12);
  EXPECT_DOUBLE_EQ(-180.0, q.longitudeLeft());
  EXPECT_DOUBLE_EQ(0.0, q.longitudeRight());
  // The edges of a square hold the position it was built from.
  const QuadCoord sf(-122.4, 37.7, 10u);
  // The west and south edges are inclusive, the east and north ones exclusive. Column 163 of 1024
  // runs from about -122.70 to -122.34.
  EXPECT_LE(sf.longitudeLeft(), -122.4);
  EXPECT_GT(sf.longitudeRight(), -122.4);
  EXPECT_LE(sf.latitudeBottom(), 37.7);
  EXPECT_GT(sf.latitudeTop(), 37.7);
}

TEST(QuadCoord, OrderIsLevelThenRowThenColumn) {
  std::less<QuadCoord> less;
  EXPECT_TRUE(less(QuadCoord(5u, 0u, 1u), QuadCoord(0u, 1u, 1u)));
  EXPECT_FALSE(less(QuadCoord(0u, 1u, 1u), QuadCoord(5u, 0u, 1u)));
  EXPECT_TRUE(less(QuadCoord(0u, 0u, 1u), QuadCoord(1u, 0u, 1u)));
  for (uint32_t x = 0; x < 2; ++x)
    for (uint32_t y = 0; y < 2; ++y) EXPECT_TRUE(less(QuadCoord(x, y, 1u), QuadCoord(0u, 0u, 2u)));
  // The order is strict: if a square were less than itself, std::map could not recognise equal
  // keys.
  EXPECT_FALSE(less(QuadCoord(1u, 1u, 1u), QuadCoord(1u, 1u, 1u)));

  std::map<QuadCoord, int> tiles{{QuadCoord(0u, 0u, 2u), 3}, {QuadCoord(1u, 0u, 1u), 2}, {QuadCoord(), 1}};
  int expected = 1;
  for (const auto& entry : tiles) EXPECT_EQ(expected++, entry.second);
}

}  // namespace
