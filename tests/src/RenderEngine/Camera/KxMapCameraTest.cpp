/*
 * Builds cameras from one set of reference attributes, changes a few of them at a time, and
 * compares the matrices, rays and projected points with values worked out by hand or by a second
 * route. Attributes are filled in first and a camera is built from them afterwards, so a changed
 * attribute is tried by building another camera. Lengths are in global grid units: the reference
 * zoom of 3 puts the eye 2^3 x 256 = 2048 units from the origin, the number behind most
 * expectations. Directions read in eye space have x to the right, y up and z out of the screen
 * towards the viewer. Matrix tests push axes or pixels through a matrix and compare where they
 * land, so they rarely depend on single elements.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/Overlays/KxMapAnnotationScreen.h"
#include "foundation/Math/GlobalGrid.h"
#include "foundation/Math/Plane.h"
#include "support/AnnotationTestObjects.h"
#include "support/CameraFixture.h"

using Kx::math::DM5Position;
using Kx::math::Point;
using Kx::math::Point2;
using Kx::math::Point3;
using Kx::math::Vec;
using Matrixf = KxMapCamera::Matrixf;
using Kx::Test::MakeCameraAttributes;

namespace {

// The physical screen in pixels, held upright. These must equal the size in the reference
// attributes, since expected pixels and half extents (540 and 960) are computed from them.
constexpr float kW = 1080, kH = 1920;

// The -90 and -45 are the declinations at which the 2-D and the 3-D annotation scale apply in
// full, and 1.1 is the widening of the tile projection's frustum. Tests that depend on other blend
// limits call the constructor themselves.
KxMapCamera MakeCamera(const KxMapCameraAttributes& a) { return KxMapCamera(a, -90, -45, 1.1); }

// Relative closeness for values far from zero.
void ExpectRelative(double actual, double expected, double tolerance) {
  // The absolute value keeps the tolerance positive for negative expectations such as the depth
  // terms of the projection. An expected zero would leave no tolerance at all, so zeros are
  // compared directly.
  EXPECT_NEAR(actual, expected, std::fabs(expected) * tolerance);
}

// A Vec is turned and scaled but not translated, unlike a Point, and normalizing then removes the
// scale. What is left is the pure rotation, so matrices of any uniform scale can share the same
// expectations.
Vec<3, float> Direction(const Matrixf& m, float x, float y, float z) {
  return Kx::math::normalize(Kx::math::transform(m, Vec<3, float>(x, y, z)));
}

void ExpectDirection(const Vec<3, float>& v, float x, float y, float z, float tolerance = 1e-5f) {
  EXPECT_NEAR(v[0], x, tolerance);
  EXPECT_NEAR(v[1], y, tolerance);
  EXPECT_NEAR(v[2], z, tolerance);
}

// The length of the matrix's first column: the uniform scale of an
// orthonormal basis times a scale.
float ColumnScale(const Matrixf& m) { return std::sqrt(m.m[0] * m.m[0] + m.m[1] * m.m[1] + m.m[2] * m.m[2]); }

bool AllFinite(const Matrixf& m) {
  for (float v : m.m)
    if (!std::isfinite(v)) return false;
  return true;
}

Point<3, float> Ndc(const Matrixf& m, float x, float y) { return Kx::math::transform(m, Point<3, float>(x, y, 0)); }

// The absolute global point at an offset from the camera origin.
Point3<double> AtOffset(const KxMapCamera& camera, double dx, double dy, double dz) {
  // The sum is made in double: grid coordinates reach 2^25, where neighbouring floats lie units
  // apart and a small offset would be rounded away.
  const DM5Position& o = camera.GetOrigin();
  return Point3<double>(o.X() + dx, o.Y() + dy, o.ElevationMeters() + dz);
}

Kx::math::LatLonHeight ToLatLon(const Point3<double>& p) {
  return Kx::math::LatLonHeight(Kx::math::globalToLat(p), Kx::math::globalToLon(p), p[2]);
}

TEST(KxMapCameraTest, PlanesAndProjectionsOfTheReferenceView) {
  const KxMapCamera camera = MakeCamera(MakeCameraAttributes());
  // The near plane is 0.2 x 2048 = 409.6. The far plane is twenty tiles of level 3 plus the eye
  // distance: 20 x 2048 + 2048 = 43008.
  EXPECT_FLOAT_EQ(camera.GetNearClipPlane(), 409.6f);
  EXPECT_FLOAT_EQ(camera.GetFarClipPlane(), 43008.0f);
  // The half extents at distance 1. Their diagonal, hypot(0.28305, 0.50320) = 0.57735, is the
  // tangent of 30 degrees: the 60-degree field of view spans the screen's diagonal, and the
  // horizontal and vertical angles further down follow from it.
  EXPECT_NEAR(camera.GetProjSize()[0], 0.28305, 1e-5);
  EXPECT_NEAR(camera.GetProjSize()[1], 0.50320, 1e-5);

  const Matrixf& p = *camera.GetProjectionMatrixPtr();
  // The scale terms are the reciprocals of the half extents, 1 / 0.28305 = 3.53291. The depth
  // terms are -(f + n) / (f - n) and -2fn / (f - n) for the two planes above.
  ExpectRelative(p.m[0], 3.53291, 1e-5);
  ExpectRelative(p.m[5], 1.98726, 1e-5);
  ExpectRelative(p.m[10], -1.019231, 1e-5);
  ExpectRelative(p.m[14], -827.0769, 1e-5);
  EXPECT_EQ(p.m[8], 0.0f);
  EXPECT_EQ(p.m[9], 0.0f);

  // The tile projection's frustum is 10 per cent wider, same depth.
  const Matrixf& t = *camera.GetTileProjectionMatrixPtr();
  ExpectRelative(t.m[0], 3.53291 / 1.1, 1e-5);
  ExpectRelative(t.m[5], 1.98726 / 1.1, 1e-5);
  EXPECT_EQ(t.m[10], p.m[10]);
  EXPECT_EQ(t.m[14], p.m[14]);

  EXPECT_NEAR(camera.GetHorizontalFOV(), 31.61, 0.01);
  EXPECT_NEAR(camera.GetVerticalFOV(), 53.42, 0.01);
  EXPECT_FLOAT_EQ(camera.GetFov(), 60.0f);

  // Copies share the projections and nothing else changes.
  const KxMapCamera copy = camera;
  // Pointer equality, not equal contents: a copied camera refers to the same matrix objects.
  EXPECT_EQ(copy.GetProjectionMatrixPtr(), camera.GetProjectionMatrixPtr());
  EXPECT_EQ(copy.GetTileProjectionMatrixPtr(), camera.GetTileProjectionMatrixPtr());
}

TEST(KxMapCameraTest, TileLevelOfTheFarPlaneIsLimitedToZeroToFifteen) {
  struct Case {
    double zoom;
    unsigned level;
  };
  // The level is the zoom rounded to the nearest integer and then limited: 17.4 gives 17 and is
  // cut to 15, -0.6 gives -1 and is raised to 0, and 3.49 and 3.5 lie on either side of the
  // rounding step.
  for (const Case& c : {Case{17.4, 15}, Case{-0.6, 0}, Case{3.49, 3}, Case{3.5, 4}}) {
    KxMapCameraAttributes a = MakeCameraAttributes();
    // The limits of -10 and 30 are wide enough to leave the test's zooms outside the tile range as
    // they are.
    a.SetZoom(static_cast<float>(c.zoom), -10, 30);
    const KxMapCamera camera = MakeCamera(a);
    // The eye distance uses the unrounded zoom while the tile uses the rounded, limited level. At
    // zoom 3.5 the eye is about 2896 units away but the tile is 256 x 2^4 = 4096, which puts the
    // far plane at about 84816.
    const float eye = std::pow(2.0f, static_cast<float>(c.zoom)) * 256.0f;
    const float tile = static_cast<float>(256u << c.level);
    EXPECT_FLOAT_EQ(camera.GetFarClipPlane(), 10 * tile + 10 * tile + eye) << c.zoom;
    EXPECT_FLOAT_EQ(camera.GetNearClipPlane(), 0.2f * eye) << c.zoom;
  }
}

TEST(KxMapCameraTest, ScreenExtentsFollowTheOrientation) {
  struct Case {
    double orientation;
    float width, height;
  };
  // A quarter turn either way swaps the sides and a half turn does not. Midway, at 45 or -135
  // degrees, both extents are the mean of the sides, (1080 + 1920) / 2 = 1500.
  for (const Case& c : {Case{0, kW, kH}, Case{180, kW, kH}, Case{90, kH, kW}, Case{-90, kH, kW},
                        Case{45, 1500, 1500}, Case{-135, 1500, 1500}}) {
    KxMapCameraAttributes a = MakeCameraAttributes();
    a.SetOrientation(c.orientation);
    const KxMapCamera camera = MakeCamera(a);
    EXPECT_FLOAT_EQ(camera.GetScreenWidth(), c.width) << c.orientation;
    EXPECT_FLOAT_EQ(camera.GetScreenHeight(), c.height) << c.orientation;
    // The physical size ignores the orientation; code that needs the turned extents has to use the
    // width and height above.
    EXPECT_EQ(camera.GetScreenSize()[0], kW);
    EXPECT_EQ(camera.GetScreenSize()[1], kH);
  }
}

TEST(KxMapCameraTest, OffsetsMoveTheOriginOnScreen) {
  struct Case {
    double horizontal, vertical;
    float x, y;
  };
  // A factor is a shift in normalized coordinates, which run from -1 to 1: a vertical 0.5 puts the
  // origin halfway from the centre to the top edge, at three quarters of the screen's height.
  for (const Case& c : {Case{0, 0, 0, 0}, Case{0, 0.5, 0, 0.5f}, Case{0.5, 0, 0.5f, 0}, Case{-0.3, -0.2, -0.3f, -0.2f}}) {
    KxMapCameraAttributes a = MakeCameraAttributes();
    a.SetHorizontalOffsetFactor(c.horizontal);
    a.SetVerticalOffsetFactor(c.vertical);
    const KxMapCamera camera = MakeCamera(a);
    const auto n = camera.DM5ToNormalizedViewport(camera.GetOrigin());
    ASSERT_TRUE(n.has_value());
    EXPECT_NEAR((*n)[0], c.x, 1e-6);
    EXPECT_NEAR((*n)[1], c.y, 1e-6);
  }
  const KxMapCamera centred = MakeCamera(MakeCameraAttributes());
  const auto px = centred.WorldToViewport(ToLatLon(centred.GetOrigin().Raw()));
  ASSERT_TRUE(px.has_value());
  EXPECT_NEAR((*px)[0], kW / 2, 1e-3);
  EXPECT_NEAR((*px)[1], kH / 2, 1e-3);
}

// Turned by 90 degrees, what lies right of the centre in the upright view
// shows at the top of the physical screen, as does the overlays' x axis.
TEST(KxMapCameraTest, ProjectionTurnsThePictureWithTheOverlays) {
  KxMapCameraAttributes a = MakeCameraAttributes();
  a.SetOrientation(90);
  const KxMapCamera camera = MakeCamera(a);
  // The physical vertical now carries the upright view's horizontal: 200 units east at distance
  // 2048 give 200 / (2048 x 0.5032) = 0.19 upwards.
  const auto east = camera.DM5ToNormalizedViewport(AtOffset(camera, 200, 0, 0));
  ASSERT_TRUE(east.has_value());
  EXPECT_NEAR((*east)[0], 0, 1e-5);
  EXPECT_GT((*east)[1], 0.1f);
  const Matrixf overlay = camera.GetAnnotation2DMatrix();
  // The overlay's own size is swapped at this orientation, 1920 wide and 1080 high, so its centre
  // is (960, 540).
  const Point<3, float> centre = Ndc(overlay, kH / 2, kW / 2);
  const Point<3, float> right = Ndc(overlay, kH / 2 + 100, kW / 2);
  EXPECT_NEAR(right[0] - centre[0], 0, 1e-5);
  EXPECT_GT(right[1] - centre[1], 0.05f);
}

TEST(KxMapCameraTest, CameraMatrixTurnsTheWorldByHeadingAndDeclination) {
  const KxMapCamera down = MakeCamera(MakeCameraAttributes());
  // Straight down with heading 0, north is up on the screen and world up points out of it at the
  // viewer.
  ExpectDirection(Direction(down.GetCameraMatrix(), 0, 1, 0), 0, 1, 0);
  ExpectDirection(Direction(down.GetCameraMatrix(), 0, 0, 1), 0, 0, 1);
  // The origin lies the eye distance ahead.
  const Point<3, float> origin = Kx::math::transform(down.GetCameraMatrix(), Point<3, float>());
  EXPECT_FLOAT_EQ(origin[2], -2048.0f);

  KxMapCameraAttributes east = MakeCameraAttributes();
  east.SetHeading(90);
  // Heading 90 puts east where north was, at the top of the screen.
  ExpectDirection(Direction(MakeCamera(east).GetCameraMatrix(), 1, 0, 0), 0, 1, 0);

  // Tilted towards the horizon the view looks north: north is into the screen.
  KxMapCameraAttributes level = MakeCameraAttributes();
  // The second and third arguments are the lower and upper limit, so a declination of 0, at the
  // horizon, is still within range.
  level.SetDeclination(0, -90, 0);
  ExpectDirection(Direction(MakeCamera(level).GetCameraMatrix(), 0, 1, 0), 0, 0, -1);
}

// The eye stands the eye distance from the look-at point, behind it as the
// camera looks and up by the sine of the tilt; the speed's tilt counts.
TEST(KxMapCameraTest, TheEyeStandsBehindAndAboveTheLookAtPoint) {
  const struct {
    float heading, declination, predictive;
    double east, north, up;  // shares of the eye distance
  } rows[] = {
      {0, -90, 0, 0, 0, 1},
      {0, -30, 0, 0, -0.8660254, 0.5},
      {90, -30, 0, -0.8660254, 0, 0.5},
      {180, -40, 10, 0, 0.8660254, 0.5},
  };
  for (const auto& row : rows) {
    KxMapCameraAttributes a = MakeCameraAttributes();
    // These coordinates are just above 2^24, where floats are 2 apart. The tolerance of 0.01
    // therefore holds only if the eye position is computed in double.
    a.SetOrigin(DM5Position(16778216.0, 16779216.0, 30.0));
    a.SetHeading(row.heading);
    a.SetDeclination(row.declination, -90, 0);
    // The predictive part is added to the declination: -40 + 10 = -30 in the last row. That gives
    // shares of cos 30 = 0.866 horizontally and sin 30 = 0.5 upwards, or about 1773.6 and 1024
    // units.
    a.SetPredictiveDeclination(row.predictive);
    const Point3<double> eye = MakeCamera(a).GetEyePosition();
    // The static function has to give the same offset from the attributes alone, without a camera
    // being built.
    const Kx::math::Vec3<double> offset = KxMapCamera::EyeOffset(a);
    for (int axis = 0; axis < 3; ++axis) {
      const double expected = 2048.0 * (axis == 0 ? row.east : axis == 1 ? row.north : row.up);
      EXPECT_NEAR(eye[axis] - a.GetOrigin().Raw()[axis], expected, 0.01)
          << "heading " << row.heading << ", axis " << axis;
      EXPECT_NEAR(offset[axis], expected, 0.01) << "heading " << row.heading << ", axis " << axis;
    }
  }
}

// Labels face the eye squarely and stay upright on screen; billboard
// annotations stand upright in the world, turned towards the eye.
TEST(KxMapCameraTest, FacingMatricesTurnAnnotationsTowardsTheEye) {
  for (double heading : {0.0, 37.0, 90.0, -135.0, 179.0}) {
    // At -90 the eye is straight overhead and has no compass direction from the annotation; the
    // billboard's facing must then still follow the heading.
    for (double declination : {-90.0, -60.0, -30.0, -5.0}) {
      KxMapCameraAttributes a = MakeCameraAttributes();
      a.SetHeading(static_cast<float>(heading));
      a.SetDeclination(static_cast<float>(declination), -90, 0);
      a.SetBillboardPerspective(1.0);
      const KxMapCamera camera = MakeCamera(a);
      SCOPED_TRACE(testing::Message() << "heading " << heading << " declination " << declination);

      const Matrixf label = camera.GetBillboardLabelViewMatrix(camera.GetOrigin().Raw());
      // The label matrix is read in eye space, where an unrotated result means that the label
      // faces the viewer and stands upright.
      ExpectDirection(Direction(label, 0, 0, 1), 0, 0, 1, 1e-4f);
      ExpectDirection(Direction(label, 0, 1, 0), 0, 1, 0, 1e-4f);

      // Undoing the camera matrix leaves the model-to-world part, so the axes that follow are
      // world axes.
      const Matrixf world = camera.GetInverseCameraMatrix() *
                            camera.GetBillboardAnnotationViewMatrix(camera.GetOrigin().Raw());
      ExpectDirection(Direction(world, 0, 1, 0), 0, 0, 1, 1e-4f);
      // Its face points at the eye's compass direction, south of the origin
      // for heading 0.
      const float h = static_cast<float>(heading * M_PI / 180.0);
      // With heading 90 this is (-1, 0, 0): the camera looks east, so the eye is to the west and
      // the face turns there.
      ExpectDirection(Direction(world, 0, 0, 1), -std::sin(h), -std::cos(h), 0, 1e-4f);
    }
  }
}

TEST(KxMapCameraTest, AnnotationScaleBlendsBetweenTheModeScales) {
  // g: the eye distance at distance factor 1 over the reference distance.
  const float g = 2048.0f / 576.88818359375f;
  struct Case {
    double scale2D, scale3D, declination, declination2D, declination3D, s;
  };
  // The blend is linear in the declination: -60 is halfway from -90 to -30, so scales 1 and 2 give
  // 1.5. Nearly equal scales must not upset it, and in the last case the two limits coincide,
  // leaving no span to divide by, and the 3-D scale applies.
  for (const Case& c : {Case{2.0, 2.0, -60, -90, -30, 2 * g}, Case{2.0, 2.000001, -30, -90, -30, 2 * g},
                        Case{1.0, 2.0, -60, -90, -30, 1.5 * g}, Case{1.0, 2.0, -90, -90, -30, 1 * g},
                        Case{1.0, 3.0, -60, 0, 0, 3 * g}}) {
    KxMapCameraAttributes a = MakeCameraAttributes();
    a.SetAnnotationScale2D(c.scale2D);
    a.SetAnnotationScale3D(c.scale3D);
    a.SetDeclination(static_cast<float>(c.declination), -90, 0);
    const KxMapCamera camera(a, c.declination2D, c.declination3D, 1.1);
    const Matrixf fixed = camera.GetFixedAnnotationViewMatrix(camera.GetOrigin().Raw(), Matrixf());
    EXPECT_NEAR(ColumnScale(fixed), c.s, c.s * 1e-5) << c.scale2D << " " << c.scale3D << " at " << c.declination;
  }
}

TEST(KxMapCameraTest, SkyDomeTurnsWithTheCameraCentredOnTheEye) {
  KxMapCameraAttributes a = MakeCameraAttributes();
  a.SetDeclination(-30, -90, 0);
  a.SetSkyLowerFactor(10);
  const KxMapCamera camera = MakeCamera(a);
  const Matrixf& sky = camera.GetSkyMatrix();
  // No translation: the dome moves along with the eye, so no camera movement brings the viewer
  // nearer to it.
  EXPECT_EQ(sky.m[12], 0.0f);
  EXPECT_EQ(sky.m[13], 0.0f);
  EXPECT_EQ(sky.m[14], 0.0f);
  // The radius is the middle of the depth range, (43008 + 409.6) / 2 = 21708.8 here, which keeps
  // the dome clear of both clip planes.
  EXPECT_NEAR(ColumnScale(sky), (camera.GetFarClipPlane() + camera.GetNearClipPlane()) / 2, 1e-2);
  // The dome's pole (model y) is world up, lowered by the sky factor.
  const Vec<3, float> eyeUp = Direction(camera.GetCameraMatrix(), 0, 0, 1);
  // The lowering is a turn about the eye's x axis, applied after the camera's own rotation.
  // Applied before it, the result would change with the heading.
  const Vec<3, float> lowered = Direction(Matrixf(Kx::math::RotateXDeg<float>{-10}), eyeUp[0], eyeUp[1], eyeUp[2]);
  ExpectDirection(Direction(sky, 0, 1, 0), lowered[0], lowered[1], lowered[2]);
}

// A pixel's ray meets the ground where the projection puts that pixel back.
TEST(KxMapCameraTest, TouchRayAndProjectionAgree) {
  for (double orientation : {0.0, 90.0}) {
    for (double offset : {0.0, 0.3}) {
      KxMapCameraAttributes a = MakeCameraAttributes();
      a.SetOrigin(DM5Position(Kx::math::latLonToGlobal(47.4, 8.5, 0.0)));
      a.SetDeclination(-60, -90, 0);
      a.SetHeading(25);
      a.SetZoom(8.2f, 0, 20);
      a.SetOrientation(orientation);
      a.SetVerticalOffsetFactor(offset);
      const KxMapCamera camera = MakeCamera(a);
      // At a declination of -60 even the top edge of the view looks below the horizon, so rays
      // through these pixels do reach the ground.
      for (const Point2<float>& px : {Point2<float>(540, 960), Point2<float>(0, 1919), Point2<float>(1079, 1900),
                                      Point2<float>(100, 1200), Point2<float>(900, 1500), Point2<float>(540, 1000)}) {
        SCOPED_TRACE(testing::Message() << "orientation " << orientation << " offset " << offset << " pixel "
                                        << px[0] << ", " << px[1]);
        const Kx::math::Ray<3, float> ray = camera.GetTouchRay(px);
        EXPECT_NEAR(Kx::math::magnitude(ray.direction), 1.0f, 1e-6);
        // The ray is relative to the camera origin, so the plane z = 0 is the ground at the
        // origin's height and the hit can be used directly as an offset from it.
        const auto hit = Kx::math::intersect(Kx::math::Plane<float>(0, 0, 1, 0), ray);
        ASSERT_TRUE(hit.first);
        const auto back = camera.WorldToViewport(ToLatLon(AtOffset(camera, hit.second[0], hit.second[1], 0)));
        ASSERT_TRUE(back.has_value());
        EXPECT_NEAR((*back)[0], px[0], 0.05);
        // Touch pixels count down from the top, viewport pixels up from the bottom.
        EXPECT_NEAR((*back)[1], kH - px[1], 0.05);
      }
    }
  }
}

TEST(KxMapCameraTest, CentreRayRunsFromTheEyeThroughTheOrigin) {
  KxMapCameraAttributes a = MakeCameraAttributes();
  a.SetDeclination(-50, -90, 0);
  a.SetHeading(-120);
  const KxMapCamera camera = MakeCamera(a);
  const Kx::math::Ray<3, float> ray = camera.GetTouchRay(Point2<float>(kW / 2, kH / 2));
  EXPECT_NEAR(Kx::math::magnitude(ray.direction), 1.0f, 1e-6);
  // The eye sits the eye distance from the origin, and the ray reaches it.
  const Vec<3, float> toOrigin = Vec<3, float>() - Kx::math::toVec(ray.origin);
  EXPECT_NEAR(Kx::math::magnitude(toOrigin), 2048.0f, 1e-2);
  ExpectDirection(ray.direction, toOrigin[0] / 2048.0f, toOrigin[1] / 2048.0f, toOrigin[2] / 2048.0f);
  // The top edge of the screen is pixel row 0 and viewport row H.
  const auto hit = Kx::math::intersect(Kx::math::Plane<float>(0, 0, 1, 0), camera.GetTouchRay(Point2<float>(kW / 2, 0)));
  ASSERT_TRUE(hit.first);
  const auto top = camera.WorldToViewport(ToLatLon(AtOffset(camera, hit.second[0], hit.second[1], 0)));
  EXPECT_NEAR((*top)[1], kH, 0.05);
}

TEST(KxMapCameraTest, PointsOutsideTheDepthRangeHaveNoProjection) {
  const KxMapCamera camera = MakeCamera(MakeCameraAttributes());
  // Looking down from 2048 units: 4096 above the origin is behind the eye,
  // 100 below the eye is nearer than the near plane, and 50000 below is past
  // the far plane.
  for (double dz : {4096.0, 1948.0, -50000.0}) {
    const Point3<double> p = AtOffset(camera, 10, 10, dz);
    EXPECT_FALSE(camera.DM5ToNormalizedViewport(p).has_value()) << dz;
    const auto px = camera.WorldToViewport(ToLatLon(p));
    // Unlike the normalized variant, this one returns a value even when there is no projection.
    // The (0, 0) is also a real screen corner, so a caller cannot tell from it whether the point
    // is visible.
    ASSERT_TRUE(px.has_value());
    EXPECT_EQ((*px)[0], 0.0f);
    EXPECT_EQ((*px)[1], 0.0f);
    EXPECT_FALSE(camera.GetAnnotationScreenMatrix(Kx::Test::ScreenAnnotationAt(p)).has_value()) << dz;
  }
  // The eye itself gives no matrix rather than a broken one.
  EXPECT_FALSE(
      camera.GetAnnotationScreenMatrix(Kx::Test::ScreenAnnotationAt(AtOffset(camera, 0, 0, 2048)))
          .has_value());
}

TEST(KxMapCameraTest, WrapForCameraTakesTheNearerCopyOfTheWorld) {
  KxMapCameraAttributes a = MakeCameraAttributes();
  a.SetOrigin(DM5Position(100, 2e7, 0));
  const KxMapCamera camera = MakeCamera(a);
  // The width of the world in grid units, 2^25.
  const double g = 33554432.0;
  // Unwrapped, the point is 33554282 units from the origin at 100; one world further west it is
  // 150 away. The result may lie outside the world's range, and y and height pass through
  // unchanged.
  EXPECT_EQ(camera.WrapForCamera(Point3<double>(g - 50, 5, 6)), Point3<double>(-50, 5, 6));
  // Exactly half a world away stays.
  EXPECT_EQ(camera.WrapForCamera(Point3<double>(g / 2 + 100, 5, 6)), Point3<double>(g / 2 + 100, 5, 6));
  a.SetOrigin(DM5Position(g - 100, 2e7, 0));
  EXPECT_EQ(MakeCamera(a).WrapForCamera(Point3<double>(50, 5, 6)), Point3<double>(g + 50, 5, 6));

  // The projection of a point across the meridian lands beside the origin.
  const KxMapCamera nearEdge = MakeCamera(a);
  const auto n = nearEdge.DM5ToNormalizedViewport(DM5Position(50, 2e7, 0));
  ASSERT_TRUE(n.has_value());
  // Wrapped, the point is 150 units east of the origin, 150 / (2048 x 0.28305) = 0.26 to the
  // right. Unwrapped it would lie far off to the left.
  EXPECT_GT((*n)[0], 0.0f);
  EXPECT_LT((*n)[0], 1.0f);
}

TEST(KxMapCameraTest, OverlayMatrixMapsPixelsOfTheTurnedScreen) {
  const Matrixf m = MakeCamera(MakeCameraAttributes()).GetAnnotation2DMatrix();
  // Overlay pixels start at the top left and count downwards, so y changes sign on its way to
  // normalized coordinates.
  EXPECT_NEAR(Ndc(m, 0, 0)[0], -1, 1e-6);
  EXPECT_NEAR(Ndc(m, 0, 0)[1], 1, 1e-6);
  EXPECT_NEAR(Ndc(m, kW, kH)[0], 1, 1e-6);
  EXPECT_NEAR(Ndc(m, kW, kH)[1], -1, 1e-6);

  // Turned by 90 the overlay is 1920 wide; its centre stays the screen's
  // centre and its corners land on the physical corners.
  KxMapCameraAttributes a = MakeCameraAttributes();
  a.SetOrientation(90);
  const Matrixf turned = MakeCamera(a).GetAnnotation2DMatrix();
  EXPECT_NEAR(Ndc(turned, kH / 2, kW / 2)[0], 0, 1e-5);
  EXPECT_NEAR(Ndc(turned, kH / 2, kW / 2)[1], 0, 1e-5);
  // Magnitudes are enough to show that the sides are paired properly: dividing by the wrong half
  // side would give 960 / 540 = 1.78 or 540 / 960 = 0.56 instead of 1.
  EXPECT_NEAR(std::fabs(Ndc(turned, 0, 0)[0]), 1, 1e-5);
  EXPECT_NEAR(std::fabs(Ndc(turned, 0, 0)[1]), 1, 1e-5);
}

TEST(KxMapCameraTest, ScreenPlacedObjectsSitAtTheProjectedPointInPixels) {
  KxMapCameraAttributes a = MakeCameraAttributes();
  a.SetDeclination(-45, -90, 0);
  const KxMapCamera camera = MakeCamera(a);
  const Point3<double> p = AtOffset(camera, 300, 500, 0);
  const auto n = camera.DM5ToNormalizedViewport(p);
  ASSERT_TRUE(n.has_value());

  const Matrixf flat = camera.GetFlatPointViewMatrix(p);
  EXPECT_NEAR(Ndc(flat, 0, 0)[0], (*n)[0], 1e-5);
  EXPECT_NEAR(Ndc(flat, 0, 0)[1], (*n)[1], 1e-5);
  // Ten pixels up is ten pixels' worth of the half height.
  EXPECT_NEAR(Ndc(flat, 0, 10)[1], (*n)[1] + 10 / (kH / 2), 1e-5);

  auto screen = Kx::Test::ScreenAnnotationAt(p);
  // Taken before the annotation blooms, when the matrix places it at the projected point with no
  // offset and at full size.
  const auto idle = camera.GetAnnotationScreenMatrix(screen);
  ASSERT_TRUE(idle.has_value());
  EXPECT_NEAR(Ndc(*idle, 10, 0)[0], (*n)[0] + 10 / (kW / 2), 1e-5);
  EXPECT_NEAR(Ndc(*idle, 10, 0)[1], (*n)[1], 1e-5);

  // Fully bloomed, member 1 of 4 sits a quarter turn round at 72 px (36 pt
  // at 144 dpi) and at full size.
  screen->Bloom(1, 4, 36);
  screen->Update(1.0f);
  const auto bloomed = camera.GetAnnotationScreenMatrix(screen);
  ASSERT_TRUE(bloomed.has_value());
  EXPECT_NEAR(Ndc(*bloomed, 0, 0)[0], (*n)[0], 1e-5);
  // A quarter turn from the x axis points straight up, so x is unchanged and y gains 72 / 960 =
  // 0.075.
  EXPECT_NEAR(Ndc(*bloomed, 0, 0)[1], (*n)[1] + 72 / (kH / 2), 1e-5);
  EXPECT_NEAR(Ndc(*bloomed, 10, 0)[0], (*n)[0] + 10 / (kW / 2), 1e-5);

  // Half-way out it is half the size, 36 px out at 45 degrees.
  screen->Bloom(1, 4, 36);
  screen->Update(0.5f);
  const auto half = camera.GetAnnotationScreenMatrix(screen);
  ASSERT_TRUE(half.has_value());
  // At 45 degrees the 36 px split equally between the axes, 36 x 0.7071 = 25.5 px each.
  const float out = 36 * std::sqrt(0.5f);
  EXPECT_NEAR(Ndc(*half, 0, 0)[0], (*n)[0] + out / (kW / 2), 1e-5);
  EXPECT_NEAR(Ndc(*half, 0, 0)[1], (*n)[1] + out / (kH / 2), 1e-5);
  // The difference of two points cancels the offset and leaves the size: ten model pixels cover
  // five on screen.
  EXPECT_NEAR(Ndc(*half, 10, 0)[0] - Ndc(*half, 0, 0)[0], 5 / (kW / 2), 1e-5);
}

TEST(KxMapCameraTest, BloomOffsetGrowsAndTurnsWithTheEasedFraction) {
  const KxMapCamera camera = MakeCamera(MakeCameraAttributes());
  struct Case {
    float fraction, length, degrees;
  };
  // Length and angle grow together: half of 72 px and half of 90 degrees at 0.5. At 0 the length
  // is zero, so the angle has no effect.
  for (const Case& c : {Case{0.5f, 36, 45}, Case{1.0f, 72, 90}, Case{0.0f, 0, 0}}) {
    auto screen = Kx::Test::ScreenAnnotationAt(camera.GetOrigin());
    screen->Bloom(1, 4, 36);
    screen->Update(c.fraction);
    const Vec<3, float> o = camera.GetBloomOffset(screen);
    const float r = c.degrees * static_cast<float>(M_PI) / 180.0f;
    EXPECT_NEAR(o[0], c.length * std::cos(r), 1e-3) << c.fraction;
    EXPECT_NEAR(o[1], c.length * std::sin(r), 1e-3) << c.fraction;
    EXPECT_EQ(o[2], 0.0f);
  }
}

TEST(KxMapCameraTest, PerspectiveFactorsSizeBillboardsAndSprites) {
  // A point straight below the origin, twice as far from the eye.
  const auto scaleAt = [](double billboard, double sprite, bool label) {
    KxMapCameraAttributes a = MakeCameraAttributes();
    a.SetBillboardPerspective(billboard);
    a.SetAnnotationPerspective(sprite);
    const KxMapCamera camera = MakeCamera(a);
    const Point3<double> p = AtOffset(camera, 0, 0, -2048);
    return ColumnScale(label ? camera.GetBillboardLabelViewMatrix(p) : camera.GetSpriteAnnotationViewMatrix(p));
  };
  // The scale grows by f + (1 - f) x 2 for a factor f at twice the distance: 0.7 + 0.3 x 2 = 1.3.
  // Dividing by the scale at factor 1 cancels the shared base scale.
  EXPECT_NEAR(scaleAt(0.7, 1.0, true) / scaleAt(1.0, 1.0, true), 1.3, 1e-5);
  // Factor 0 doubles the scale at twice the distance, which keeps the size on screen constant.
  EXPECT_NEAR(scaleAt(0.0, 1.0, true) / scaleAt(1.0, 1.0, true), 2.0, 1e-5);
  EXPECT_NEAR(scaleAt(1.0, 0.7, false) / scaleAt(1.0, 1.0, false), 1.3, 1e-5);
}

TEST(KxMapCameraTest, SplattedAnnotationsLieOnTheGroundTurnedToTheirAngle) {
  KxMapCameraAttributes a = MakeCameraAttributes();
  a.SetDeclination(-40, -90, 0);
  a.SetHeading(60);
  const KxMapCamera camera = MakeCamera(a);
  for (double angle : {0.0, 90.0, -30.0}) {
    const Matrixf world = camera.GetInverseCameraMatrix() *
                          camera.GetSplattedAnnotationViewMatrix(camera.GetOrigin().Raw(), angle);
    const float r = static_cast<float>(angle * M_PI / 180.0);
    // The angle is a compass angle, clockwise from north, so 90 turns the annotation's y axis to
    // the east. The camera's heading of 60 must not show in the result.
    ExpectDirection(Direction(world, 0, 1, 0), std::sin(r), std::cos(r), 0, 1e-4f);
    ExpectDirection(Direction(world, 0, 0, 1), 0, 0, 1, 1e-4f);
  }
}

TEST(KxMapCameraTest, MeasuresOfTheView) {
  const KxMapCamera camera = MakeCamera(MakeCameraAttributes());
  const double px = camera.GetProjSize()[0];
  // The view is 2 x 2048 x 0.28305 = 1159 grid units wide. As a share of the world's 2^25 units,
  // turned into radians and multiplied by the earth's radius, that is about 1385 metres.
  ExpectRelative(camera.GetMetersHorizontal(), 2 * 2048 * px * 2 * M_PI / 33554432.0 * 6378100.0, 1e-6);

  // Nearer the pole the same grid width covers fewer metres.
  KxMapCameraAttributes north = MakeCameraAttributes();
  north.SetOrigin(DM5Position(Kx::math::latLonToGlobal(60.0, 0.0, 0.0)));
  // The grid stretches with latitude, so the same width covers cos 60 = 0.5 times the metres.
  ExpectRelative(MakeCamera(north).GetMetersHorizontal(), camera.GetMetersHorizontal() * 0.5, 1e-4);

  // The screen in points (540 x 960 at 144 dpi) at the most detailed zoom's
  // tile size (2^25 for 256) over the base size.
  ExpectRelative(camera.GetIdealDistance(256), std::hypot(540.0, 960.0) * 131072.0 * 0.5 / std::tan(M_PI / 6), 1e-9);
}

TEST(KxMapCameraTest, ZeroSizedScreenStillGivesFiniteMatrices) {
  KxMapCameraAttributes a = MakeCameraAttributes();
  // With no width or height the aspect ratio would be 0 / 0, and one NaN would spread through the
  // matrices derived from the projection. The offset factor is set so that its share of the
  // projection is exercised too.
  a.SetScreenSize(0, 0, 144);
  a.SetVerticalOffsetFactor(0.3);
  const KxMapCamera camera = MakeCamera(a);
  // The size is still reported as zero; the camera does not replace it with a substitute that
  // callers would see.
  EXPECT_EQ(camera.GetScreenSize()[0], 0.0f);
  EXPECT_TRUE(AllFinite(*camera.GetProjectionMatrixPtr()));
  EXPECT_TRUE(AllFinite(*camera.GetTileProjectionMatrixPtr()));
  EXPECT_TRUE(AllFinite(camera.GetInverseProjectionMatrix()));
  EXPECT_TRUE(AllFinite(camera.GetSkyMatrix()));
  EXPECT_TRUE(AllFinite(camera.GetAnnotation2DMatrix()));
  EXPECT_TRUE(AllFinite(camera.GetFlatPointViewMatrix(camera.GetOrigin().Raw())));
  const Kx::math::Ray<3, float> ray = camera.GetTouchRay(Point2<float>(0, 0));
  EXPECT_TRUE(std::isfinite(ray.direction[0]) && std::isfinite(ray.direction[1]) && std::isfinite(ray.direction[2]));
}

}  // namespace
