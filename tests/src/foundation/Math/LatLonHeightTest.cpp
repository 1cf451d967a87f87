/*
 * Checks the latitude, longitude and height point and the sphere functions built on it: distance,
 * interpolation, conversion to and from a normal, and Mercator heading. Points and headings are in
 * degrees, while distances come back in radians. The test of equal points depends on the normal
 * conversion, whose rounded dot product picks the points to interpolate.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/Math/LatLonHeight.h"

using namespace Kx::math;

namespace {

const double kPi = 3.141592653589793;

TEST(LatLonHeight, StoresLongitudeFirst) {
  LatLonHeight p(10, 20, 30);
  EXPECT_EQ(p[0], 20);
  EXPECT_EQ(p[1], 10);
  EXPECT_EQ(p[2], 30);
  EXPECT_EQ(p.Latitude(), 10);
  EXPECT_EQ(p.Longitude(), 20);
  EXPECT_EQ(p.HeightMeters(), 30);
  EXPECT_EQ(LatLonHeight(), LatLonHeight(0, 0, 0));
  EXPECT_NE(p, LatLonHeight(10, 20, 31));
}

TEST(LatLonHeight, ValidityAndWrap) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double lat, lon;
    bool valid;
  } cases[] = {{90, -180, true}, {-90, 180, true}, {90.0001, 0, false}, {0, 180.5, false}, {nan, 0, false}, {0, nan, false}};
  for (const Case& c : cases) EXPECT_EQ(LatLonHeight(c.lat, c.lon, 0).Valid(), c.valid) << c.lat << " " << c.lon;

  struct WrapCase {
    double lon, wrapped;
  } wraps[] = {{180, -180}, {190, -170}, {-190, 170}, {45, 45}};
  // Wrapping sends 180 to -180 although Valid() accepts both ends; otherwise a full turn is added
  // or taken off, as in 190 - 360 = -170.
  for (const WrapCase& w : wraps) {
    LatLonHeight p(12, w.lon, 0);
    p.Wrap();
    EXPECT_DOUBLE_EQ(p.Longitude(), w.wrapped);
    EXPECT_EQ(p.Latitude(), 12);
  }
}

TEST(LatLonHeight, SphericalDistance) {
  EXPECT_DOUBLE_EQ(sphericalDistance(LatLonHeight(0, 0, 0), LatLonHeight(0, 90, 0)), kPi / 2);
  EXPECT_DOUBLE_EQ(sphericalDistance(LatLonHeight(0, 0, 0), LatLonHeight(90, 0, 0)), kPi / 2);
  // Antipodes stay a number even when rounding lifts the haversine above 1.
  for (double lat = -89; lat <= 89; lat += 0.7) {
    // Near the antipode a rounding error of 1e-16 in the haversine shifts the angle by about 2e-8,
    // hence the loose 1e-7.
    double d = sphericalDistance(LatLonHeight(lat, 10, 0), LatLonHeight(-lat, -170, 0));
    EXPECT_NEAR(d, kPi, 1e-7) << lat;
  }
}

TEST(LatLonHeight, SlerpEnds) {
  const LatLonHeight a(10, 20, 55), b(-5, 40, 99);
  EXPECT_EQ(slerp(a, b, 0), a);  // a whole, with its height
  LatLonHeight end = slerp(a, b, 1);
  EXPECT_NEAR(end.Latitude(), -5, 1e-12);
  EXPECT_NEAR(end.Longitude(), 40, 1e-12);
  // The interpolated end takes its position from b but not its height of 99.
  EXPECT_EQ(end.HeightMeters(), 0);
  LatLonHeight mid = slerp(LatLonHeight(0, 0, 0), LatLonHeight(0, 90, 0), 0.5);
  EXPECT_NEAR(mid.Longitude(), 45, 1e-12);
  EXPECT_NEAR(mid.Latitude(), 0, 1e-12);
}

TEST(LatLonHeight, SlerpOfEqualPointsIsAWhereTheRoundedCosineExceedsOne) {
  // Find points whose normal has a rounded self dot product above 1, where
  // an unclamped arc cosine gives NaN.
  int found = 0;
  for (double lat = -80; lat < 80 && found < 5; lat += 0.123457)
    for (double lon = -170; lon < 170 && found < 5; lon += 1.2345678) {
      const LatLonHeight p(lat, lon, 7);
      const Vec3<double> n = latLonToNormal(p);
      if (dot(n, n) <= 1.0) continue;
      ++found;
      // The height of 7 is part of the comparison, so a point rebuilt with height 0 would fail
      // here.
      EXPECT_EQ(slerp(p, p, 0.5), p) << lat << " " << lon;
      EXPECT_EQ(slerp(p, p, 1), p);
    }
  // Without this check the test would pass even if the scan met no such point.
  EXPECT_GT(found, 0);
}

TEST(LatLonHeight, NormalRoundTrip) {
  const LatLonHeight p(33.3, -117.7, 0);
  const LatLonHeight back = normalToLatLon(latLonToNormal(p));
  EXPECT_NEAR(back.Latitude(), 33.3, 1e-12);
  EXPECT_NEAR(back.Longitude(), -117.7, 1e-12);
}

TEST(LatLonHeight, MercatorHeading) {
  struct Case {
    LatLonHeight to;
    double heading;
  } cases[] = {{LatLonHeight(1, 0, 0), 0}, {LatLonHeight(0, 1, 0), 90}, {LatLonHeight(-1, 0, 0), 180},
               {LatLonHeight(0, -1, 0), -90}};
  // Headings turn clockwise from north and are signed, so west is -90 rather than 270.
  for (const Case& c : cases) EXPECT_NEAR(getMercatorHeading(LatLonHeight(), c.to), c.heading, 1e-12);
}

}  // namespace
