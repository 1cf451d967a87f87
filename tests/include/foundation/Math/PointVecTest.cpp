/*
 * Pins the point, vector, ray, plane and angle-wrapping helpers to values worked out by hand. The
 * tests share no state: each builds its operands, calls the free functions and compares the result
 * component by component, or walks a local table of cases. Exact equality serves where small
 * integers or binary fractions leave nothing to round, and the tolerant macros where a division or
 * a square root may round. Storage layout is checked at compile time, so added padding stops the
 * build and not just a run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>

#include "foundation/Math/Plane.h"
#include "foundation/Math/Point.h"
#include "foundation/Math/Ray.h"
#include "foundation/Math/Vec.h"
#include "foundation/Math/Wrap.h"

using namespace Kx::math;

namespace {

template <int I, typename T, template <int, typename> class P>
void expectComponents(const P<I, T>& p, std::initializer_list<T> want) {
  int i = 0;
  // The index has already advanced when the message is built, so i - 1 names the component just
  // compared.
  for (T w : want) EXPECT_EQ(p[i++], w) << "component " << (i - 1);
}

TEST(PointVec, StorageIsExactlyTheComponents) {
  static_assert(sizeof(Point<3, double>) == 3 * sizeof(double), "");
  static_assert(sizeof(Point3<float>) == 3 * sizeof(float), "");
  static_assert(sizeof(Point2<unsigned>) == 2 * sizeof(unsigned), "");
  static_assert(sizeof(Vec3<double>) == 3 * sizeof(double), "");
  static_assert(std::is_standard_layout<Point3<double>>::value, "");
  Point3<double> p(1, 2, 3);
  EXPECT_EQ(p.data() + 2, &p[2]);
  EXPECT_EQ(p.getX(), 1);
  EXPECT_EQ(p.getY(), 2);
  EXPECT_EQ(p.get<1>(), 2);
  // A default-constructed point is zeroed, not left uninitialised.
  expectComponents<3, double>(Point3<double>(), {0, 0, 0});
  expectComponents<2, int>(Point<2, int>(), {0, 0});
}

TEST(PointVec, PointAndVectorArithmetic) {
  Point3<double> a(1, 2, 3);
  // The difference of two points initialises a Vec: a displacement, not a position.
  Vec<3, double> zero = a - a;
  expectComponents<3, double>(zero, {0, 0, 0});

  Vec<3, double> neg = -Vec3<double>(0, 1, -2);
  expectComponents<3, double>(neg, {0, -1, 2});
  // EXPECT_EQ takes -0 and 0 as equal, so the sign needs its own check. Negating as 0 - x would
  // give +0 here.
  EXPECT_TRUE(std::signbit(neg[0]));  // 0 becomes -0

  expectComponents<3, double>(a + Vec3<double>(1, 1, 1), {2, 3, 4});
  expectComponents<3, double>(a - Vec3<double>(1, 1, 1), {0, 1, 2});
  expectComponents<3, double>(Vec3<double>(1, 2, 3) + Vec3<double>(1, 1, 1), {2, 3, 4});
  expectComponents<3, double>(Vec3<double>(1, 2, 3) * 2, {2, 4, 6});
  expectComponents<3, double>(2 * Vec3<double>(1, 2, 3), {2, 4, 6});
  expectComponents<2, float>(Vec2<float>(1, 2) / 4, {0.25f, 0.5f});
  // Each axis is averaged alone: (0+2)/2 = 1, (2+4)/2 = 3, (4+8)/2 = 6.
  expectComponents<3, double>(midpoint(Point<3, double>(0, 2, 4), Point<3, double>(2, 4, 8)), {1, 3, 6});
  expectComponents<2, float>(center(Point2<float>(0, 2), Point2<float>(2, 4)), {1, 3});
  expectComponents<3, double>(lerp(Point3<double>(0, 0, 0), Point3<double>(10, 20, 30), 0.25), {2.5, 5, 7.5});
  EXPECT_DOUBLE_EQ(lerp(2.0, 4.0, 0.5), 3.0);
  expectComponents<3, double>(toVec(a), {1, 2, 3});
  expectComponents<3, double>(toPoint(Vec3<double>(4, 5, 6)), {4, 5, 6});
  expectComponents<2, double>(noZ(a), {1, 2});
  expectComponents<2, float>(noZ(Vec3<float>(7, 8, 9)), {7, 8});
}

TEST(PointVec, InequalityCountsNaNAsDifferent) {
  const double nan = std::nan("");
  EXPECT_FALSE(Point3<double>(1, 2, 3) != Point3<double>(1, 2, 3));
  EXPECT_TRUE(Point3<double>(1, 2, 3) != Point3<double>(1, 2, 4));
  // NaN differs from itself, so a point holding one is unequal even to a point built from the same
  // values.
  EXPECT_TRUE(Point3<double>(nan, 2, 3) != Point3<double>(nan, 2, 3));
}

TEST(PointVec, ProductsAndLengths) {
  expectComponents<3, double>(cross(Vec3<double>(1, 0, 0), Vec3<double>(0, 1, 0)), {0, 0, 1});
  // In two dimensions the cross product is a scalar, 1*1 - 0*0 = 1.
  EXPECT_EQ(cross(Vec2<double>(1, 0), Vec2<double>(0, 1)), 1);
  EXPECT_EQ(dot(Vec3<double>(1, 2, 3), Vec3<double>(4, 5, 6)), 32);
  EXPECT_EQ(magnitude(Vec3<double>(2, 3, 6)), 7);
  EXPECT_FLOAT_EQ(magnitude(Vec3<float>(2, 3, 6)), 7.0f);
  EXPECT_FLOAT_EQ(invSqrt(4.0f), 0.5f);
  // The length is 5, so the components become 3/5 and 4/5.
  Vec<3, double> n = normalize(Vec3<double>(0, 3, 4));
  EXPECT_DOUBLE_EQ(n[1], 0.6);
  EXPECT_DOUBLE_EQ(n[2], 0.8);
  Vec<2, float> n2 = normalize(Vec2<float>(3, 4));
  EXPECT_FLOAT_EQ(n2[0], 0.6f);
  EXPECT_FLOAT_EQ(n2[1], 0.8f);
  // No guard for the zero vector.
  EXPECT_FALSE(std::isfinite(normalize(Vec3<double>())[0]));
}

// The first argument runs along the x axis. The second case starts at y = 5 and points up, away
// from that axis, so only its backward extension reaches (5, 0).
TEST(PointVec, RayCrossingTakesRaysAsLines) {
  struct Case {
    Point<2, double> o2;
    Vec<2, double> d2;
  } cases[] = {{{5, -5}, {0, 1}}, {{5, 5}, {0, 1}}};
  for (const Case& c : cases) {
    Point<2, double> x = intersect(Ray<2, double>({0, 0}, {1, 0}), Ray<2, double>(c.o2, c.d2));
    EXPECT_EQ(x[0], 5);
    EXPECT_EQ(x[1], 0);
  }
}

TEST(PointVec, PlaneAndRay) {
  const Plane<float> ground(0, 0, 1, 0);
  struct Case {
    Vec<3, float> direction;
    // From z = 10, pointing down meets the plane z = 0, pointing up leaves it behind, and moving
    // along x runs parallel to it.
    bool hit;
  } cases[] = {{{0, 0, -1}, true}, {{0, 0, 1}, false}, {{1, 0, 0}, false}};
  for (const Case& c : cases) {
    auto r = intersect(ground, Ray<3, float>({0, 0, 10}, c.direction));
    EXPECT_EQ(r.first, c.hit);
    // A miss reports the zero point, which here is also the true hit point, so only the flag tells
    // the two apart.
    expectComponents<3, float>(r.second, {0, 0, 0});
  }
  // All four coefficients are divided by the normal's length, 5, so d becomes 10/5 = 2. Without
  // that the value at the origin would be 10 and not a distance.
  Plane<double> p = normalize(Plane<double>(0, 3, 4, 10));
  EXPECT_DOUBLE_EQ(p.b, 0.6);
  EXPECT_DOUBLE_EQ(p.c, 0.8);
  EXPECT_DOUBLE_EQ(p.d, 2);
  EXPECT_DOUBLE_EQ(intersect(p, Point<3, double>(0, 0, 0)), 2);  // signed distance
}

// The range is half open, [-180, 180): 180 itself maps to -180, 540 - 720 = -180, and -190 + 360 =
// 170.
TEST(PointVec, WrapDeg) {
  struct Case {
    double in, out;
  } cases[] = {{180, -180}, {-180, -180}, {540, -180}, {-190, 170}, {359.5, -0.5}, {0, 0}, {179, 179}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(wrapDeg(c.in), c.out) << c.in;
  EXPECT_DOUBLE_EQ(wrap(-1.0, 0.0, 10.0), 9.0);
  EXPECT_DOUBLE_EQ(wrap(10.0, 0.0, 10.0), 0.0);
  EXPECT_TRUE(std::isnan(wrap(std::nan(""), 0.0, 10.0)));
}

// Just below the lower bound the fraction of a span rounds up to a whole
// one: the answer is the lower bound, never the upper one.
TEST(PointVec, WrapStaysBelowTheUpperBoundWhateverTheRounding) {
  // 1e-9 / G is about 3e-17, less than half the gap between 1 and the double below it, so the
  // fraction rounds to 1. 1e-7 / G is about 3e-15 and survives.
  const double G = 33554432.0;
  EXPECT_EQ(wrap(-1e-9, 0.0, G), 0.0);
  EXPECT_EQ(wrap(-1e-6f, 0.0f, 360.0f), 0.0f);
  // Far enough below for the fraction to keep it: just below the upper bound.
  EXPECT_LT(wrap(-1e-7, 0.0, G), G);
  EXPECT_GT(wrap(-1e-7, 0.0, G), G - 1e-6);
}

// From 170 to -170 the short way is 20 degrees through 180, so halfway is -180. At exactly half a
// turn both ways are equally short and the table fixes the choice: -90 and 90 meet at -180 in
// either order, and 0 to 180 passes through 90.
TEST(PointVec, LerpDegTakesTheShorterArc) {
  struct Case {
    double a, b, t, out;
  } cases[] = {
      {10, 20, 0.5, 15},     {170, -170, 0.5, -180}, {-170, 170, 0.25, -175},
      {0, 180, 0.5, 90},     {-90, 90, 0.5, -180},   {350, 10, 0.5, 0},
      {20, 10, 0.5, 15},     {-170, 170, 0.5, -180}, {90, -90, 0.5, -180},
  };
  for (const Case& c : cases) EXPECT_NEAR(lerpDeg(c.a, c.b, c.t), c.out, 1e-12) << c.a << " " << c.b << " " << c.t;
}

#ifndef NDEBUG
// The range check is an assert, which NDEBUG removes, so the test exists only in builds that keep
// it. The pattern matches the asserted expression's text, spacing included; rewording the assert
// breaks this test.
TEST(PointVecDeathTest, ComponentIndexOutOfRangeAsserts) {
  Point<3, double> p;
  EXPECT_DEATH(p[3], "\\(i<I\\) && \\(i>=0\\)");
  EXPECT_DEATH(p[-1], "\\(i<I\\) && \\(i>=0\\)");
}
#endif

}  // namespace
