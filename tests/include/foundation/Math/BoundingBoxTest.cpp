#include <gtest/gtest.h>

#include "foundation/Math/BoundingBox.h"
#include "foundation/Math/FrustumVisibilityTest.h"

using namespace Kx::math;
using P3d = Point<3, double>;

namespace {
BoundingBox<double> box(double x, double y, double z, double sx, double sy, double sz) {
  return BoundingBox<double>(Point<3, double>(x, y, z), Vec<3, double>(sx, sy, sz));
}
}  // namespace

TEST(BoundingBox, CornersFollowTheIndexBits) {
  const BoundingBox<double> b = box(0, 0, 0, 2, 4, 6);
  EXPECT_EQ(P3d(-1, -2, -3), b.corner(0));
  EXPECT_EQ(P3d(1, -2, -3), b.corner(1));
  EXPECT_EQ(P3d(-1, 2, -3), b.corner(2));
  EXPECT_EQ(P3d(-1, -2, 3), b.corner(4));
  EXPECT_EQ(P3d(1, -2, 3), b.corner(5));
  EXPECT_EQ(P3d(1, 2, 3), b.corner(7));
}

TEST(BoundingBox, CollideNeedsStrictOverlapOnEveryAxis) {
  struct Case {
    BoundingBox<double> a, b;
    bool collide;
  };
  const Case cases[] = {
      {box(0, 0, 0, 1, 1, 1), box(1, 0, 0, 1, 1, 1), false},      // touching faces
      {box(0, 0, 0, 1, 1, 1), box(0.999, 0, 0, 1, 1, 1), true},
      {box(0, 0, 0, 1, 1, 1), box(0.5, 0.5, 0.5, 1, 1, 1), true},
      {box(0, 0, 0, 1, 1, 1), box(0, 1.5, 0, 1, 1, 1), false},
      {box(0, 0, 0, 4, 4, 0), box(1, 1, 0, 4, 4, 0), false},      // flat boxes at one height
      {box(0, 0, 0, 4, 4, 0), box(0, 0, 0, 4, 4, 0), false},      // not even with itself
      {box(0, 0, 0, 4, 4, 0), box(0, 0, 0, 1, 1, 1), true},       // flat box inside a solid one
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.collide, collide(c.a, c.b)) << c.b.center[0] << "," << c.b.center[1];
    EXPECT_EQ(c.collide, collide(c.b, c.a));
  }
}

TEST(FrustumVisibilityTest, IdentityMatrixGivesTheUnitCubePlanes) {
  const FrustumVisibilityTest<double> test{Matrix<double>()};
  // left, right, bottom, top, near, far: normals point inwards, distance 1.
  const double expected[6][4] = {{1, 0, 0, 1}, {-1, 0, 0, 1}, {0, 1, 0, 1},
                                 {0, -1, 0, 1}, {0, 0, 1, 1}, {0, 0, -1, 1}};
  for (int i = 0; i < 6; ++i) {
    const Plane<double>& p = test.plane(i);
    EXPECT_EQ(expected[i][0], p.a) << i;
    EXPECT_EQ(expected[i][1], p.b) << i;
    EXPECT_EQ(expected[i][2], p.c) << i;
    EXPECT_EQ(expected[i][3], p.d) << i;
  }

  EXPECT_TRUE(test(box(0, 0, 0, 1, 1, 1)));       // centre inside
  EXPECT_FALSE(test(box(3, 0, 0, 1, 1, 1)));      // wholly beyond the right plane
  EXPECT_TRUE(test(box(1.4, 1.4, 0, 1, 1, 1)));   // centre outside, corners inside two planes
  EXPECT_TRUE(test(box(4, 0, 0, 10, 10, 10)));    // encloses the frustum's right part
  EXPECT_FALSE(test(box(2, 0, 0, 2, 1, 1)));      // touches x = 1 with a face only
  // Outside near a corner of the frustum but not behind one plane: kept.
  EXPECT_TRUE(test(box(1.9, 1.9, 0, 2, 2, 1)));
}

TEST(FrustumVisibilityTest, PlanesComeFromTheMatrixRows) {
  // A view that moves the world by -10 on x and scales it by 1/2.
  Matrix<double> m = Matrix<double>(Scale<double>{0.5, 0.5, 0.5}) * Matrix<double>(Vec<3, double>(-10, 0, 0));
  const FrustumVisibilityTest<double> test(m);
  EXPECT_TRUE(test(box(10, 0, 0, 1, 1, 1)));
  EXPECT_TRUE(test(box(11.5, 0, 0, 1, 1, 1)));
  EXPECT_FALSE(test(box(13, 0, 0, 1, 1, 1)));
  EXPECT_FALSE(test(box(0, 0, 0, 1, 1, 1)));
  EXPECT_FALSE(test(box(10, 0, -3, 1, 1, 1)));
  // The planes stay normalised under the scale: the right plane is x = 12.
  EXPECT_DOUBLE_EQ(-1, test.plane(1).a);
  EXPECT_DOUBLE_EQ(12, test.plane(1).d);
}
