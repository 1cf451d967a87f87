// A path's points, segment lengths and control points.
#include "RenderEngine/Overlays/KxMapPath.h"

#include <gtest/gtest.h>

namespace {

using Point3d = Kx::math::Point3<double>;

// Four adds leave three points and two lengths, since a point equal to the one before it is
// dropped. The legs are a 3-4-5 triangle and then 12 straight up, so the expected 5, 12 and 17 are
// exact in floating point.
TEST(KxMapPathTest, LengthsAreStraightDistancesAndRepeatsAreDropped) {
  KxMapPath path;
  path.CalculateControlPoints();  // empty: nothing
  path.Add(Point3d(0, 0, 0));
  path.Add(Point3d(0, 0, 0));
  path.Add(Point3d(3, 4, 0));
  path.Add(Point3d(3, 4, 12));
  ASSERT_EQ(3u, path.Edge().size());
  ASSERT_EQ(2u, path.Lengths().size());
  EXPECT_EQ(5.0, path.Lengths()[0]);
  EXPECT_EQ(12.0, path.Lengths()[1]);
  EXPECT_EQ(17.0, path.TotalLength());
  path.CalculateControlPoints();  // three points: nothing
  EXPECT_TRUE(path.ControlPoints().empty());
}

// The fractions are 0.333333 and 0.666666 rather than exact thirds: 3 * 0.333333 = 0.999999 and 9
// * 0.666666 = 5.999994.
TEST(KxMapPathTest, ATwoPointPathGetsControlPointsAtThirds) {
  KxMapPath path;
  path.Add(Point3d(0, 0, 0));
  path.Add(Point3d(3, 6, 9));
  path.CalculateControlPoints();
  ASSERT_EQ(1u, path.ControlPoints().size());
  const auto& c = path.ControlPoints()[0];
  ASSERT_EQ(2u, c.size());
  EXPECT_DOUBLE_EQ(0.999999, c[0][0]);
  EXPECT_DOUBLE_EQ(1.999998, c[0][1]);
  EXPECT_DOUBLE_EQ(1.999998, c[1][0]);
  EXPECT_DOUBLE_EQ(5.999994, c[1][2]);
}

}  // namespace
