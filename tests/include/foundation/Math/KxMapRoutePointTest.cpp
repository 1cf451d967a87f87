/*
 * Checks that a route point behaves as a point of three doubles with an extra float index: copying
 * and assignment carry both, while subtraction and comparison see only the position.
 */
#include <gtest/gtest.h>

#include "foundation/Math/KxMapRoutePoint.h"

namespace {

TEST(KxMapRoutePoint, DefaultIsZeroAndCopiesCarryTheIndex) {
  KxMapRoutePoint zero;
  EXPECT_EQ(0.0, zero[0]);
  EXPECT_EQ(0.0, zero[1]);
  EXPECT_EQ(0.0, zero[2]);
  EXPECT_EQ(0.0f, zero.index);

  KxMapRoutePoint p(1.5, 2.5, 3.5, 7.0f);
  KxMapRoutePoint copy(p);
  EXPECT_EQ(2.5, copy[1]);
  EXPECT_EQ(7.0f, copy.index);
  zero = p;
  EXPECT_EQ(3.5, zero[2]);
  EXPECT_EQ(7.0f, zero.index);
  // Going through a reference makes this a true self-assignment, after which position and index
  // must be unchanged.
  KxMapRoutePoint& self = p;
  p = self;
  EXPECT_EQ(1.5, p[0]);
  EXPECT_EQ(7.0f, p.index);
}

TEST(KxMapRoutePoint, WorksAsAPointOfThreeDoubles) {
  const KxMapRoutePoint a(1, 2, 3, 0.0f);
  const KxMapRoutePoint b(4, 6, 3, 1.0f);
  const Kx::math::Vec<3, double> d = b - a;
  EXPECT_EQ(3.0, d[0]);
  EXPECT_EQ(4.0, d[1]);
  EXPECT_EQ(0.0, d[2]);
  const Kx::math::Point<2, double> flat = Kx::math::noZ(b);
  EXPECT_EQ(6.0, flat[1]);
  // Equality looks at the position only.
  EXPECT_FALSE(a != KxMapRoutePoint(1, 2, 3, 9.0f));
  EXPECT_TRUE(a != b);
}

}  // namespace
