// The camera manager's frame step: per-level declination, the meridian wrap,
// vehicle following and inertia.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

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
      // Set after the zoom, which clears it: the flag holds the tilt through
      // the zoom's transition.
      m->SetDeclinationTestFlg(flag);
      m->Update(2.1f, nullptr);  // the transition ends: the master has the new zoom
      ASSERT_FLOAT_EQ(m->GetZoom(), c.zoom);
      m->Update(0, nullptr);
      EXPECT_DOUBLE_EQ(m->GetTargetDeclination(IKxMapEngine::eRenderingMode_3DHeadingUp), flag ? -35 : c.declination)
          << c.zoom;
      EXPECT_FLOAT_EQ(m->GetMasterCamera().GetDeclination(), flag ? -35 : c.declination) << c.zoom;
    }
  }
}

// A zoom ends at the tilt of the level it ends at, however long its
// transition, in the interaction modes that pull the tilt in every frame
// and in those that leave it to the fingers.
TEST(KxMapCameraManagerUpdateTest, AZoomEndsAtTheTiltOfItsLevelWhateverItsTransition) {
  for (auto interaction : {IKxMapEngine::eInteractionMode_PanAndZoom, IKxMapEngine::eInteractionMode_None,
                           IKxMapEngine::eInteractionMode_RotateAroundPt}) {
    for (double seconds : {0.0, 0.5}) {
      auto m = MakeCameraManager(MakeViewConf(), 1.74f);
      m->SetRenderingMode(IKxMapEngine::eRenderingMode_3D);
      m->SetInteractionMode(interaction);
      SettleCamera(*m, Frame, 1000);
      m->SetCallTransitionTime(seconds);
      m->SetZoom(2.43f);
      m->SetCallTransitionTime(std::nullopt);
      SettleCamera(*m, Frame, 1000);
      // Between level 2's -33 and level 3's -35.
      EXPECT_NEAR(m->GetMasterCamera().GetDeclination(), -33.86, 1e-3)
          << "interaction " << interaction << ", a transition of " << seconds << " s";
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

// Without fingers and without following, heading-up still means the
// vehicle's heading: a vehicle that turns after the last transition (here:
// one that had no heading yet when the mode was set) turns the map, as a
// fresh engine given the same mode and vehicle shows it.
TEST(KxMapCameraManagerUpdateTest, HeadingUpWithoutInteractionTakesTheVehicleHeadingAtRest) {
  for (auto mode : {IKxMapEngine::eRenderingMode_3DHeadingUp, IKxMapEngine::eRenderingMode_2DHeadingUp}) {
    auto m = MakeCameraManager(MakeViewConf());
    m->SetInteractionMode(IKxMapEngine::eInteractionMode_None);
    m->SetRenderingMode(mode);
    SettleCamera(*m, 0.5f, 100);
    ASSERT_FLOAT_EQ(m->GetMasterCamera().GetHeading(), 0) << mode;
    auto vehicle = MakeVehicle(DM5Position(LatLonHeight(48.1, 11.5, 0)), 63, std::nullopt, 0);
    SettleCamera(*m, 0.5f, 100, vehicle);
    EXPECT_FLOAT_EQ(m->GetMasterCamera().GetHeading(), 63) << mode;
    Kx::Test::SteerVehicle(*vehicle, 270, std::nullopt);
    SettleCamera(*m, 0.5f, 100, vehicle);
    EXPECT_FLOAT_EQ(m->GetMasterCamera().GetHeading(), -90) << mode;
    EXPECT_FALSE(m->IsAnimating()) << mode;
  }
}

TEST(KxMapCameraManagerUpdateTest, ALookWhileFollowingInNorthUpEndsAtOnce) {
  // The vehicle decides the place and the mode the heading: the look's
  // transition has nowhere to go and must not keep the view moving for its
  // 3 s. One that does go somewhere (a zoom) still runs its time.
  const DM5Position place(LatLonHeight(48.1, 11.5, 0));
  auto vehicle = MakeVehicle(place, 0, std::nullopt, 0);
  auto m = Following(IKxMapEngine::eRenderingMode_2DNorthUp, vehicle);
  m->SetCallTransitionTime(3.0);
  m->SetLookAtPoint(DM5Position(LatLonHeight(48.2, 11.6, 0)).Raw(), 13);
  // The snap back to the vehicle and the mode's heading counts for its step.
  m->Update(Frame, vehicle);
  m->Update(Frame, vehicle);
  EXPECT_FALSE(m->IsAnimating());
  EXPECT_FLOAT_EQ(m->GetMasterCamera().GetHeading(), 0);
  EXPECT_NEAR(m->GetLookAtPoint()[0], place.X(), 1e-6);

  m->SetZoom(m->GetZoom() + 1.0f);
  m->Update(Frame, vehicle);
  EXPECT_TRUE(m->IsAnimating());
  m->Update(1.0f, vehicle);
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
  // 20 degrees in one frame of 16 ms and none in the next: 625 degrees per
  // second, slowing by as much per second, turn 312.5 degrees more.
  SettleCamera(*m, Frame, 1000, vehicle);
  EXPECT_NEAR(m->GetMasterCamera().GetHeading(), Kx::math::wrapDeg(-20 - 312.5), 0.05);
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
  m->SetRenderingMode(IKxMapEngine::eRenderingMode_2D);
  SettleCamera(*m);
  EXPECT_FLOAT_EQ(m->GetMasterCamera().GetDeclination(), -90);
  EXPECT_TRUE(m->RenderingMode2D());
  // A two-finger tilt moves it while the fingers are down, and their turn
  // the heading...
  m->SetMultiTouchMode(static_cast<IKxMapEngine::eMultiTouchMode>(IKxMapEngine::eMultiTouchMode_Tilt |
                                                                  IKxMapEngine::eMultiTouchMode_Rotate));
  m->HandleMultiTouchEvent(Begin, 0, {200, 600}, {400, 600});
  m->HandleMultiTouchEvent(Move, 10, {200, 500}, {400, 500});
  m->HandleMultiTouchEvent(Move, 20, {200, 510}, {400, 490});
  m->Update(Frame, nullptr);
  EXPECT_FLOAT_EQ(m->GetMasterCamera().GetDeclination(), -81);
  const float turned = m->GetMasterCamera().GetHeading();
  EXPECT_NEAR(turned, 5.71, 0.01);
  // ...and once they lift the tilt goes back by time, over a transition of
  // the view's 2 s, not in one frame; the heading, which the mode leaves
  // free, stays as they left it.
  m->HandleMultiTouchEvent(End, 30, {200, 510}, {400, 490});
  float last = -81, steepest = 0;
  int frames = 0;
  for (; frames < 1000 && (frames == 0 || m->IsAnimating()); ++frames) {
    m->Update(Frame, nullptr);
    const float now = m->GetMasterCamera().GetDeclination();
    EXPECT_LE(now, last) << frames;
    steepest = std::max(steepest, last - now);
    last = now;
    EXPECT_FLOAT_EQ(m->GetMasterCamera().GetHeading(), turned) << frames;
  }
  EXPECT_FLOAT_EQ(last, -90);
  // A smooth step over 2 s moves 9 degrees at most 1.5 x 9 / 2 a second.
  EXPECT_LE(steepest, 1.5 * 9 / 2 * Frame + 1e-3);
  EXPECT_NEAR(frames * Frame, 2.0, 2 * Frame);
}

// A top-down manager with its transitions done, and the ground units that one
// pixel of horizontal finger movement covers.
struct TopDown {
  std::unique_ptr<KxMapCameraManager> manager;
  double unitsPerPixel;
};

TopDown MakeTopDown(unsigned width = 1080, unsigned height = 1920) {
  TopDown t{MakeCameraManager(MakeViewConf(), std::nullopt, width, height), 0};
  t.manager->SetRenderingMode(IKxMapEngine::eRenderingMode_2DNorthUp);
  SettleCamera(*t.manager);
  const KxMapCamera& camera = t.manager->GetMasterCamera();
  const Kx::math::Plane<float> ground(0, 0, 1, 0);
  const float x = width / 2.0f, y = height / 2.0f;
  const auto a = Kx::math::intersect(ground, camera.GetTouchRay({x - 100, y}));
  const auto b = Kx::math::intersect(ground, camera.GetTouchRay({x + 100, y}));
  t.unitsPerPixel = (b.second[0] - a.second[0]) / 200.0;
  return t;
}

float PixelsFor(const TopDown& t, double units) { return static_cast<float>(units / t.unitsPerPixel); }

double LookAtX(const KxMapCameraManager& m) { return m.GetMasterCamera().GetOrigin().X(); }

// The look-at point's glide beyond the drag: frames until it stops. The
// drag itself shows only at the next frame, so it is given.
double GlideX(KxMapCameraManager& m, double afterDrag) {
  SettleCamera(m, Frame, 1000);
  return afterDrag - LookAtX(m);
}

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
  // 40 units in 200 ms: 200 units per second, slowing by 2 x 200 per second.
  // The first frame of 16 ms moves 200 x 0.016 - 400 x 0.016^2 / 2.
  m.Update(Frame, nullptr);
  EXPECT_NEAR(start - 90 - LookAtX(m), 3.2 - 0.0512, 1e-3);

  // It stops after 1 / friction factor = 0.5 s, within a frame, having
  // glided 200^2 / (2 x 400) = 50 units.
  int moving = 1;
  for (double previous = LookAtX(m); moving < 100; ++moving) {
    m.Update(Frame, nullptr);
    if (LookAtX(m) == previous) break;
    previous = LookAtX(m);
  }
  EXPECT_NEAR(moving * Frame, 0.5, Frame);
  EXPECT_FALSE(m.IsAnimating());
  EXPECT_NEAR(start - 90 - LookAtX(m), 50, 1e-3);
}

TEST(KxMapCameraManagerUpdateTest, SampleTimesCapAndCount) {
  struct Case {
    const char* name;
    std::vector<unsigned long long> times;  // BEGIN, then MOVEs, the last one END
    std::vector<double> pans;               // of the MOVEs and the END
    double glide;                           // look-at movement after the END
  };
  // The velocity is the summed pan per second; it glides velocity / (2 x
  // friction factor 2).
  const Case cases[] = {
      // A move stamped with the event before it, and no frame between them,
      // took time all the same: it counts 8 ms, 125 units per second.
      {"zero", {5000, 5000}, {1}, 31.25},
      // A move 1 ms after it counts its 1 ms: 1000 units per second.
      {"one", {5000, 5001}, {1}, 250},
      // A lift stamped with the last move and where it lay takes no time.
      {"lift", {5000, 5100, 5100}, {10, 0}, 25},
      // Two seconds count as one: T = 1000 + 0.
      {"pause", {0, 2000, 2000}, {10, 0}, 2.5},
      // A stamp older than the last one counts as a long pause too.
      {"older", {5000, 4000, 4000}, {10, 0}, 2.5},
  };
  for (const Case& c : cases) {
    TopDown t = MakeTopDown();
    KxMapCameraManager& m = *t.manager;
    const double start = LookAtX(m);
    float x = 200;
    double panned = 0;
    m.HandleTouchEvent(Begin, c.times[0], {x, 960}, 0);
    for (size_t i = 0; i < c.pans.size(); ++i) {
      x += PixelsFor(t, c.pans[i]);
      panned += c.pans[i];
      m.HandleTouchEvent(i + 1 == c.pans.size() ? End : Move, c.times[i + 1], {x, 960}, 0);
    }
    EXPECT_NEAR(GlideX(m, start - panned), c.glide, 2e-3 * c.glide) << c.name;
  }
}

// A drag of 96 pixels in 192 ms, one frame of 16 ms after each 16 ms of
// moves, then the lift a frame later, stamped with the last move or 8 ms
// after it: a touch screen of any rate measures the same last 200 ms of it,
// however many samples that takes, and glides as far.
TEST(KxMapCameraManagerUpdateTest, AFlingGlidesTheSameWhateverTheTouchRate) {
  for (unsigned long long liftAfter : {0ull, 8ull}) {
    double reference = 0;
    for (int perFrame : {1, 4, 8, 16}) {
      TopDown t = MakeTopDown();
      KxMapCameraManager& m = *t.manager;
      const double start = LookAtX(m);
      float x = 200;
      unsigned long long ms = 5000;
      m.HandleTouchEvent(Begin, ms, {x, 960}, 0);
      for (int frame = 0; frame < 12; ++frame) {
        for (int i = 1; i <= perFrame; ++i)
          m.HandleTouchEvent(Move, ms + 16 * i / perFrame, {x + 8.0f * i / perFrame, 960}, 0);
        ms += 16;
        x += 8;
        m.Update(Frame, nullptr);
      }
      m.HandleTouchEvent(End, ms + liftAfter, {x, 960}, 0);
      const double glide = GlideX(m, start - 96 * t.unitsPerPixel);
      if (perFrame == 1) reference = glide;
      const std::string name = std::to_string(perFrame) + " moves a frame, the lift " + std::to_string(liftAfter) +
                               " ms after the last move";
      EXPECT_GT(glide, 0) << name;
      EXPECT_NEAR(glide, reference, 0.02 * reference) << name;
    }
  }
}

// How a host's frames fall: the length of each frame of the drag, and of the
// i-th frame from the one that first sees the lift. Untimed touches have only
// the frames for a clock: they glide the same where the frames time the drag
// and its last move.
struct Timing {
  const char* name;
  float drag;
  std::function<float(int)> afterLift;
  bool clocksUntimed = true;
};

Timing Steady(const char* name, float hz, bool clocksUntimed = true) {
  return {name, 1 / hz, [hz](int) { return 1 / hz; }, clocksUntimed};
}

struct Fling {
  double glide;   // pixels of pan, or degrees of heading
  double stopAt;  // seconds from the start of the frame that saw the lift
};

// A drag of 80 pixels to the right in 160 ms (ten timed moves 16 ms apart,
// the lift with the last one), or the same untimed with the events delivered
// between the frames: a pan in PanAndZoom or an orbit in RotateAroundPt, on a
// 480 x 640 top-down view (2-D north-up, or 2-D for the orbit, which turns
// it).
Fling Flick(bool orbit, bool timed, const Timing& timing) {
  TopDown view = MakeTopDown(480, 640);
  KxMapCameraManager* m = view.manager.get();
  if (orbit) {
    m->SetInteractionMode(IKxMapEngine::eInteractionMode_RotateAroundPt);
    m->SetRenderingMode(IKxMapEngine::eRenderingMode_2D);
  }
  SettleCamera(*m);
  const auto measure = [&] {
    return orbit ? double(m->GetMasterCamera().GetHeading()) : -LookAtX(*m) / view.unitsPerPixel;
  };
  struct Event {
    int ms;
    IKxMapEngine::eTouchEvent event;
    float x;
  };
  std::vector<Event> events{{0, Begin, 100}};
  for (int i = 1; i <= 10; ++i) events.push_back({16 * i, Move, 100.0f + 8 * i});
  events.push_back({160, End, 180});
  // The drag turns 0.4 degrees a pixel, or moves the ground with the finger.
  const double atLift = measure() + (orbit ? -32 : 80);
  size_t next = 0;
  const auto deliver = [&](double until) {
    for (; next < events.size() && events[next].ms <= until * 1000 + 1e-6; ++next) {
      const Event& e = events[next];
      if (timed)
        m->HandleTouchEvent(e.event, 5000 + e.ms, {e.x, 320}, 0);
      else
        m->HandleTouchEvent(e.event, {e.x, 320}, 0);
    }
  };
  double t = 0;
  deliver(t);
  while (t + timing.drag < 0.16 - 1e-6) {
    t += timing.drag;
    deliver(t);
    m->Update(timing.drag, nullptr);
  }
  deliver(1.0);
  Fling fling{0, -1};
  double since = 0;
  for (int i = 0; since < 3.0; ++i) {
    const float dt = timing.afterLift(i);
    m->Update(dt, nullptr);
    since += dt;
    if (fling.stopAt < 0 && !m->IsAnimating()) fling.stopAt = since;
  }
  fling.glide = orbit ? Kx::math::wrapDeg(atLift - measure()) : measure() - atLift;
  return fling;
}

TEST(KxMapCameraManagerUpdateTest, AFlingGlidesTheSameWhateverTheFrames) {
  const float hz60 = 1 / 60.0f;
  const Timing timings[] = {
      Steady("60 Hz", 60),
      Steady("1 Hz", 1, false),
      Steady("30 Hz", 30),
      Steady("120 Hz", 120),
      Steady("144 Hz", 144),
      Steady("240 Hz", 240),
      Steady("1000 Hz", 1000),
      {"8/25 ms, the short one first", hz60, [](int i) { return i % 2 ? 0.025f : 0.008f; }},
      {"25/8 ms, the long one first", hz60, [](int i) { return i % 2 ? 0.008f : 0.025f; }},
      {"a stall of 2 s at the 6th frame", hz60, [hz60](int i) { return i == 5 ? 2.0f : hz60; }},
      {"a frame of 0 s right after the lift", hz60, [hz60](int i) { return i == 0 ? 0.0f : hz60; }},
      {"a first frame of 100 ms", hz60, [hz60](int i) { return i == 0 ? 0.1f : hz60; }, false},
      {"every frame followed by one of 0 s", hz60, [hz60](int i) { return i % 2 ? 0.0f : hz60; }},
  };
  for (bool orbit : {false, true}) {
    // 500 pixels per second; the pan slows by twice that per second and the
    // orbit (200 degrees per second) by as much.
    const Fling reference = Flick(orbit, true, timings[0]);
    EXPECT_NEAR(reference.glide, orbit ? 100 : 125, 1.0) << orbit;
    const double lasts = orbit ? 1.0 : 0.5;
    for (const Timing& timing : timings) {
      for (bool timed : {true, false}) {
        if (!timed && !timing.clocksUntimed) continue;
        const Fling f = Flick(orbit, timed, timing);
        const std::string name = std::string(orbit ? "orbit, " : "pan, ") + (timed ? "" : "untimed, ") + timing.name;
        EXPECT_NEAR(f.glide, reference.glide, 0.1 * reference.glide) << name;
        // It ends with the frame that covers its end.
        double longest = 0;
        for (int i = 0; i < 200; ++i) longest = std::max(longest, double(timing.afterLift(i)));
        EXPECT_GE(f.stopAt, lasts - 1e-3) << name;
        EXPECT_LE(f.stopAt, lasts + longest + 1e-3) << name;
      }
    }
  }
}

}  // namespace
