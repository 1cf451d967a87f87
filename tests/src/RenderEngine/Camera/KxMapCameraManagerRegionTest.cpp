// Fitting a box of the map into a rectangle of the screen, and flying the
// camera along a path.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/Overlays/KxMapPath.h"
#include "foundation/Math/GlobalGrid.h"
#include "support/CameraManagerFixture.h"
#include "support/LogCapture.h"

using Kx::Foundation::LogLevel_Info;
using Kx::math::DM5Position;
using Kx::math::LatLonHeight;
using Kx::Test::CameraTopicLevels;
using Kx::Test::LogCapture;
using Kx::Test::MakeCameraManager;
using Kx::Test::MakeViewConf;
using Kx::Test::SettleCamera;
using Point3d = Kx::math::Point3<double>;

namespace {

constexpr double W = 1080, H = 1920;  // the fixture's portrait screen

const Point3d kCentre = DM5Position(LatLonHeight(52.52, 13.40, 0)).Raw();

// A box about kCentre of the given x and y extents.
std::pair<Point3d, Point3d> Box(double dx, double dy) {
  return {Point3d(kCentre[0] - dx / 2, kCentre[1] - dy / 2, 0), Point3d(kCentre[0] + dx / 2, kCentre[1] + dy / 2, 0)};
}

// The master camera's projection sizes, tan of half its fields of view.
double Th(const KxMapCameraManager& m) {
  return std::tan(m.GetMasterCamera().GetHorizontalFOV() / 2.0 * Kx::math::grid::DegToRad);
}
double Tv(const KxMapCameraManager& m) {
  return std::tan(m.GetMasterCamera().GetVerticalFOV() / 2.0 * Kx::math::grid::DegToRad);
}

// The eye distance of a zoom, in global units.
double Distance(const KxMapCameraManager& m, float zoom) {
  return Kx::math::zoomSpaceToReal(zoom, m.GetMasterCamera().GetDistance(), 256);
}

TEST(KxMapCameraManagerRegionTest, AFullScreenRectangleCentresTheBoxAndFitsItsDiagonalToTheWidth) {
  auto m = MakeCameraManager(MakeViewConf());
  const auto box = Box(30000, 40000);
  const auto fit = m->CalcLookAtDiagonal(box.first, box.second, 0, 0, W, H, false);
  EXPECT_NEAR(kCentre[0], fit.lookAt[0], 1e-6);
  EXPECT_NEAR(kCentre[1], fit.lookAt[1], 1e-6);
  // Portrait: the diagonal of 50000 spans the screen's width.
  EXPECT_NEAR(50000.0, 2.0 * Distance(*m, fit.zoom) * Th(*m), 50000.0 * 1e-5);
  // Nothing moved.
  EXPECT_FALSE(m->IsAnimating());
}

TEST(KxMapCameraManagerRegionTest, ARectangleInTheUpperHalfPutsTheLookAtPointSouthOfTheBox) {
  auto m = MakeCameraManager(MakeViewConf());
  const auto box = Box(30000, 40000);
  const auto fit = m->CalcLookAtDiagonal(box.first, box.second, 0, H / 2, W, H / 2, false);
  const double visibleHeight = 2.0 * Distance(*m, fit.zoom) * Tv(*m);
  EXPECT_NEAR(kCentre[0], fit.lookAt[0], 1e-6);
  EXPECT_NEAR(kCentre[1] - visibleHeight / 4, fit.lookAt[1], visibleHeight * 1e-5);
}

TEST(KxMapCameraManagerRegionTest, FittingSidesOfBoxesTwiceAsWideZoomsOutByOne) {
  auto m = MakeCameraManager(MakeViewConf());
  // Both wider, relative to their height, than the rectangle.
  const auto narrow = Box(40000, 10000), wide = Box(80000, 10000);
  const auto a = m->CalcLookAtDiagonal(narrow.first, narrow.second, 100, 200, 600, 800, true);
  const auto b = m->CalcLookAtDiagonal(wide.first, wide.second, 100, 200, 600, 800, true);
  EXPECT_NEAR(1.0f, b.zoom - a.zoom, 1e-5f);
  // The box's width fills the rectangle's: 600 of 1080 pixels.
  EXPECT_NEAR(40000.0 * W / 600, 2.0 * Distance(*m, a.zoom) * Th(*m), 40000.0 * W / 600 * 1e-5);
}

TEST(KxMapCameraManagerRegionTest, TheShiftTurnsWithTheHeading) {
  auto north = MakeCameraManager(MakeViewConf());
  auto east = MakeCameraManager(MakeViewConf());
  east->SetRenderingMode(IKxMapEngine::eRenderingMode_3D);  // the heading is free
  east->SetLookAtPoint(kCentre, 90);
  SettleCamera(*east);
  ASSERT_FLOAT_EQ(90.0f, east->GetMasterCamera().GetHeading());
  // The upper-left quarter of the screen.
  const auto box = Box(30000, 40000);
  const auto a = north->CalcLookAtDiagonal(box.first, box.second, 0, H / 2, W / 2, H / 2, false);
  const auto b = east->CalcLookAtDiagonal(box.first, box.second, 0, H / 2, W / 2, H / 2, false);
  EXPECT_FLOAT_EQ(a.zoom, b.zoom);
  const double sx = a.lookAt[0] - kCentre[0], sy = a.lookAt[1] - kCentre[1];
  ASSERT_GT(std::fabs(sx), 1000.0);
  ASSERT_GT(std::fabs(sy), 1000.0);
  // Turned by -90 degrees: (x, y) becomes (y, -x).
  EXPECT_NEAR(sy, b.lookAt[0] - kCentre[0], 1e-3);
  EXPECT_NEAR(-sx, b.lookAt[1] - kCentre[1], 1e-3);
}

TEST(KxMapCameraManagerRegionTest, EveryFitStaysFinite) {
  auto m = MakeCameraManager(MakeViewConf());
  const float zoom = m->GetZoom();
  const Point3d lookAt = m->GetLookAtPoint();
  const auto box = Box(30000, 40000);
  // An empty rectangle leaves the camera as it is.
  for (const bool sides : {false, true}) {
    const auto fit = m->CalcLookAtDiagonal(box.first, box.second, 10, 10, 0, 500, sides);
    EXPECT_EQ(zoom, fit.zoom);
    EXPECT_EQ(lookAt[0], fit.lookAt[0]);
    EXPECT_EQ(lookAt[1], fit.lookAt[1]);
  }
  // So does an orientation the rectangle cannot be turned by.
  m->SetOrientation(static_cast<IKxMapEngine::eOrientation>(7));
  const auto turned = m->CalcLookAtDiagonal(box.first, box.second, 0, 0, W, H, false);
  EXPECT_EQ(zoom, turned.zoom);
  EXPECT_EQ(lookAt[1], turned.lookAt[1]);
  m->SetOrientation(IKxMapEngine::eOrientation_PortraitBottom);
  // A point-sized box: the closest zoom, at the point.
  for (const bool sides : {false, true}) {
    const auto point = m->CalcLookAtDiagonal(kCentre, kCentre, 0, H / 2, W, H / 2, sides);
    EXPECT_EQ(-3.0f, point.zoom);
    EXPECT_EQ(kCentre[0], point.lookAt[0]);
    EXPECT_EQ(kCentre[1], point.lookAt[1]);
  }
}

TEST(KxMapCameraManagerRegionTest, SetLookAtDiagonalInLandscapeSizesTheScreenWidthByTheBoxHeight) {
  CameraTopicLevels levels(LogLevel_Info);
  auto m = MakeCameraManager(MakeViewConf());
  m->SetOrientation(IKxMapEngine::eOrientation_LandscapeLeft);
  SettleCamera(*m);
  ASSERT_EQ(H, m->GetScreenWidth());
  // A box tall on the map: in landscape its y extent runs across the screen.
  const auto box = Box(0, 100000);
  LogCapture log;
  m->SetLookAtDiagonal(box.first, box.second, 0, 0, H, W);
  EXPECT_EQ(1u, log.Count("Animation Started: SetLookAtDiagonal()"));
  SettleCamera(*m);
  EXPECT_NEAR(kCentre[0], m->GetLookAtPoint()[0], 1e-6);
  EXPECT_NEAR(kCentre[1], m->GetLookAtPoint()[1], 1e-6);
  EXPECT_NEAR(100000.0 * 0.5 / Th(*m), Distance(*m, m->GetZoom()), 100000.0 * 1e-5);
}

TEST(KxMapCameraManagerRegionTest, SetLookAtDiagonalShiftsTheBoxIntoTheRectangle) {
  auto m = MakeCameraManager(MakeViewConf());
  const auto box = Box(20000, 40000);
  // The upper half: the screen shows twice the box's height.
  m->SetLookAtDiagonal(box.first, box.second, 0, H / 2, W, H / 2);
  SettleCamera(*m);
  EXPECT_NEAR(kCentre[0], m->GetLookAtPoint()[0], 1e-6);
  EXPECT_NEAR(kCentre[1] - 20000, m->GetLookAtPoint()[1], 1e-6);
  EXPECT_NEAR(80000 * 0.5 / Tv(*m), Distance(*m, m->GetZoom()), 80000 * 1e-5);

  // An empty rectangle does nothing.
  m->SetLookAtDiagonal(Box(1, 1).first, Box(1, 1).second, 0, 0, 0, H);
  EXPECT_FALSE(m->IsAnimating());
}

// A path from kCentre eastwards: segments of 100 and 300 units.
KxMapPath ThreePoints() {
  KxMapPath path;
  path.Add(kCentre);
  path.Add(Point3d(kCentre[0] + 100, kCentre[1], 0));
  path.Add(Point3d(kCentre[0] + 100, kCentre[1], 0));  // a repeat is not stored
  path.Add(Point3d(kCentre[0] + 400, kCentre[1], 0));
  return path;
}

TEST(KxMapCameraManagerRegionTest, PanAlongPathGivesEachSegmentItsShareOfTheBlendTime) {
  CameraTopicLevels levels(LogLevel_Info);
  auto m = MakeCameraManager(MakeViewConf());
  const KxMapPath path = ThreePoints();
  ASSERT_EQ(3u, path.Edge().size());
  LogCapture log;
  m->PanAlongPath(path);
  EXPECT_EQ(1u, log.Count("Animations cleared: PanALongPath(KxMapPath const & path)"));
  const auto x = [&] { return m->GetLookAtPoint()[0] - kCentre[0]; };
  // 0.5 s for the first 100 units, straight and at an even pace.
  m->Update(0.25f, nullptr);
  EXPECT_NEAR(50.0, x(), 1e-6);
  m->Update(0.25f, nullptr);
  EXPECT_NEAR(100.0, x(), 1e-6);
  m->Update(0.001f, nullptr);  // ends the first segment
  // 1.5 s for the next 300.
  m->Update(0.75f, nullptr);
  EXPECT_NEAR(250.0, x(), 1e-6);
  m->Update(0.75f, nullptr);
  EXPECT_NEAR(400.0, x(), 1e-6);
  m->Update(0.001f, nullptr);
  EXPECT_FALSE(m->IsAnimating());
  EXPECT_NEAR(kCentre[1], m->GetLookAtPoint()[1], 1e-6);
}

TEST(KxMapCameraManagerRegionTest, ATwoPointPathFliesThroughItsControlPoints) {
  auto m = MakeCameraManager(MakeViewConf());
  KxMapPath path;
  path.Add(kCentre);
  path.Add(Point3d(kCentre[0] + 300, kCentre[1] + 300, 0));
  path.CalculateControlPoints();
  ASSERT_EQ(1u, path.ControlPoints().size());
  const auto& c = path.ControlPoints()[0];
  m->PanAlongPath(path);
  // Halfway through the cubic curve from kCentre through both control points.
  m->Update(1.0f, nullptr);
  for (int i = 0; i < 2; ++i) {
    const double end = i == 0 ? kCentre[0] + 300 : kCentre[1] + 300;
    EXPECT_NEAR((kCentre[i] + 3 * c[0][i] + 3 * c[1][i] + end) / 8, m->GetLookAtPoint()[i], 1e-6) << i;
  }
  SettleCamera(*m);
  EXPECT_NEAR(300.0, m->GetLookAtPoint()[0] - kCentre[0], 1e-6);
}

TEST(KxMapCameraManagerRegionTest, AOnePointPathJumpsAndLeavesTheTransitionsAlone) {
  CameraTopicLevels levels(LogLevel_Info);
  auto m = MakeCameraManager(MakeViewConf());
  m->SetZoom(10);
  m->Update(1.0f, nullptr);
  KxMapPath path;
  path.Add(kCentre);
  LogCapture log;
  m->PanAlongPath(path);
  EXPECT_FALSE(log.Contains("Animations cleared"));
  // The zoom's transition runs on and ends at the new target.
  EXPECT_TRUE(m->IsAnimating());
  SettleCamera(*m);
  EXPECT_FLOAT_EQ(10.0f, m->GetZoom());
  EXPECT_NEAR(kCentre[0], m->GetLookAtPoint()[0], 1e-6);
  EXPECT_NEAR(kCentre[1], m->GetLookAtPoint()[1], 1e-6);

  // An empty path changes nothing.
  m->PanAlongPath(KxMapPath());
  EXPECT_FALSE(m->IsAnimating());
}

}  // namespace
