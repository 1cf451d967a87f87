/*
 * Checks conversions between latitude and longitude and a square Mercator grid G units wide, along
 * with metre and zoom conversions and an optional lookup table that replaces the latitude formula.
 * formulaY recomputes the expected y on its own, so results with and without the table can be held
 * against it. The table is shared by the whole process, so its tests use a fixture that switches
 * it off again.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "foundation/Math/GlobalGrid.h"
#include "foundation/Math/MercatorTable.h"

using namespace Kx::math;

namespace {

// 2 to the power 25, which a double holds exactly, so results on the grid's edge can be compared
// with EXPECT_EQ.
const double G = 33554432.0;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// At latitude 0 the tangent is 1 and its logarithm 0, leaving 0.5 * G = 16777216. Nothing is
// clamped here, so callers handle latitudes beyond the limit themselves. Some tests demand exact
// equality with latToGlobal, so even reordering the arithmetic could break them in the last bit.
double formulaY(double lat) {
  return (std::log(std::tan(0.7853981633974483 + lat * (3.141592653589793 / 180) / 2)) / 6.283185307179586 +
          0.5) *
         G;
}

TEST(GlobalGrid, ConversionsAtTheGridsLandmarks) {
  Point3<double> origin = latLonToGlobal(0, 0, 0);
  EXPECT_DOUBLE_EQ(origin[0], 16777216);
  EXPECT_DOUBLE_EQ(origin[1], 16777216);
  EXPECT_EQ(origin[2], 0);

  Point3<double> wrapped = latLonToGlobal(0, 180, 5);
  // Longitude 180 is the same meridian as -180 and wraps to x 0; the NoWrap form keeps it at the
  // far edge, G.
  EXPECT_EQ(wrapped[0], 0);
  EXPECT_EQ(wrapped[2], 5);
  EXPECT_EQ(latLonToGlobalNoWrap(0, 180, 5)[0], G);

  EXPECT_EQ(globalToLon(0), -180);
  EXPECT_EQ(globalToLat(16777216), 0);
  EXPECT_DOUBLE_EQ(globalToLat(33554432), 85.05112877980659);
  EXPECT_DOUBLE_EQ(globalToLat(Point<3, int>(0, 33554432, 0)), 85.05112877980659);
  EXPECT_DOUBLE_EQ(globalToLat(Point<3, double>(0, 0, 0)), -85.05112877980659);
  EXPECT_EQ(globalToAlt(Point<3, int>(1, 2, 3)), 3);
  EXPECT_EQ(MaxGlobalCoordinate(), 33554432u);

  // The point forms read (longitude, latitude (, height)).
  Point3<double> fromPoint = latLonToGlobal(Point<3, double>(180, 0, 7));
  EXPECT_EQ(fromPoint[0], 0);
  EXPECT_EQ(fromPoint[2], 7);
  Point2<double> flat = latLonToGlobalNoWrap(Point<2, double>(180, 0));
  EXPECT_EQ(flat[0], G);
  EXPECT_DOUBLE_EQ(flat[1], 16777216);
}

TEST(GlobalGrid, LatLonRoundTripsWithinOneNanodegree) {
  // The grid formulas are exact inverses; double rounding of the logarithm
  // near the limit stays well below 1e-9 degrees (about 0.1 mm).
  const double tolerance = 1e-9;
  // Latitudes stay inside the grid's limit of about 85.0511, and longitude stops short of 180,
  // which would wrap and come back as -180.
  for (double lat = -85.05; lat <= 85.05; lat += 0.37)
    for (double lon = -180; lon < 180; lon += 7.3) {
      Point3<double> g = latLonToGlobal(lat, lon, 12.5);
      Point3<double> back = globalToLatLon(g);
      // The result holds longitude first, then latitude, although the function's name suggests the
      // reverse.
      EXPECT_NEAR(back[0], lon, tolerance);
      EXPECT_NEAR(back[1], lat, tolerance);
      EXPECT_EQ(back[2], 12.5);
    }
}

TEST(GlobalGrid, WrapAndClamp) {
  Point3<double> w = globalWrapPoint(Point<3, double>(-1, 5, 7));
  // Wrapping adds the grid width to x, -1 + 33554432 = 33554431, and leaves y alone.
  EXPECT_EQ(w[0], 33554431);
  EXPECT_EQ(w[1], 5);
  EXPECT_EQ(w[2], 7);
  Point<3, double> in(33554433, -3, 1);
  Point3<double> c = globalWrapAndClamp(in);
  // x wraps, 33554433 - 33554432 = 1, whereas y is clamped, so -3 becomes 0.
  EXPECT_EQ(c[0], 1);
  EXPECT_EQ(c[1], 0);
  EXPECT_EQ(c[2], 1);
  EXPECT_EQ(in[1], -3);  // the argument is left alone
  EXPECT_EQ(globalWrapAndClamp(Point<3, double>(0, 4e7, 0))[1], G);
  // A rounding error west of x 0 is x 0, longitude -180; the last x below
  // the grid's width is still west of 180.
  for (const Point<3, double>& p : {Point<3, double>(-1e-9, 5, 0), Point<3, double>(-1e-12, 5, 0)}) {
    // Adding G to -1e-9 rounds to G itself, since doubles just below G lie about 3.7e-9 apart. A
    // plain wrap would therefore return G, longitude 180, instead of 0.
    EXPECT_EQ(globalWrapPoint(p)[0], 0) << p[0];
    EXPECT_EQ(globalWrapAndClamp(p)[0], 0) << p[0];
    EXPECT_EQ(globalToLon(globalWrapPoint(p)), -180) << p[0];
  }
  EXPECT_LT(globalToLon(Point<3, double>(std::nextafter(G, 0.0), 0, 0)), 180);
}

TEST(GlobalGrid, MetresAndZoomSpace) {
  EXPECT_FLOAT_EQ(metersToGlobalAtLat(40074784.0f, 0), 33554432.0f);
  // At 60 degrees the parallel is half as long as the equator, so the same metres cover twice as
  // many grid units.
  EXPECT_NEAR(metersToGlobalAtLat(40074784.0f, 60) / 33554432.0f, 2.0f, 1e-6f);
  EXPECT_NEAR(realToZoomSpace(zoomSpaceToReal(3.25f, 1.5f, 256), 1.5f, 256), 3.25f, 1e-5f);
  EXPECT_FLOAT_EQ(zoomSpaceToReal(2, 1.5f, 256), 1536.0f);

  const float inf = std::numeric_limits<float>::infinity();
  // Levels round to the nearest integer, halves upwards, and are then held to 0..15: 2.5 gives 3,
  // 2.49 gives 2, 20 gives 15. NaN has to give 0.
  struct Case {
    float z;
    unsigned level;
  } cases[] = {{-0.6f, 0}, {2.5f, 3}, {2.49f, 2}, {20, 15}, {1e30f, 15}, {-1e30f, 0},
               {inf, 15},  {-inf, 0}, {std::numeric_limits<float>::quiet_NaN(), 0}};
  for (const Case& c : cases) EXPECT_EQ(zoomSpaceToZoomLevel(c.z), c.level) << c.z;
}

// The Mercator table is process-wide: each test leaves it switched off.
class MercatorTableTest : public ::testing::Test {
 protected:
  void TearDown() override { buildMercatorTable(0); }
};

TEST_F(MercatorTableTest, OneKilobyteTable) {
  ASSERT_FALSE(isUsingMercatorTable());
  EXPECT_TRUE(buildMercatorTable(1));
  EXPECT_TRUE(isUsingMercatorTable());
  // One kilobyte holds 128 doubles, and 126 intervals span the 170.1022 degrees. The tolerance is
  // the grid distance of one such interval, about 1.35 degrees, at the equator.
  const double step = (formulaY(0 + 170.1022 / 126) - formulaY(0));
  EXPECT_NEAR(latToGlobal(0), 16777216, step);
  EXPECT_EQ(latToGlobal(89), G);
  EXPECT_EQ(latToGlobal(-89), 0);
  EXPECT_EQ(latToGlobal(1e300), G);
  EXPECT_EQ(latToGlobal(-1e300), 0);
  EXPECT_EQ(latToGlobal(std::numeric_limits<double>::infinity()), G);
  EXPECT_TRUE(std::isnan(latToGlobal(kNaN)));
  EXPECT_TRUE(std::isnan(latToMercator(kNaN)));

  // Size 0 switches the table off and returns false, after which results must equal the formula
  // exactly.
  EXPECT_FALSE(buildMercatorTable(0));
  EXPECT_FALSE(isUsingMercatorTable());
  EXPECT_EQ(latToGlobal(0), formulaY(0));
  EXPECT_EQ(latToGlobal(60), formulaY(60));
}

TEST_F(MercatorTableTest, TheFormulaPutsLatitudesBeyondTheLimitOnTheGridsEdgeAsTheTableDoes) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double lat, y;
  } cases[] = {{90, G}, {89, G}, {85.06, G}, {95, G}, {1e300, G}, {inf, G},
               {-90, 0}, {-89, 0}, {-85.06, 0}, {-100, 0}, {-1e300, 0}, {-inf, 0}};
  for (unsigned kb : {0u, 1u}) {
    buildMercatorTable(kb);
    for (const auto& c : cases) EXPECT_EQ(c.y, latToGlobal(c.lat)) << c.lat << " with " << kb << " kb";
    EXPECT_TRUE(std::isnan(latToGlobal(kNaN))) << kb << " kb";
  }
  buildMercatorTable(0);
  // This form returns a fraction of the grid, 0 to 1, before any scaling by G.
  EXPECT_EQ(1.0, latToMercatorFormula(90));
  EXPECT_EQ(0.0, latToMercatorFormula(-90));
  EXPECT_TRUE(std::isnan(latToMercatorFormula(kNaN)));
  // Within the limit the formula is unchanged.
  EXPECT_EQ(formulaY(85.05), latToGlobal(85.05));
  EXPECT_EQ(formulaY(-85.05), latToGlobal(-85.05));
}

TEST_F(MercatorTableTest, StaysWithinOneTableStepOfTheFormula) {
  for (unsigned kb : {1u, 4u}) {
    ASSERT_TRUE(buildMercatorTable(kb));
    // The interval in degrees: 170.1022 / 126, about 1.35, for 1 kb and 170.1022 / 510, about
    // 0.33, for 4 kb.
    const double step = 170.1022 / (kb * 128 - 2);
    for (double lat = -85.05; lat <= 85.05; lat += 0.013) {
      // The two entries around lat bound both the formula and the table.
      const double k = std::floor((lat + 85.0511) / step);
      const double below = formulaY(-85.0511 + k * step), above = formulaY(-85.0511 + (k + 1) * step);
      // The allowed error is the gap between the two neighbouring entries, cut to the grid's
      // range; 1e-6 absorbs rounding.
      EXPECT_LE(std::fabs(latToGlobal(lat) - formulaY(lat)), std::min(above, G) - std::max(below, 0.0) + 1e-6)
          << kb << " kb, latitude " << lat;
    }
  }
}

TEST_F(MercatorTableTest, TableEntriesAndLookup) {
  MercatorTable table(128);
  ASSERT_EQ(table.size(), 128u);
  EXPECT_EQ(table.entry(0), 0);
  // Entry 126 already stands for the upper limit; entry 127 repeats the 1, so a lookup one step
  // past the limit still reads 1.
  EXPECT_EQ(table.entry(126), 1);
  EXPECT_EQ(table.entry(127), 1);
  EXPECT_NEAR(table.entry(63), 0.5, 1e-12);  // entry 63 stands for the equator
  EXPECT_NEAR(table.lookup(0), 0.5, 1e-12);
  EXPECT_EQ(table.lookup(-85.0512), 0);
  EXPECT_EQ(table.lookup(85.0511 + 170.1022 / 126), 1);
}

TEST_F(MercatorTableTest, GenerateAloneDoesNotSwitchTheTableOn) {
  EXPECT_FALSE(generateMercatorTable(0));
  EXPECT_TRUE(generateMercatorTable(2));
  EXPECT_FALSE(isUsingMercatorTable());
  EXPECT_EQ(latToMercator(89), 1);
  // The exact match shows that the formula is still in use although a table has been generated.
  EXPECT_EQ(latToGlobal(60), formulaY(60));
}

// Readers on other threads see the formula or a whole table while engines
// switch it; run under the sanitizers this also shows that no reader meets a
// freed table.
TEST_F(MercatorTableTest, ReadersSeeAWholeStateWhileItIsSwitched) {
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 3; ++i)
    readers.emplace_back([&] {
      while (!stop.load()) {
        if (latToGlobal(89) != G) ++bad;  // the grid's edge with or without the table
        const double y = latToGlobal(30);
        // At 30 degrees one step of the 1 kb table covers about 145,000 grid units, so 2e5 accepts
        // the formula and both table sizes, but not a half-built state.
        if (!(std::fabs(y - formulaY(30)) < 2e5)) ++bad;
      }
    });
  // Cycles through off, 1 kb and 2 kb. The last round leaves a table on, which TearDown switches
  // off.
  for (int round = 0; round < 300; ++round) buildMercatorTable(round % 3);
  stop = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(bad.load(), 0);
}

}  // namespace
