// The camera manager's frame step: per-level declination, the meridian wrap,
// vehicle following and inertia.
#include <gtest/gtest.h>

#include <cmath>

#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/Overlays/KxMapVehicle.h"
#include "foundation/Math/GlobalGrid.h"
#include "foundation/Math/Plane.h"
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

namespace {

constexpr float Frame = 0.016f;
constexpr auto Begin = IKxMapEngine::eTouchEvent_Begin;
constexpr auto Move = IKxMapEngine::eTouchEvent_Move;
constexpr auto End = IKxMapEngine::eTouchEvent_End;

TEST(KxMapCameraManagerUpdateTest, DeclinationFollowsTheZoomUnlessTheTestFlagHoldsIt) {
  struct Case {
    float zoom;
    double declination;
  };
  for (const Case& c : {Case{3.5f, -35.5}, Case{15.5f, -62.5}, Case{16.3f, -65}, Case{-1, -20}}) {
    for (bool flag : {false, true}) {
      auto m = MakeCameraManager(MakeViewConf());
      m->SetZoom(c.zoom);
      m->Update(2.1f, nullptr);  // the transition ends: the master has the new zoom
      ASSERT_FLOAT_EQ(m->GetZoom(), c.zoom);
      m->SetDeclinationTestFlg(flag);
      m->Update(0, nullptr);
      EXPECT_DOUBLE_EQ(m->GetTargetDeclination(IKxMapEngine::eRenderingMode_3DHeadingUp), flag ? -35 : c.declination)
          << c.zoom;
      EXPECT_FLOAT_EQ(m->GetMasterCamera().GetDeclination(), flag ? -35 : c.declination) << c.zoom;
    }
  }
}

TEST(KxMapCameraManagerUpdateTest, HostDeclinationLastsUntilTheNextStepWithoutTheFlag) {
  auto m = MakeCameraManager(MakeViewConf());
  m->SetDeclination3D(-50);
  EXPECT_EQ(m->GetTargetDeclination(IKxMapEngine::eRenderingMode_3D), -50);
  m->Update(0, nullptr);
  EXPECT_EQ(m->GetTargetDeclination(IKxMapEngine::eRenderingMode_3D), -35);
}

TEST(KxMapCameraManagerUpdateTest, ALookAtPointPastTheMeridianSwapsMasterAndSlave) {
  CameraTopicLevels levels(LogLevel_Info);
  LogCapture log;
  auto m = MakeCameraManager(MakeViewConf());
  m->SetPosition(DM5Position(LatLonHeight(10, 181, 0)));
  m->Update(0, nullptr);
  EXPECT_EQ(log.Count("Info(CameraWrap): Switching master/slave camera"), 1u);
  EXPECT_NEAR(Kx::math::globalToLon(m->GetMasterCamera().GetOrigin().Raw()), -179, 1e-4);
  EXPECT_NEAR(Kx::math::globalToLat(m->GetMasterCamera().GetOrigin().Raw()), 10, 1e-4);
  EXPECT_NEAR(Kx::math::globalToLon(m->GetSlaveCamera().GetOrigin().Raw()), 181, 1e-4);
  // The target moved with it: no further swap.
  m->Update(0, nullptr);
  EXPECT_EQ(log.Count("Switching master/slave camera"), 1u);
  EXPECT_NEAR(Kx::math::globalToLon(m->GetLookAtPoint()), -179, 1e-4);
}

// A manager following a vehicle in a rendering mode, its transitions done.
std::unique_ptr<KxMapCameraManager> Following(IKxMapEngine::eRenderingMode mode,
                                              const std::shared_ptr<KxMapVehicle>& vehicle) {
  auto m = MakeCameraManager(MakeViewConf());
  m->SetRenderingMode(mode);
  m->SetInteractionMode(IKxMapEngine::eInteractionMode_FollowVehicle);
  SettleCamera(*m, 0.5f, 100, vehicle);
  return m;
}

TEST(KxMapCameraManagerUpdateTest, FollowingInHeadingUpTakesTheVehicleHeadingEveryStep) {
  const DM5Position place(LatLonHeight(48.1, 11.5, 0));
  auto vehicle = MakeVehicle(place, 10, 40, 0);
  auto m = Following(IKxMapEngine::eRenderingMode_3DHeadingUp, vehicle);
  EXPECT_FLOAT_EQ(m->GetMasterCamera().GetHeading(), 40);
  EXPECT_NEAR(m->GetLookAtPoint()[0], place.X(), 1e-6);
  EXPECT_NEAR(m->GetLookAtPoint()[1], place.Y(), 1e-6);
  EXPECT_FALSE(m->IsAnimating());

  // A snap of the heading counts as movement for its step.
  Kx::Test::SteerVehicle(*vehicle, 10, 60);
  m->Update(Frame, vehicle);
  EXPECT_FLOAT_EQ(m->GetMasterCamera().GetHeading(), 60);
  EXPECT_TRUE(m->IsAnimating());
  m->Update(Frame, vehicle);
  EXPECT_FALSE(m->IsAnimating());

  // Without a predictive heading the heading; a heading of 270 is the
  // camera's -90, no snap at all.
  Kx::Test::SteerVehicle(*vehicle, 270, std::nullopt);
  m->Update(Frame, vehicle);
  EXPECT_FLOAT_EQ(m->GetMasterCamera().GetHeading(), -90);
  m->Update(Frame, vehicle);
  EXPECT_FALSE(m->IsAnimating());

  // A moving vehicle is followed, and the move counts as movement.
  vehicle->SetPosition(DM5Position(place.X() + 100, place.Y(), 0));
  m->Update(Frame, vehicle);
  EXPECT_NEAR(m->GetLookAtPoint()[0], place.X() + 100, 1e-6);
  EXPECT_TRUE(m->IsAnimating());
}

TEST(KxMapCameraManagerUpdateTest, FollowingInFreeHeadingLeavesTheOrbitInertiaTurning) {
  auto vehicle = MakeVehicle(DM5Position(LatLonHeight(48.1, 11.5, 0)), 0, std::nullopt, 0);
  auto m = Following(IKxMapEngine::eRenderingMode_3D, vehicle);
  // A 50-pixel orbit drag turns 20 degrees (0.4 per pixel) in one frame.
  m->HandleTouchEvent(Begin, {500, 1000}, 0);
  m->HandleTouchEvent(Move, {550, 1000}, 0);
  m->Update(Frame, vehicle);
  EXPECT_FLOAT_EQ(m->GetMasterCamera().GetHeading(), -20);
  m->HandleTouchEvent(End, {550, 1000}, 0);
  // 20 degrees per frame, less 20 per second: 62 frames turn 615.04 degrees.
  SettleCamera(*m, Frame, 1000, vehicle);
  EXPECT_NEAR(m->GetMasterCamera().GetHeading(), Kx::math::wrapDeg(-20 - 615.04), 0.05);
}

TEST(KxMapCameraManagerUpdateTest, PredictiveZoomAndDeclinationReachTheCamerasOneStepLater) {
  // 50 km/h: zoom 50 x 0.8 / 100 = 0.4 and declination 50 x 10 / 100 = 5.
  auto vehicle = MakeVehicle(DM5Position(LatLonHeight(48.1, 11.5, 0)), 0, 0, 50);
  auto m = MakeCameraManager(MakeViewConf());
  m->Update(Frame, vehicle);
  EXPECT_FLOAT_EQ(m->GetMasterCamera().GetBiasedZoom(), 3.0f);
  EXPECT_FLOAT_EQ(m->GetMasterCamera().GetDeclination(), -35.0f);
  m->Update(Frame, vehicle);
  EXPECT_FLOAT_EQ(m->GetMasterCamera().GetBiasedZoom(), 3.4f);
  EXPECT_FLOAT_EQ(m->GetMasterCamera().GetDeclination(), -30.0f);
  EXPECT_FLOAT_EQ(m->GetZoom(), 3.0f);
}

TEST(KxMapCameraManagerUpdateTest, PanAndZoomPullsTheDeclinationToTheModesTarget) {
  auto m = MakeCameraManager(MakeViewConf(), std::nullopt, 600, 1000);
  m->SetRenderingMode(IKxMapEngine::eRenderingMode_2DNorthUp);
  SettleCamera(*m);
  EXPECT_FLOAT_EQ(m->GetMasterCamera().GetDeclination(), -90);
  EXPECT_TRUE(m->RenderingMode2D());
  // A two-finger tilt moves it while the fingers are down...
  m->SetMultiTouchMode(IKxMapEngine::eMultiTouchMode_Tilt);
  m->HandleMultiTouchEvent(Begin, 0, {200, 600}, {400, 600});
  m->HandleMultiTouchEvent(Move, 10, {200, 500}, {400, 500});
  m->Update(Frame, nullptr);
  EXPECT_FLOAT_EQ(m->GetMasterCamera().GetDeclination(), -81);
  // ...and the first step after they lift pulls it back.
  m->HandleMultiTouchEvent(End, 20, {200, 500}, {400, 500});
  m->Update(Frame, nullptr);
  EXPECT_FLOAT_EQ(m->GetMasterCamera().GetDeclination(), -90);
}

// A top-down manager with its transitions done, and the ground units that one
// pixel of horizontal finger movement covers.
struct TopDown {
  std::unique_ptr<KxMapCameraManager> manager;
  double unitsPerPixel;
};

TopDown MakeTopDown() {
  TopDown t{MakeCameraManager(MakeViewConf()), 0};
  t.manager->SetRenderingMode(IKxMapEngine::eRenderingMode_2DNorthUp);
  SettleCamera(*t.manager);
  const KxMapCamera& camera = t.manager->GetMasterCamera();
  const Kx::math::Plane<float> ground(0, 0, 1, 0);
  const auto a = Kx::math::intersect(ground, camera.GetTouchRay({440, 960}));
  const auto b = Kx::math::intersect(ground, camera.GetTouchRay({640, 960}));
  t.unitsPerPixel = (b.second[0] - a.second[0]) / 200.0;
  return t;
}

float PixelsFor(const TopDown& t, double units) { return static_cast<float>(units / t.unitsPerPixel); }

double LookAtX(const KxMapCameraManager& m) { return m.GetMasterCamera().GetOrigin().X(); }

TEST(KxMapCameraManagerUpdateTest, TimedPanInertiaComesFromTheNewest200Milliseconds) {
  TopDown t = MakeTopDown();
  KxMapCameraManager& m = *t.manager;
  const double start = LookAtX(m);
  // Samples of 100 ms each; newest first they pan 30, 10 and 50 units.
  struct Step {
    double pan;
    unsigned long long time;
    IKxMapEngine::eTouchEvent event;
  };
  float x = 200;
  m.HandleTouchEvent(Begin, 1000, {x, 960}, 0);
  for (const Step& s : {Step{50, 1100, Move}, Step{10, 1200, Move}, Step{30, 1300, End}}) {
    x += PixelsFor(t, s.pan);
    m.HandleTouchEvent(s.event, s.time, {x, 960}, 0);
  }
  // Velocity 40 x 16 / 200 = 3.2 units per frame, friction 2 x 3.2 = 6.4 per
  // second: each frame moves 0.1024 less than the one before.
  m.Update(Frame, nullptr);
  const double first = start - 90 - LookAtX(m);
  EXPECT_NEAR(first, 3.2 - 0.1024, 1e-3);
  double previous = LookAtX(m);
  m.Update(Frame, nullptr);
  EXPECT_NEAR(previous - LookAtX(m), 3.2 - 2 * 0.1024, 1e-3);

  // It stops after 1 / friction factor = 0.5 s, within a frame.
  int moving = 2;
  for (previous = LookAtX(m); moving < 100; ++moving) {
    m.Update(Frame, nullptr);
    if (LookAtX(m) == previous) break;
    previous = LookAtX(m);
  }
  EXPECT_NEAR(moving * Frame, 0.5, Frame);
  EXPECT_FALSE(m.IsAnimating());
}

TEST(KxMapCameraManagerUpdateTest, SampleTimesCapAndCount) {
  struct Case {
    const char* name;
    std::vector<unsigned long long> times;  // BEGIN, then MOVEs, the last one END
    std::vector<double> pans;               // of the MOVEs and the END
    double firstStep;                       // look-at movement of the first frame after END
  };
  // k = 16 ms per frame / T; the velocity is the summed pan x k, less one
  // frame of friction (2 x velocity per second).
  const Case cases[] = {
      // A single 0 ms sample counts as 1 ms: k = 16.
      {"zero", {5000, 5000}, {1}, 16 * (1 - 2 * Frame)},
      // Two seconds count as one: T = 1000 + 0.
      {"pause", {0, 2000, 2000}, {10, 0}, 10 * 0.016 * (1 - 2 * Frame)},
      // A stamp older than the last one counts as a long pause too.
      {"older", {5000, 4000, 4000}, {10, 0}, 10 * 0.016 * (1 - 2 * Frame)},
  };
  for (const Case& c : cases) {
    TopDown t = MakeTopDown();
    KxMapCameraManager& m = *t.manager;
    float x = 200;
    m.HandleTouchEvent(Begin, c.times[0], {x, 960}, 0);
    double panned = 0;
    for (size_t i = 0; i < c.pans.size(); ++i) {
      x += PixelsFor(t, c.pans[i]);
      panned += c.pans[i];
      m.HandleTouchEvent(i + 1 == c.pans.size() ? End : Move, c.times[i + 1], {x, 960}, 0);
    }
    const double start = LookAtX(m);
    m.Update(Frame, nullptr);
    EXPECT_NEAR(start - panned - LookAtX(m), c.firstStep, 2e-3) << c.name;
  }
}

TEST(KxMapCameraManagerUpdateTest, The33rdSampleDropsTheOldest) {
  TopDown t = MakeTopDown();
  KxMapCameraManager& m = *t.manager;
  // One ms apart: a 100-unit pan, then 32 one-unit pans (the last one END).
  float x = 100;
  m.HandleTouchEvent(Begin, 0, {x, 960}, 0);
  x += PixelsFor(t, 100);
  m.HandleTouchEvent(Move, 1, {x, 960}, 0);
  for (int i = 0; i < 32; ++i) {
    x += PixelsFor(t, 1);
    m.HandleTouchEvent(i == 31 ? End : Move, 2 + i, {x, 960}, 0);
  }
  // 32 samples, 32 ms, 32 units: 16 units per frame (with the oldest: 64).
  const double start = LookAtX(m);
  m.Update(Frame, nullptr);
  EXPECT_NEAR(start - 132 - LookAtX(m), 16 * (1 - 2 * Frame), 0.02);
}

}  // namespace
