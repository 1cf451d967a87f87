/*
 * Checks DM5Position, a grid point with an elevation in metres, where 16777216 on both axes is
 * latitude and longitude 0. It is converted from and to LatLonHeight, including inputs too large
 * for an integer and NaN.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/Math/DM5Position.h"

using namespace Kx::math;

namespace {

TEST(DM5Position, FromAndToLatLonHeight) {
  const DM5Position p(LatLonHeight(0, 0, 12.7));
  EXPECT_DOUBLE_EQ(p.X(), 16777216);
  EXPECT_DOUBLE_EQ(p.Y(), 16777216);
  EXPECT_EQ(p.ElevationMeters(), 12.7);
  // The position itself keeps 12.7; the fraction is lost only on the way back.
  EXPECT_EQ(DM5Position::toLatLonHeight(p), LatLonHeight(0, 0, 12));

  // Truncation, not rounding.
  const LatLonHeight t = DM5Position::toLatLonHeight(DM5Position(16777216.9, 16777216.9, -3.5));
  EXPECT_EQ(t, LatLonHeight(0, 0, -3));
  const LatLonHeight z = DM5Position::toLatLonHeight(DM5Position(16777216, 16777216, -0.4));
  EXPECT_EQ(z.HeightMeters(), 0);
  // Truncating -0.4 can leave a negative zero, which compares equal to 0, so the sign bit needs
  // its own check.
  EXPECT_FALSE(std::signbit(z.HeightMeters()));

  // The longitude is not wrapped.
  EXPECT_DOUBLE_EQ(DM5Position(LatLonHeight(0, 200, 0)).X(), (200.0 + 180) / 360 * 33554432);
  const DM5Position flat(Point<2, double>(5, 6));
  EXPECT_EQ(flat.X(), 5);
  EXPECT_EQ(flat.Y(), 6);
  EXPECT_EQ(flat.ElevationMeters(), 0);
}

TEST(DM5Position, AccessorsAndRaw) {
  DM5Position p(Point<3, double>(1, 2, 3));
  p.SetX(4);
  p.SetY(5);
  p.SetElevationMeters(6);
  // The setters write the storage that Raw exposes, in the order x, y, elevation.
  EXPECT_EQ(p.Raw()[0], 4);
  EXPECT_EQ(p.Raw()[1], 5);
  EXPECT_EQ(p.Raw()[2], 6);
}

// Values that no 32-bit integer holds give a defined result.
TEST(DM5Position, ValuesBeyondTheIntegerRange) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const LatLonHeight n = DM5Position::toLatLonHeight(DM5Position(nan, nan, nan));
  EXPECT_TRUE(std::isnan(n.Latitude()));
  EXPECT_TRUE(std::isnan(n.Longitude()));
  EXPECT_FALSE(n.Valid());
  const LatLonHeight huge = DM5Position::toLatLonHeight(DM5Position(1e20, 1e20, 1e20));
  // Latitude stops at the pole, while the height passes through unchanged.
  EXPECT_EQ(huge.Latitude(), 90);
  EXPECT_EQ(huge.HeightMeters(), 1e20);
  EXPECT_FALSE(huge.Valid());
  const LatLonHeight low = DM5Position::toLatLonHeight(DM5Position(-1e20, -1e20, 0));
  EXPECT_EQ(low.Latitude(), -90);
}

}  // namespace
