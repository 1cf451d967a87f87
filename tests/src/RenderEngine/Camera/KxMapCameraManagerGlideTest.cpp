// Host calls and touches that meet the camera's own movement: a setter made
// while a fling glides, and a tap that takes hold of a flight.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>

#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/Overlays/KxMapPath.h"
#include "RenderEngine/Overlays/KxMapVehicle.h"
#include "foundation/Math/GlobalGrid.h"
#include "support/CameraManagerFixture.h"

using Kx::math::DM5Position;
using Kx::math::LatLonHeight;
using Kx::Test::MakeCameraManager;
using Kx::Test::MakeVehicle;
using Kx::Test::MakeViewConf;
using Kx::Test::SettleCamera;
using Point2f = Kx::math::Point2<float>;
using Point3d = Kx::math::Point3<double>;

namespace {

constexpr float Frame = 0.016f;
constexpr auto Begin = IKxMapEngine::eTouchEvent_Begin;
constexpr auto Move = IKxMapEngine::eTouchEvent_Move;
constexpr auto End = IKxMapEngine::eTouchEvent_End;

const Point3d kVienna = DM5Position(LatLonHeight(48.20, 16.37, 0)).Raw();

// Metres between two grid points, at the first one's latitude.
double Metres(const Point3d& a, const Point3d& b) {
  const double units = Kx::math::magnitude(Kx::math::globalShortDelta(a, b));
  return units / Kx::math::metersToGlobalAtLat(1.0f, Kx::math::globalToLat(a));
}

double Turn(double from, double to) { return std::fabs(Kx::math::wrapDeg(to - from)); }

// The picture on screen.
struct Shown {
  Point3d lookAt;
  float heading, declination, zoom;
};

Shown OnScreen(const KxMapCameraManager& m) {
  const KxMapCamera& c = m.GetMasterCamera();
  return {c.GetOrigin().Raw(), c.GetHeading(), c.GetDeclination(), c.GetZoom()};
}

// A flick to the right at the middle of the screen, ten time-stamped moves of
// 20 pixels 16 ms apart with a frame after each, then the lift and one frame
// of the glide: a pan in PanAndZoom, an orbit in RotateAroundPt.
void Flick(KxMapCameraManager& m) {
  unsigned long long ms = 5000;
  float x = 340;
  m.HandleTouchEvent(Begin, ms, {x, 960}, 0);
  for (int i = 0; i < 10; ++i) {
    m.Update(Frame, nullptr);
    m.HandleTouchEvent(Move, ms += 16, {x += 20, 960}, 0);
  }
  m.HandleTouchEvent(End, ms, {x, 960}, 0);
  m.Update(Frame, nullptr);
}

// Every camera setter a host calls, made one frame into a glide, lands where
// and as it asks, as on a still map: the look-at point within a metre, the
// heading within 0.05 degrees and the zoom asked for.
TEST(KxMapCameraManagerGlideTest, AHostCallDuringAFlingLandsWhereItAsks) {
  struct Call {
    const char* name;
    // Makes the call; fills in what it asks for beyond the picture on screen.
    std::function<void(KxMapCameraManager&, Shown& asked)> call;
    // Settles with a vehicle at Vienna.
    bool follows = false;
  };
  const Call calls[] = {
      {"LookAt",
       [](KxMapCameraManager& m, Shown& asked) {
         asked.lookAt = kVienna;
         asked.heading = m.RenderingMode2D() ? 0.0f : 30.0f;
         m.SetLookAtPoint(kVienna, 30);
       }},
      {"a region",
       [](KxMapCameraManager& m, Shown& asked) {
         const Point3d a(kVienna[0] - 5000, kVienna[1] - 8000, 0), b(kVienna[0] + 5000, kVienna[1] + 8000, 0);
         m.SetLookAtDiagonal(a, b, 0, 0, m.GetScreenWidth(), m.GetScreenHeight());
         asked.lookAt = kVienna;
         asked.zoom = m.GetTargetZoom();
       }},
      {"SetZoomLevel",
       [](KxMapCameraManager& m, Shown& asked) {
         m.SetZoom(3);
         asked.zoom = 3;
       }},
      {"a zoom towards a pixel",
       [](KxMapCameraManager& m, Shown& asked) {
         const std::optional<DM5Position> ground = m.GetTouchGlobal({300, 1300});
         ASSERT_TRUE(ground);
         m.SetZoom(5, 300, 1300);
         asked.lookAt = ground->Raw();
         asked.zoom = 5;
       }},
      {"the continuous zoom",
       [](KxMapCameraManager& m, Shown& asked) {
         m.BeginSmoothZoomOut();
         for (int i = 0; i < 10; ++i) m.Update(Frame, nullptr);
         m.EndSmoothZoom();
         asked.zoom += 10 * Frame;  // a zoom level a second
       }},
      {"a rendering mode",
       [](KxMapCameraManager& m, Shown& asked) {
         m.SetRenderingMode(IKxMapEngine::eRenderingMode_3DNorthUp);
         asked.heading = 0;
       }},
      {"a tilt",
       [](KxMapCameraManager& m, Shown&) {
         m.SetDeclinationTestFlg(true);
         m.SetDeclination3D(-50);
       }},
      {"an orientation",
       [](KxMapCameraManager& m, Shown&) { m.SetOrientation(IKxMapEngine::eOrientation_LandscapeLeft); }},
      {"an offset", [](KxMapCameraManager& m, Shown&) { m.NotifyVerticalOffsetChange(0.3); }},
      {"a path",
       [](KxMapCameraManager& m, Shown& asked) {
         KxMapPath path;
         path.Add(m.GetLookAtPoint());
         path.Add(kVienna);
         m.PanAlongPath(path);
         asked.lookAt = kVienna;
       }},
      {"following the vehicle",
       [](KxMapCameraManager& m, Shown& asked) {
         m.SetInteractionMode(IKxMapEngine::eInteractionMode_FollowVehicle);
         asked.lookAt = kVienna;
       },
       true},
  };
  // A pan in 2-D north-up at zoom 6 and an orbit in free 3-D at zoom 12.
  for (bool orbit : {false, true}) {
    for (const Call& c : calls) {
      const std::string name = std::string(orbit ? "orbit, " : "pan, ") + c.name;
      auto m = MakeCameraManager(MakeViewConf(), orbit ? 12.0f : 6.0f);
      m->SetRenderingMode(orbit ? IKxMapEngine::eRenderingMode_3D : IKxMapEngine::eRenderingMode_2DNorthUp);
      if (orbit) m->SetInteractionMode(IKxMapEngine::eInteractionMode_RotateAroundPt);
      SettleCamera(*m);
      Flick(*m);
      ASSERT_TRUE(m->IsAnimating()) << name;
      Shown asked = OnScreen(*m);
      c.call(*m, asked);
      auto vehicle = c.follows ? MakeVehicle(DM5Position(kVienna), 0, std::nullopt, 0) : nullptr;
      SettleCamera(*m, Frame, 1000, vehicle);
      const Shown landed = OnScreen(*m);
      EXPECT_LT(Metres(asked.lookAt, landed.lookAt), 1.0) << name;
      EXPECT_LT(Turn(asked.heading, landed.heading), 0.05) << name << ": " << landed.heading;
      EXPECT_NEAR(landed.zoom, asked.zoom, 1e-4) << name;
    }
  }
}

// Frames from now until the camera settles: the look-at point's movement in
// the first, the largest change of heading and of declination from one frame
// to the next, and the picture at the end.
struct Steps {
  double firstMove = 0;
  float headingStep = 0, declinationStep = 0;
  Shown settled;
};

Steps FramesUntilSettled(KxMapCameraManager& m) {
  Steps run;
  Shown last = OnScreen(m);
  for (int i = 0; i < 1000 && (i == 0 || m.IsAnimating()); ++i) {
    m.Update(Frame, nullptr);
    const Shown now = OnScreen(m);
    if (i == 0) run.firstMove = Kx::math::magnitude(Kx::math::globalShortDelta(last.lookAt, now.lookAt));
    run.headingStep = std::max(run.headingStep, static_cast<float>(Turn(last.heading, now.heading)));
    run.declinationStep = std::max(run.declinationStep, std::fabs(now.declination - last.declination));
    last = now;
  }
  run.settled = last;
  return run;
}

// A tap (or a flick) one second into a flight that a rendering mode or a
// north-up look-at started: after the lift the camera moves on smoothly to
// the mode's heading and tilt, where the flight without the touch ends.
TEST(KxMapCameraManagerGlideTest, ATouchDuringAModeFlightLeavesNoSnapAndNoTurn) {
  using Mode = IKxMapEngine::eRenderingMode;
  const auto modeFlight = [](Mode from, float heading, Mode to) {
    return std::make_pair(
        [=](KxMapCameraManager& m) {
          m.SetRenderingMode(from);
          m.SetLookAtPoint(m.GetLookAtPoint(), heading);
        },
        [=](KxMapCameraManager& m) { m.SetRenderingMode(to); });
  };
  struct Case {
    const char* name;
    std::pair<std::function<void(KxMapCameraManager&)>, std::function<void(KxMapCameraManager&)>> flight;
  };
  const Case cases[] = {
      {"2-D north-up to 3-D north-up",
       modeFlight(IKxMapEngine::eRenderingMode_2DNorthUp, 0, IKxMapEngine::eRenderingMode_3DNorthUp)},
      {"3-D at heading 60 to 2-D north-up",
       modeFlight(IKxMapEngine::eRenderingMode_3D, 60, IKxMapEngine::eRenderingMode_2DNorthUp)},
      {"3-D at heading 60 to 3-D north-up",
       modeFlight(IKxMapEngine::eRenderingMode_3D, 60, IKxMapEngine::eRenderingMode_3DNorthUp)},
      {"north-up and a look-at turning a 2-D map fingers rotated back",
       {[](KxMapCameraManager& m) {
          m.SetRenderingMode(IKxMapEngine::eRenderingMode_2D);
          SettleCamera(m);
          // Two fingers turn the map by 60 degrees.
          m.SetMultiTouchMode(IKxMapEngine::eMultiTouchMode_Rotate);
          m.HandleMultiTouchEvent(Begin, 0, {440, 960}, {640, 960});
          m.HandleMultiTouchEvent(Move, 16, {490, 873}, {590, 1047});
          m.HandleMultiTouchEvent(End, 32, {490, 873}, {590, 1047});
        },
        [](KxMapCameraManager& m) {
          m.SetRenderingMode(IKxMapEngine::eRenderingMode_2DNorthUp);
          m.SetLookAtPoint(kVienna, 0);
        }}},
  };
  for (const Case& c : cases) {
    for (bool flick : {false, true}) {
      const std::string name = std::string(c.name) + (flick ? ", a flick" : ", a tap");
      auto m = MakeCameraManager(MakeViewConf(), 10.0f);
      c.flight.first(*m);
      SettleCamera(*m);
      c.flight.second(*m);
      for (int i = 0; i < 63; ++i) m->Update(Frame, nullptr);  // one second in
      const Shown caught = OnScreen(*m);
      ASSERT_GT(Turn(caught.heading, 0) + std::fabs(caught.declination - m->GetTargetDeclination()), 10) << name;
      // Ten frames of 16 ms under the finger.
      unsigned long long ms = 9000;
      float x = 340;
      m->HandleTouchEvent(Begin, ms, {x, 960}, 0);
      for (int i = 0; i < 10; ++i) {
        m->Update(Frame, nullptr);
        ms += 16;
        if (flick) m->HandleTouchEvent(Move, ms, {x += 20, 960}, 0);
      }
      // The ground that 20 pixels of the last move covered.
      const std::optional<DM5Position> a = m->GetTouchGlobal({340, 960}), b = m->GetTouchGlobal({360, 960});
      ASSERT_TRUE(a && b) << name;
      const double move = Kx::math::magnitude(Kx::math::globalShortDelta(a->Raw(), b->Raw()));
      m->HandleTouchEvent(End, ms, {x, 960}, 0);
      const Steps run = FramesUntilSettled(*m);
      EXPECT_LE(run.declinationStep, 2) << name;
      EXPECT_LE(run.headingStep, 2) << name;
      // The flick's last move and the glide's first step show at once, as
      // much again.
      if (flick) EXPECT_GT(run.firstMove, 1.6 * move) << name;

      // Without the touch the flight ends at the same heading and tilt.
      auto still = MakeCameraManager(MakeViewConf(), 10.0f);
      c.flight.first(*still);
      SettleCamera(*still);
      c.flight.second(*still);
      SettleCamera(*still, Frame, 1000);
      const Shown oracle = OnScreen(*still);
      EXPECT_LT(Turn(oracle.heading, run.settled.heading), 0.05) << name << ": " << run.settled.heading;
      EXPECT_NEAR(run.settled.declination, oracle.declination, 0.05) << name;
      // A tap holds the place where it caught the flight.
      if (!flick) EXPECT_LT(Metres(caught.lookAt, run.settled.lookAt), 1.0) << name;
    }
  }
}

}  // namespace
