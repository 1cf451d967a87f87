/*
 * Checks the rules that camera attributes apply to the values they hold, and how two sets of
 * attributes are blended. The setter tests write a value and read it back: zoom, declination and
 * origin latitude are clamped, the heading is wrapped, and bad input leaves the old value in
 * place. One test then builds a camera from attributes that were offered bad input and looks for
 * non-finite matrix entries. The last tests contrast Lerp, which treats angles as directions, with
 * the operators, which treat them as plain numbers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/Camera/KxMapCameraAttributes.h"
#include "foundation/Math/GlobalGrid.h"
#include "support/CameraFixture.h"

using Kx::Test::MakeCameraAttributes;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

bool AllFinite(const Kx::math::Matrix<float>& m) {
  for (float v : m.m)
    if (!std::isfinite(v)) return false;
  return true;
}

// The heading goes through SetHeading and so is wrapped: 170 and -170 are stored as given, but 180
// would become -180.
KxMapCameraAttributes WithHeading(double heading) {
  KxMapCameraAttributes a = MakeCameraAttributes();
  a.SetHeading(static_cast<float>(heading));
  return a;
}

TEST(KxMapCameraAttributesTest, ZoomAndDeclinationClampToTheBoundsGiven) {
  struct Case {
    double value, stored;
  };
  // Infinity counts as a very large number here and lands on a bound, whereas SetHeading ignores
  // it. The finite values are exact in a float, so they can be compared for equality.
  for (const Case& c : {Case{25, 20}, Case{-5, -3}, Case{20, 20}, Case{-3, -3}, Case{7.5, 7.5}, Case{kInf, 20},
                        Case{-kInf, -3}}) {
    KxMapCameraAttributes a = MakeCameraAttributes();
    a.SetZoom(static_cast<float>(c.value), -3, 20);
    EXPECT_EQ(a.GetZoom(), c.stored) << c.value;
    a.SetDeclination(static_cast<float>(c.value), -3, 20);
    EXPECT_EQ(a.GetDeclination(), c.stored) << c.value;
  }
}

TEST(KxMapCameraAttributesTest, HeadingWrapsIntoHalfOpenTurn) {
  struct Case {
    float value, stored;
  };
  // Whole turns are taken off or added until the value fits: 540 - 720 = -180, -190 + 360 = 170,
  // -720.25 + 720 = -0.25.
  for (const Case& c : {Case{180, -180}, Case{-180, -180}, Case{359, -1}, Case{540, -180}, Case{-190, 170},
                        Case{0, 0}, Case{179.5f, 179.5f}, Case{-720.25f, -0.25f}}) {
    KxMapCameraAttributes a = MakeCameraAttributes();
    a.SetHeading(c.value);
    EXPECT_NEAR(a.GetHeading(), c.stored, 1e-4) << c.value;
  }
  // Values a hair off a whole turn never land on +180.
  for (float h = -180.001f; h < -179.999f; h = std::nextafter(h, 0.0f)) {
    KxMapCameraAttributes a = MakeCameraAttributes();
    a.SetHeading(h);
    // Rounding is the risk here: in single precision a tiny negative remainder plus 360 can round
    // to 360 itself, which would give +180, outside the half-open range.
    ASSERT_GE(a.GetHeading(), -180.0f) << h;
    ASSERT_LT(a.GetHeading(), 180.0f) << h;
  }
}

TEST(KxMapCameraAttributesTest, OriginLatitudeIsClampedToEightyFiveDegrees) {
  const double north = Kx::math::latToGlobal(85.0);
  const double south = Kx::math::latToGlobal(-85.0);
  struct Case {
    double y, stored;
  };
  // Y grows northwards, so the grid's full size lies beyond the north bound and 0 beyond the south
  // one.
  for (const Case& c : {Case{north + 1000, north}, Case{Kx::math::grid::Size, north}, Case{south - 1, south},
                        Case{0, south}, Case{12345678.5, 12345678.5}}) {
    KxMapCameraAttributes a = MakeCameraAttributes();
    a.SetOrigin(Kx::math::DM5Position(40000000.25, c.y, 321.5));
    EXPECT_EQ(a.GetOrigin().Y(), c.stored);
    // x is neither wrapped nor touched, nor is the elevation.
    EXPECT_EQ(a.GetOrigin().X(), 40000000.25);
    EXPECT_EQ(a.GetOrigin().ElevationMeters(), 321.5);
  }
}

TEST(KxMapCameraAttributesTest, NonFiniteInputKeepsTheStoredValueAndTheCameraFinite) {
  KxMapCameraAttributes a = MakeCameraAttributes();
  a.SetZoom(4.5f, -3, 20);
  a.SetDeclination(-60.0f, -90, -10);
  a.SetHeading(30.0f);
  a.SetOrigin(Kx::math::DM5Position(1000.0, 2e7, 5.0));

  // NaN compares false with both bounds, so a plain clamp could let it through.
  a.SetZoom(static_cast<float>(kNaN), -3, 20);
  a.SetDeclination(static_cast<float>(kNaN), -90, -10);
  for (double h : {kNaN, kInf, -kInf}) a.SetHeading(static_cast<float>(h));
  // A position is refused whole. The finite parts include values unlike the stored 1000 and 5, so
  // a partial store would show up below.
  for (const Kx::math::DM5Position& p :
       {Kx::math::DM5Position(kNaN, 2e7, 0), Kx::math::DM5Position(0, kNaN, 0), Kx::math::DM5Position(0, 2e7, kNaN),
        Kx::math::DM5Position(kInf, 2e7, 0), Kx::math::DM5Position(0, -kInf, 0)})
    a.SetOrigin(p);

  EXPECT_EQ(a.GetZoom(), 4.5f);
  EXPECT_EQ(a.GetDeclination(), -60.0f);
  EXPECT_EQ(a.GetHeading(), 30.0f);
  EXPECT_EQ(a.GetOrigin().X(), 1000.0);
  EXPECT_EQ(a.GetOrigin().Y(), 2e7);
  EXPECT_EQ(a.GetOrigin().ElevationMeters(), 5.0);

  const KxMapCamera camera(a, -90, -45, 1.1);
  EXPECT_TRUE(AllFinite(*camera.GetProjectionMatrixPtr()));
  EXPECT_TRUE(AllFinite(*camera.GetTileProjectionMatrixPtr()));
  EXPECT_TRUE(AllFinite(camera.GetCameraMatrix()));
  EXPECT_TRUE(AllFinite(camera.GetSkyMatrix()));
  EXPECT_TRUE(AllFinite(camera.GetBillboardLabelViewMatrix(Kx::math::Point3<double>(1000.0, 2e7 + 10, 0))));
}

TEST(KxMapCameraAttributesTest, BiasedZoomAndDeclinationAddTheirParts) {
  KxMapCameraAttributes a(1080, 1920, 144, Kx::math::DM5Position(0, 0, 0), 60, 3.0, 0.5, 0.0, 0.0, 1, 10, 0, -60,
                          0, 0, 0, 0, 0.7, 1, 1, 1, 256);
  a.SetPredictiveZoom(0.25f);
  a.SetPredictiveDeclination(5.0f);
  // 3 + 0.5 + 0.25 = 3.75. GetZoom leaves the added parts out, while GetDeclination includes the
  // predictive one: -60 + 5 = -55.
  EXPECT_EQ(a.GetBiasedZoom(), 3.75f);
  EXPECT_EQ(a.GetZoom(), 3.0f);
  EXPECT_EQ(a.GetDeclination(), -55.0f);
}

TEST(KxMapCameraAttributesTest, LerpTakesTheShorterArcForAngles) {
  struct Case {
    double from, to, half;
  };
  // From 170 to -170 is 20 degrees through the half turn, so the middle is 180, stored as -180.
  // Headings exactly half a turn apart have two equal arcs; in either order the middle is -180,
  // not 0.
  for (const Case& c : {Case{170, -170, -180}, Case{10, 50, 30}, Case{-90, 90, -180}, Case{90, -90, -180}}) {
    const KxMapCameraAttributes r = KxMapCameraAttributes::Lerp(WithHeading(c.from), WithHeading(c.to), 0.5);
    EXPECT_NEAR(r.GetHeading(), c.half, 1e-4) << c.from << " to " << c.to;
  }

  // Everything else blends linearly, origin included; t = 1 gives b with
  // its angles wrapped.
  KxMapCameraAttributes a = MakeCameraAttributes();
  // The angles 540 and 200 lie outside the wrapped range, so at t = 1 they must come out as 540 -
  // 720 = -180 and 200 - 360 = -160.
  KxMapCameraAttributes b(2000, 1000, 288, Kx::math::DM5Position(100, 200, 30), 90, 9, 1, 0, 0, 2, 20, 540, 200,
                          0.5, -0.5, 90, 4, 0.1, 0.3, 2, 4, 512);
  const KxMapCameraAttributes mid = KxMapCameraAttributes::Lerp(a, b, 0.5);
  EXPECT_EQ(mid.GetWidth(), 1540.0f);
  EXPECT_EQ(mid.GetZoom(), 6.0f);
  EXPECT_EQ(mid.GetOrigin().X(), (a.GetOrigin().X() + 100) / 2);
  EXPECT_EQ(mid.GetOrigin().ElevationMeters(), 15.0);
  // The tile size is not blended, which would give 384; it comes from the first argument.
  EXPECT_EQ(mid.GetBaseTileSize(), 256u);
  const KxMapCameraAttributes end = KxMapCameraAttributes::Lerp(a, b, 1.0);
  EXPECT_NEAR(end.GetHeading(), -180, 1e-4);
  EXPECT_NEAR(end.GetDeclination(), -160, 1e-4);
  EXPECT_NEAR(end.GetOrientation(), 90, 1e-4);
  EXPECT_EQ(end.GetFov(), 90.0);
}

TEST(KxMapCameraAttributesTest, OperatorsAddAnglesAsPlainNumbersAndKeepTheLeftBaseTileSize) {
  const KxMapCameraAttributes a = WithHeading(170);
  KxMapCameraAttributes b = WithHeading(-170);
  b.SetBaseTileSize(512);
  // 170 * 0.25 - 170 * 0.75 = -85. Along the shorter arc, the same weights would give -175.
  const KxMapCameraAttributes sum = a * 0.25 + b * 0.75;
  EXPECT_NEAR(sum.GetHeading(), -85, 1e-4);
  EXPECT_EQ(sum.GetBaseTileSize(), 256u);
  EXPECT_EQ((b * 0.75 + a * 0.25).GetBaseTileSize(), 512u);
  // Scaling touches every double, the screen and origin included.
  const KxMapCameraAttributes half = a * 0.5;
  EXPECT_EQ(half.GetWidth(), 540.0f);
  EXPECT_EQ(half.GetOrigin().X(), a.GetOrigin().X() / 2);
  EXPECT_EQ(half.GetFov(), 30.0);
  EXPECT_EQ(half.GetBaseTileSize(), 256u);
}

}  // namespace
