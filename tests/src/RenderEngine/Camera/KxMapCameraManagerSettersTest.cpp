// The camera manager's setters, their transitions and the refusal of
// non-finite host values.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>

#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/Config/KxMapConf.h"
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

namespace {

// Drives camera managers through the calls a host makes and moves time by hand with Update, so
// values can be checked partway through a transition as well as at its end. A setter gives the
// manager a target, later Update calls blend the cameras towards it, and SettleCamera runs frames
// until the motion is over. Tests that check log text set the camera topic's level and open a
// LogCapture before the call that should log. The last two tests cover input that must be refused
// and calls from a second thread during frames.
constexpr float Frame = 0.016f;

// The requested 25 is cut to the upper bound 20, and the blend runs towards 20 rather than towards
// 25 with a cut at the end: halfway is 3 + 17 * 0.5 = 11.5.
TEST(KxMapCameraManagerSettersTest, SetZoomClampsAndBlendsOverTheBlendTime) {
  CameraTopicLevels levels(LogLevel_Info);
  LogCapture log;
  auto m = MakeCameraManager(MakeViewConf());
  m->SetZoom(25);
  EXPECT_EQ(log.Count("Info(KxMapCamera): Animation Started: SetZoom(float zoom)"), 1u);
  EXPECT_TRUE(m->IsAnimating());
  // Halfway through 2 s of smoothstep from 3 to the bound 20.
  m->Update(1.0f, nullptr);
  EXPECT_FLOAT_EQ(m->GetZoom(), 11.5f);
  m->Update(1.0f, nullptr);
  EXPECT_FLOAT_EQ(m->GetZoom(), 20.0f);
  // At exactly 2 s the zoom has arrived but the transition still counts as running. It takes a
  // further Update past the end to retire it, so arrival and the end of the animation are separate
  // moments.
  EXPECT_TRUE(m->IsAnimating());
  m->Update(Frame, nullptr);
  EXPECT_FALSE(m->IsAnimating());
}

// The position changes while a zoom blend is halfway. The blend must finish on the manager's
// current target, not on one frozen when SetZoom was called; otherwise its last frame would pull
// the camera back to the old place.
TEST(KxMapCameraManagerSettersTest, ATransitionEndsAtTheTargetEvenWhenItMoved) {
  auto m = MakeCameraManager(MakeViewConf());
  const DM5Position moved(LatLonHeight(40, -100, 0));
  m->SetZoom(10);
  m->Update(1.0f, nullptr);
  m->SetPosition(moved);  // no transition of its own
  m->Update(1.0f, nullptr);
  EXPECT_FLOAT_EQ(m->GetZoom(), 10.0f);
  EXPECT_NEAR(m->GetLookAtPoint()[0], moved.X(), 1e-6);
  EXPECT_NEAR(m->GetLookAtPoint()[1], moved.Y(), 1e-6);
}

// The second call repeats the mode already requested, 1.5 s into the 2 s transition. Had it queued
// a transition of its own, that one would run until 3.5 s, and the check at 1.5 + 0.6 = 2.1 s
// would still find the manager animating.
TEST(KxMapCameraManagerSettersTest, AnUnchangedInteractionModeQueuesNothing) {
  CameraTopicLevels levels(LogLevel_Info);
  LogCapture log;
  auto m = MakeCameraManager(MakeViewConf());
  m->SetInteractionMode(IKxMapEngine::eInteractionMode_RotateAroundPt);
  m->Update(1.5f, nullptr);
  m->SetInteractionMode(IKxMapEngine::eInteractionMode_RotateAroundPt);
  EXPECT_EQ(log.Count("Animation Started: SetInteractionMode()"), 1u);
  m->Update(0.6f, nullptr);  // 2.1 s after the first
  EXPECT_FALSE(m->IsAnimating());
  EXPECT_EQ(m->GetInteractionMode(), IKxMapEngine::eInteractionMode_RotateAroundPt);
}

// The manager starts in the north-up 3D mode, so the test first switches to plain 3D, where a
// heading is kept. The heading is wrapped to one turn: 370 arrives as 10.
TEST(KxMapCameraManagerSettersTest, LookAtPointWithAHeading) {
  auto m = MakeCameraManager(MakeViewConf());
  m->SetRenderingMode(IKxMapEngine::eRenderingMode_3D);  // the heading is free
  const DM5Position p(LatLonHeight(-33.9, 151.2, 0));
  m->SetLookAtPoint(p.Raw(), 370);
  SettleCamera(*m);
  EXPECT_FLOAT_EQ(m->GetMasterCamera().GetHeading(), 10);
  EXPECT_NEAR(m->GetLookAtPoint()[0], p.X(), 1e-6);
  EXPECT_NEAR(m->GetLookAtPoint()[1], p.Y(), 1e-6);
  // North-up modes turn back to 0.
  m->SetRenderingMode(IKxMapEngine::eRenderingMode_2DNorthUp);
  SettleCamera(*m);
  EXPECT_FLOAT_EQ(m->GetMasterCamera().GetHeading(), 0);
  EXPECT_FLOAT_EQ(m->GetMasterCamera().GetDeclination(), -90);
}

// Covers both outcomes of the zoom that takes a pixel: one that looks at the sky and one that hits
// the ground. The returned coordinate is the look-at point the zoom leads to, known before any
// frame has run.
TEST(KxMapCameraManagerSettersTest, ZoomTowardsAPixel) {
  auto m = MakeCameraManager(MakeViewConf());
  m->SetDeclinationTestFlg(true);
  m->SetDeclination3D(-5);
  // A zero-length frame brings the camera to the new tilt without advancing time. The pixel is
  // resolved through the camera, so without this step the top of the screen might not yet be above
  // the horizon.
  m->Update(0, nullptr);

  // Above the horizon: only the zoom changes.
  const Kx::math::Point3d before = m->GetLookAtPoint();
  const LatLonHeight unchanged = m->SetZoom(5, 540, 0);
  EXPECT_EQ(unchanged, DM5Position::toLatLonHeight(DM5Position(before)));
  SettleCamera(*m);
  EXPECT_FLOAT_EQ(m->GetZoom(), 5);
  // Exact equality is meant here: with no ground under the pixel the place must not be touched at
  // all, not even by a round trip through latitude and longitude.
  EXPECT_EQ(m->GetLookAtPoint()[0], before[0]);
  EXPECT_EQ(m->GetLookAtPoint()[1], before[1]);
  // The zoom call has also switched off the declination test flag set at the top of this test.
  EXPECT_FALSE(m->DeclinationTestFlg());

  // On the ground: the tapped point becomes the look-at point.
  const std::optional<LatLonHeight> tapped = m->GetTouchLatLon({300, 1300});
  // The ground point is read before SetZoom, because the same pixel shows another place once the
  // camera has moved. Row 1300 of 1920 lies below the screen centre, away from the horizon.
  ASSERT_TRUE(tapped);
  const LatLonHeight target = m->SetZoom(4, 300, 1300);
  EXPECT_NEAR(target.Latitude(), tapped->Latitude(), 1e-5);
  EXPECT_NEAR(target.Longitude(), tapped->Longitude(), 1e-5);
  SettleCamera(*m);
  EXPECT_NEAR(Kx::math::globalToLat(m->GetLookAtPoint()), tapped->Latitude(), 1e-5);
  EXPECT_NEAR(Kx::math::globalToLon(m->GetLookAtPoint()), tapped->Longitude(), 1e-5);
}

// A size change in the middle of a blend must neither jump the zoom nor restart the clock. The
// blend carries on from the zoom on screen and still lands 2 s after SetZoom.
TEST(KxMapCameraManagerSettersTest, ScreenSizeRebasesTheRunningTransition) {
  CameraTopicLevels levels(LogLevel_Info);
  LogCapture log;
  // Halfway into a zoom from 10 to 3 the view turns from 480 x 640 to 640 x 480.
  auto m = MakeCameraManager(MakeViewConf(), 10.0f, 480, 640);
  m->SetZoom(3);
  m->Update(0.5f, nullptr);
  const float onScreen = m->GetZoom();
  // A quarter of the way through 2 s, smoothstep gives 3 * 0.25^2 - 2 * 0.25^3 = 0.15625, so the
  // zoom is 10 - 7 * 0.15625 = 8.906.
  ASSERT_NEAR(onScreen, 8.906f, 1e-3);
  m->SetScreenSize(640, 480, 200);
  EXPECT_TRUE(log.Contains("Info(KxMapCamera): Animations Cleared: SetScreenSize()"));
  // Both cameras at once, with the field of view of the new screen, showing
  // the zoom that was on screen.
  const float fov = static_cast<float>(KxMapCameraManager::calcFOV(15, 640, 480, 200));
  // Run at three moments, since a transition that kept a camera state from before the resize could
  // bring the old extents, density or field of view back in a later frame.
  const auto newScreen = [&](const char* when) {
    for (const KxMapCamera* camera : {&m->GetMasterCamera(), &m->GetSlaveCamera()}) {
      EXPECT_EQ(camera->GetScreenSize()[0], 640) << when;
      EXPECT_EQ(camera->GetScreenSize()[1], 480) << when;
      EXPECT_EQ(camera->GetDotsPerInch(), 200) << when;
      EXPECT_FLOAT_EQ(camera->GetFov(), fov) << when;
    }
  };
  newScreen("at once");
  EXPECT_FLOAT_EQ(m->GetZoom(), onScreen);
  // The transition goes on from there at its pace (at most 0.11 a frame
  // here), on the new screen, and lands on time.
  m->Update(0.016f, nullptr);
  newScreen("a frame later");
  EXPECT_LT(m->GetZoom(), onScreen);
  EXPECT_GT(m->GetZoom(), onScreen - 0.11f);
  // Time since SetZoom is now 0.5 + 0.016 + 1.4 = 1.916 s, just short of the 2 s; the next 0.1 s
  // passes it. A blend restarted at the resize would still be running then.
  m->Update(1.4f, nullptr);
  EXPECT_TRUE(m->IsAnimating());
  m->Update(0.1f, nullptr);
  EXPECT_FALSE(m->IsAnimating());
  EXPECT_FLOAT_EQ(m->GetZoom(), 3);
  newScreen("landed");
}

// A notification with the value already in force must start nothing. The vertical offset goes
// through the whole cycle: no change, a change to 0.3 that lands, then 0.3 again without a
// transition. The horizontal one is checked for no change and for a change.
TEST(KxMapCameraManagerSettersTest, OffsetNotificationsAnimateOnlyAChange) {
  auto conf = MakeViewConf();
  auto m = MakeCameraManager(conf);
  m->NotifyVerticalOffsetChange(0);
  m->NotifyHorizontalOffsetChange(0);
  EXPECT_FALSE(m->IsAnimating());

  m->NotifyVerticalOffsetChange(0.3);
  EXPECT_TRUE(m->IsAnimating());
  ASSERT_TRUE(conf->SetParam<double>("view.default_vertical_offset", 0.3));
  SettleCamera(*m);
  EXPECT_FLOAT_EQ(m->GetMasterCamera().GetVerticalOffset(), 0.3f);
  m->NotifyVerticalOffsetChange(0.3);
  EXPECT_FALSE(m->IsAnimating());

  m->NotifyHorizontalOffsetChange(-0.2);
  EXPECT_TRUE(m->IsAnimating());
}

TEST(KxMapCameraManagerSettersTest, OrientationTurnsThePicture) {
  auto m = MakeCameraManager(MakeViewConf());
  struct Case {
    IKxMapEngine::eOrientation orientation;
    float angle;
  };
  // The order of the cases matters, because each starts from the orientation the one before left.
  // The value 7 is outside the named orientations and follows LandscapeLeft, so its expected -90
  // is simply the angle that was already there.
  for (const Case& c : {Case{IKxMapEngine::eOrientation_LandscapeLeft, -90},
                        Case{IKxMapEngine::eOrientation(7), -90},  // stored, angle kept
                        Case{IKxMapEngine::eOrientation_PortraitTop, -180},
                        Case{IKxMapEngine::eOrientation_LandscapeRight, 90}}) {
    m->SetOrientation(c.orientation);
    EXPECT_EQ(m->GetOrientation(), c.orientation);
    SettleCamera(*m);
    // Adding 540, taking the remainder by 360 and subtracting 180 folds the angle into -180 up to
    // but not including 180. Both 270 and -90 read as -90, and a half turn reads as -180 whichever
    // way the camera went round.
    EXPECT_FLOAT_EQ(std::fmod(m->GetMasterCamera().GetOrientation() + 540.0f, 360.0f) - 180.0f, c.angle);
  }
  // Landscape turns the screen extents.
  EXPECT_DOUBLE_EQ(m->GetScreenWidth(), 1920);
  EXPECT_DOUBLE_EQ(m->GetScreenHeight(), 1080);
}

// Zooming in lowers the zoom number. One second in takes 3 to 2 and one second out takes it back
// to 3; the second after EndSmoothZoom must add nothing, or the result would be above 3.
TEST(KxMapCameraManagerSettersTest, SmoothZoomMovesAtTheZoomSpeed) {
  auto m = MakeCameraManager(MakeViewConf());
  m->SetDeclinationTestFlg(true);
  m->BeginSmoothZoomIn();
  m->Update(0.5f, nullptr);
  m->Update(0.5f, nullptr);
  EXPECT_FLOAT_EQ(m->GetZoom(), 2.0f);
  EXPECT_FALSE(m->DeclinationTestFlg());
  m->BeginSmoothZoomOut();
  m->Update(0.5f, nullptr);
  m->Update(0.5f, nullptr);
  m->EndSmoothZoom();
  m->Update(0.5f, nullptr);
  m->Update(0.5f, nullptr);
  EXPECT_FLOAT_EQ(m->GetZoom(), 3.0f);
}

// The observable state of the master camera.
std::vector<double> Snapshot(const KxMapCameraManager& m) {
  const KxMapCamera& c = m.GetMasterCamera();
  // Snapshots are compared with ==, and NaN is unequal even to itself, so a NaN that reaches one
  // of these fields fails the comparison.
  return {c.GetOrigin().X(), c.GetOrigin().Y(),        c.GetOrigin().ElevationMeters(),
          c.GetZoom(),       c.GetBiasedZoom(),        c.GetHeading(),
          c.GetDeclination(), c.GetFov(),              c.GetDotsPerInch(),
          c.GetScreenSize()[0], c.GetScreenSize()[1]};
}

// Each call carries at least one unusable value and must be refused as a whole, with a warning
// that begins with the case's name. For SetScreenSize this means that the usable 800 x 600 is
// dropped along with the bad density.
TEST(KxMapCameraManagerSettersTest, NonFiniteHostValuesChangeNothing) {
  CameraTopicLevels levels(Kx::Foundation::LogLevel_Warning);
  const Kx::math::Point3d nanPoint(NAN, 1000, 0);
  struct Case {
    const char* name;
    std::function<void(KxMapCameraManager&)> call;
  };
  const Case cases[] = {
      {"SetZoom", [](KxMapCameraManager& m) { m.SetZoom(NAN); }},
      {"SetZoom", [](KxMapCameraManager& m) { m.SetZoom(INFINITY, 540, 960); }},
      {"SetLookAtPoint", [&](KxMapCameraManager& m) { m.SetLookAtPoint(nanPoint); }},
      {"SetLookAtPoint", [](KxMapCameraManager& m) { m.SetLookAtPoint(m.GetLookAtPoint(), NAN); }},
      {"SetPosition", [&](KxMapCameraManager& m) { m.SetPosition(DM5Position(nanPoint)); }},
      {"SetElevation", [](KxMapCameraManager& m) { m.SetElevation(-INFINITY); }},
      {"SetDeclination3D", [](KxMapCameraManager& m) { m.SetDeclination3D(NAN); }},
      {"NotifyOffsetChange", [](KxMapCameraManager& m) { m.NotifyVerticalOffsetChange(NAN); }},
      {"SetScreenSize: refused dpi", [](KxMapCameraManager& m) { m.SetScreenSize(800, 600, 0); }},
      {"SetScreenSize: refused dpi", [](KxMapCameraManager& m) { m.SetScreenSize(800, 600, NAN); }},
      {"Update", [](KxMapCameraManager& m) { m.Update(NAN, nullptr); }},
      {"HandleTouchEvent",
       [](KxMapCameraManager& m) {
         m.HandleTouchEvent(IKxMapEngine::eTouchEvent_Begin, {500, 1000}, 0);
         m.HandleTouchEvent(IKxMapEngine::eTouchEvent_Move, {NAN, 1000}, 0);
         // The point is finite and only the zoom value is not, yet the event must not pan to {600,
         // 1000} either. The finger lifts where it came down, so the accepted events add no
         // movement of their own.
         m.HandleTouchEvent(IKxMapEngine::eTouchEvent_Move, 10, {600, 1000}, NAN);
         m.HandleTouchEvent(IKxMapEngine::eTouchEvent_End, {500, 1000}, 0);
       }},
      {"HandleMultiTouchEvent",
       [](KxMapCameraManager& m) {
         // Mode 15 turns on zoom, pan, rotate and tilt together, so an infinite coordinate that
         // got through could show in any of those parts of the snapshot.
         m.SetMultiTouchMode(IKxMapEngine::eMultiTouchMode(15));
         m.HandleMultiTouchEvent(IKxMapEngine::eTouchEvent_Begin, 0, {400, 900}, {600, 900});
         m.HandleMultiTouchEvent(IKxMapEngine::eTouchEvent_Move, 10, {400, INFINITY}, {600, 900});
         m.HandleMultiTouchEvent(IKxMapEngine::eTouchEvent_End, 20, {400, 900}, {600, 900});
       }},
  };
  for (const Case& c : cases) {
    auto m = MakeCameraManager(MakeViewConf());
    const std::vector<double> before = Snapshot(*m);
    // Opened after the manager is built, so that only messages from the call and the frames after
    // it are searched.
    LogCapture log;
    c.call(*m);
    // Frames run before the comparison because a setter may only queue a target; a bad value that
    // was stored would show up here rather than right after the call.
    SettleCamera(*m);
    EXPECT_EQ(Snapshot(*m), before) << c.name;
    EXPECT_TRUE(log.Contains(std::string("Warning(KxMapCamera): ") + c.name)) << c.name;
  }
}

// One thread queries and zooms while this one runs frames. The query results are ignored, since
// they depend on timing; what is fixed is the outcome after the join.
TEST(KxMapCameraManagerSettersTest, HostThreadsQueryAndZoomWhileFramesRun) {
  auto m = MakeCameraManager(MakeViewConf());
  std::thread host([&m] {
    for (int i = 0; i < 200; ++i) {
      m->GetZoom();
      m->GetTouchLatLon({540, 1500});
      m->WorldToViewport(LatLonHeight(37.4, -122, 0));
      m->MasterCameraCopy();
      m->GetRenderingMode();
      // Runs for i = 0, 50, 100 and 150 and asks for zooms 4, 5, 6 and 7. The last request must
      // win, hence the final 7.
      if (i % 50 == 0) m->SetZoom(4 + i / 50.0f, 540, 1500);
    }
  });
  for (int i = 0; i < 200; ++i) m->Update(Frame, nullptr);
  host.join();
  SettleCamera(*m);
  EXPECT_FLOAT_EQ(m->GetZoom(), 7);
}

}  // namespace
