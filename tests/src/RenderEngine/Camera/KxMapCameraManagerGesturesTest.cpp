// One- and two-finger gestures of the camera manager.
#include <gtest/gtest.h>

#include <cmath>

#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/Overlays/KxMapVehicle.h"
#include "foundation/Math/GlobalGrid.h"
#include "support/CameraManagerFixture.h"
#include "support/LogCapture.h"

using Kx::Foundation::LogLevel_Info;
using Kx::math::DM5Position;
using Kx::math::LatLonHeight;
using Kx::Test::CameraTopicLevels;
using Kx::Test::LogCapture;
using Kx::Test::MakeCameraManager;
using Kx::Test::MakeVehicle;
using Kx::Test::MakeViewConf;
using Kx::Test::SettleCamera;
using Point2f = Kx::math::Point2<float>;

namespace {

constexpr float Frame = 0.016f;
constexpr auto Begin = IKxMapEngine::eTouchEvent_Begin;
constexpr auto Move = IKxMapEngine::eTouchEvent_Move;
constexpr auto End = IKxMapEngine::eTouchEvent_End;

// Two fingers: BEGIN at (a1, a2), MOVE to (b1, b2), one frame, END.
void TwoFingers(KxMapCameraManager& m, Point2f a1, Point2f a2, Point2f b1, Point2f b2) {
  m.HandleMultiTouchEvent(Begin, 0, a1, a2);
  m.HandleMultiTouchEvent(Move, 16, b1, b2);
  m.Update(Frame, nullptr);
  m.HandleMultiTouchEvent(End, 32, b1, b2);
}

Point2f AtAngle(Point2f from, double degrees, double length) {
  const double r = degrees * M_PI / 180.0;
  return Point2f(from[0] + static_cast<float>(length * std::cos(r)), from[1] + static_cast<float>(length * std::sin(r)));
}

TEST(KxMapCameraManagerGesturesTest, PinchZoomsByTheLogOfTheSpread) {
  struct Case {
    float startZoom;
    float from, to;  // finger distance, pixels
    float zoom;
  };
  for (const Case& c : {Case{3, 100, 200, 2}, Case{3, 200, 100, 4}, Case{19.5f, 200, 100, 20}}) {
    auto m = MakeCameraManager(MakeViewConf(), c.startZoom);
    TwoFingers(*m, {540 - c.from / 2, 960}, {540 + c.from / 2, 960}, {540 - c.to / 2, 960}, {540 + c.to / 2, 960});
    EXPECT_FLOAT_EQ(m->GetZoom(), c.zoom) << c.from << " to " << c.to;
  }
}

TEST(KxMapCameraManagerGesturesTest, FingersAtOnePointPinchNothingButStillTurn) {
  // Without a BEGIN the last pair is (0, 0), (0, 0).
  auto m = MakeCameraManager(MakeViewConf());
  m->SetRenderingMode(IKxMapEngine::eRenderingMode_3D);
  SettleCamera(*m);
  m->SetMultiTouchMode(IKxMapEngine::eMultiTouchMode(IKxMapEngine::eMultiTouchMode_Zoom |
                                                     IKxMapEngine::eMultiTouchMode_Rotate));
  m->HandleMultiTouchEvent(Move, 0, {500, 900}, {500, 1000});  // a pair pointing at 90 degrees
  m->Update(Frame, nullptr);
  EXPECT_FLOAT_EQ(m->GetZoom(), 3);
  EXPECT_FLOAT_EQ(m->GetMasterCamera().GetHeading(), -90);
  // Collapsing onto one point.
  m->HandleMultiTouchEvent(Move, 10, {500, 900}, {500, 900});
  m->Update(Frame, nullptr);
  EXPECT_FLOAT_EQ(m->GetZoom(), 3);
  EXPECT_TRUE(std::isfinite(m->GetMasterCamera().GetHeading()));
}

TEST(KxMapCameraManagerGesturesTest, RotateTakesTheShorterTurn) {
  auto m = MakeCameraManager(MakeViewConf());
  m->SetMultiTouchMode(IKxMapEngine::eMultiTouchMode_Rotate);
  const Point2f centre(540, 960);
  TwoFingers(*m, centre, AtAngle(centre, 170, 150), centre, AtAngle(centre, -170, 150));
  EXPECT_NEAR(m->GetMasterCamera().GetHeading(), -20, 1e-3);
  TwoFingers(*m, centre, AtAngle(centre, -170, 150), centre, AtAngle(centre, 170, 150));
  EXPECT_NEAR(m->GetMasterCamera().GetHeading(), 0, 1e-3);
}

TEST(KxMapCameraManagerGesturesTest, TiltFixesTheDeclinationUntilAZoomSetter) {
  CameraTopicLevels levels(LogLevel_Info);
  LogCapture log;
  auto m = MakeCameraManager(MakeViewConf(), std::nullopt, 600, 1000);
  m->SetMultiTouchMode(IKxMapEngine::eMultiTouchMode_Tilt);
  // The pair's centre 100 pixels up on a 1000-pixel screen: 9 degrees.
  TwoFingers(*m, {200, 600}, {400, 600}, {200, 500}, {400, 500});
  EXPECT_FLOAT_EQ(m->GetMasterCamera().GetDeclination(), -26);
  EXPECT_TRUE(log.Contains("Info(TouchEvent): version 3\ndeclinationDiff: 9\n newDeclination: -26\n"));
  // The per-level list stays off: steps at another zoom keep it.
  m->HandleMultiTouchEvent(Begin, 40, {200, 600}, {200, 700});
  m->SetMultiTouchMode(IKxMapEngine::eMultiTouchMode_Zoom);
  m->HandleMultiTouchEvent(Move, 50, {200, 600}, {200, 800});  // twice the spread: zoom 2
  m->HandleMultiTouchEvent(End, 60, {200, 600}, {200, 800});
  m->Update(Frame, nullptr);
  m->Update(Frame, nullptr);
  ASSERT_FLOAT_EQ(m->GetZoom(), 2);
  EXPECT_EQ(m->GetTargetDeclination(IKxMapEngine::eRenderingMode_3DNorthUp), -26);
  // Clamped at the upper bound, -1.
  m->SetMultiTouchMode(IKxMapEngine::eMultiTouchMode_Tilt);
  TwoFingers(*m, {200, 900}, {400, 900}, {200, 100}, {400, 100});
  EXPECT_FLOAT_EQ(m->GetMasterCamera().GetDeclination(), -1);
  // A zoom setter gives the list back.
  m->SetZoom(3);
  SettleCamera(*m);
  m->Update(0, nullptr);
  EXPECT_FLOAT_EQ(m->GetMasterCamera().GetDeclination(), -35);
}

TEST(KxMapCameraManagerGesturesTest, MultiTouchModeAutoMovesNothing) {
  CameraTopicLevels levels(LogLevel_Info);
  LogCapture log;
  auto m = MakeCameraManager(MakeViewConf());
  m->SetMultiTouchMode(IKxMapEngine::eMultiTouchMode_Auto);
  EXPECT_TRUE(log.Contains("Info(TouchEvent): SetMultiTouchMode: eMultiTouchMode:  Auto\n"));
  EXPECT_EQ(m->GetMultiTouchMode(), IKxMapEngine::eMultiTouchMode_Auto);
  const Kx::math::Point3d before = m->GetLookAtPoint();
  TwoFingers(*m, {400, 900}, {600, 900}, {100, 500}, {900, 700});
  m->Update(Frame, nullptr);
  EXPECT_FLOAT_EQ(m->GetZoom(), 3);
  EXPECT_FLOAT_EQ(m->GetMasterCamera().GetHeading(), 0);
  EXPECT_FLOAT_EQ(m->GetMasterCamera().GetDeclination(), -35);
  EXPECT_EQ(m->GetLookAtPoint()[0], before[0]);
  EXPECT_EQ(m->GetLookAtPoint()[1], before[1]);
}

TEST(KxMapCameraManagerGesturesTest, TwoFingerPanMovesTheGroundWithThePairsCentre) {
  auto m = MakeCameraManager(MakeViewConf());
  m->SetMultiTouchMode(IKxMapEngine::eMultiTouchMode_Pan);
  const std::optional<LatLonHeight> ground = m->GetTouchLatLon({500, 1100});
  ASSERT_TRUE(ground);
  TwoFingers(*m, {400, 1100}, {600, 1100}, {500, 1200}, {700, 1000});  // centre (500, 1100) to (600, 1100)
  const auto pixel = m->GetMasterCamera().WorldToViewport(*ground);
  ASSERT_TRUE(pixel);
  EXPECT_NEAR((*pixel)[0], 600, 0.05);
  EXPECT_NEAR((*pixel)[1], 1920 - 1100, 0.05);
  // It leaves inertia behind.
  EXPECT_TRUE(m->IsAnimating());
}

TEST(KxMapCameraManagerGesturesTest, FollowVehicleIgnoresTwoFingersEntirely) {
  auto vehicle = MakeVehicle(DM5Position(LatLonHeight(48.1, 11.5, 0)), 45, std::nullopt, 0);
  auto m = MakeCameraManager(MakeViewConf());
  m->SetRenderingMode(IKxMapEngine::eRenderingMode_3DHeadingUp);
  m->SetInteractionMode(IKxMapEngine::eInteractionMode_FollowVehicle);
  SettleCamera(*m, 0.5f, 100, vehicle);
  // No touch state: the heading is still steered to the vehicle.
  m->HandleMultiTouchEvent(Begin, 0, {400, 900}, {500, 900});
  Kx::Test::SteerVehicle(*vehicle, 60, std::nullopt);
  m->Update(Frame, vehicle);
  EXPECT_FLOAT_EQ(m->GetMasterCamera().GetHeading(), 60);
  // No finger pair either: back in PanAndZoom a MOVE without BEGIN measures
  // from (0, 0), (0, 0) and pinches nothing.
  m->SetInteractionMode(IKxMapEngine::eInteractionMode_PanAndZoom);
  SettleCamera(*m, 0.5f, 100, vehicle);
  m->HandleMultiTouchEvent(Move, 10, {400, 900}, {600, 900});
  m->Update(Frame, vehicle);
  EXPECT_FLOAT_EQ(m->GetZoom(), 3);
}

TEST(KxMapCameraManagerGesturesTest, OneFingerPanKeepsTheGroundUnderTheFinger) {
  struct Case {
    Point2f from, to;
    float zoomValue;  // at the MOVE; 0 at BEGIN
    float zoom;
  };
  // With a zoom change the picture scales about its centre, so the finger
  // ends there.
  for (const Case& c : {Case{{300, 1300}, {700, 1100}, 0, 3}, Case{{300, 1300}, {540, 960}, 50, 2.5f}}) {
    auto m = MakeCameraManager(MakeViewConf());
    const std::optional<LatLonHeight> ground = m->GetTouchLatLon(c.from);
    ASSERT_TRUE(ground);
    m->HandleTouchEvent(Begin, c.from, 0);
    m->HandleTouchEvent(Move, c.to, c.zoomValue);
    m->Update(Frame, nullptr);
    EXPECT_FLOAT_EQ(m->GetZoom(), c.zoom);
    const auto pixel = m->GetMasterCamera().WorldToViewport(*ground);
    ASSERT_TRUE(pixel);
    EXPECT_NEAR((*pixel)[0], c.to[0], 0.05) << c.zoomValue;
    EXPECT_NEAR((*pixel)[1], 1920 - c.to[1], 0.05) << c.zoomValue;
  }
}

TEST(KxMapCameraManagerGesturesTest, BeginStopsARunningTransition) {
  // PanAndZoom: the queue is cleared and the target shows at once.
  auto pan = MakeCameraManager(MakeViewConf());
  pan->SetZoom(10);
  pan->Update(0.5f, nullptr);
  pan->HandleTouchEvent(Begin, {540, 960}, 0);
  pan->Update(Frame, nullptr);
  EXPECT_FLOAT_EQ(pan->GetZoom(), 10);

  // RotateAroundPt: the camera stays where it is on screen.
  auto orbit = MakeCameraManager(MakeViewConf());
  orbit->SetInteractionMode(IKxMapEngine::eInteractionMode_RotateAroundPt);
  SettleCamera(*orbit);
  orbit->SetZoom(10);
  orbit->Update(0.5f, nullptr);
  const float onScreen = orbit->GetZoom();
  ASSERT_GT(onScreen, 3);
  ASSERT_LT(onScreen, 10);
  orbit->HandleTouchEvent(Begin, {540, 960}, 0);
  orbit->Update(Frame, nullptr);
  EXPECT_FLOAT_EQ(orbit->GetZoom(), onScreen);
}

TEST(KxMapCameraManagerGesturesTest, LiftingTheFingerInFollowVehicleGoesBackToFollowing) {
  CameraTopicLevels levels(LogLevel_Info);
  auto vehicle = MakeVehicle(DM5Position(LatLonHeight(48.1, 11.5, 0)), 0, std::nullopt, 0);
  auto m = MakeCameraManager(MakeViewConf());
  m->SetInteractionMode(IKxMapEngine::eInteractionMode_FollowVehicle);
  SettleCamera(*m, 0.5f, 100, vehicle);
  LogCapture log;
  // An orbit drag: 0.25 degrees of declination per pixel downwards.
  m->HandleTouchEvent(Begin, {540, 960}, 0);
  m->HandleTouchEvent(Move, {540, 1000}, 0);
  m->Update(Frame, vehicle);
  EXPECT_FLOAT_EQ(m->GetMasterCamera().GetDeclination(), -45);
  m->HandleTouchEvent(End, {540, 1000}, 0);
  EXPECT_EQ(log.Count("Info(KxMapCamera): Animation Started: HandleTouchEvent::END follow vehicle()"), 1u);
  EXPECT_TRUE(log.Contains("Info(TouchEvent): TouchEvent: BEGIN"));
  EXPECT_TRUE(log.Contains("Info(TouchEvent): TouchEvent: END"));
  EXPECT_TRUE(log.Contains("Info(KxMapCamera): Animations cleared: HandleTouchEvent()::BEGIN"));
  // The transition carries the declination back to the mode's target.
  SettleCamera(*m, 0.5f, 100, vehicle);
  EXPECT_FLOAT_EQ(m->GetMasterCamera().GetDeclination(), -35);
}

}  // namespace
