// Seeded random runs of touches, as a host hands on Android's (one finger,
// a second joining and one of them lifting, timed or not, stamps as made or
// shared by a batch), mixed with the host's camera calls and mode switches,
// between frames of 1/60 s. In every frame in which no finger moved, what
// the fingers hold stays exactly as they hold it, whatever the host called
// meanwhile: the finger left after a pair moves nothing by its first move,
// and no transition steers what a finger holds. Every run ends with the
// camera at rest within a bounded time.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/Overlays/KxMapPath.h"
#include "RenderEngine/Overlays/KxMapVehicle.h"
#include "foundation/Math/GlobalGrid.h"
#include "foundation/Math/Wrap.h"
#include "support/CameraManagerFixture.h"

namespace {

using Kx::math::DM5Position;
using Kx::math::LatLonHeight;
using Point2f = Kx::math::Point2<float>;
using Point3d = Kx::math::Point3<double>;
using Mode = IKxMapEngine::eInteractionMode;

constexpr float kFrame = 1.0f / 60;
constexpr unsigned kWidth = 480, kHeight = 640;

// The picture's parts fingers may hold, as bits.
enum Part : unsigned { kPlace = 1, kZoom = 2, kHeading = 4, kDeclination = 8 };

struct Picture {
  double x, y;
  float zoom, heading, declination;
};

Picture Shown(const KxMapCameraManager& m) {
  const KxMapCamera& c = m.GetMasterCamera();
  return {c.GetOrigin().X(), c.GetOrigin().Y(), c.GetZoom(), c.GetHeading(), c.GetDeclination()};
}

bool Finite(const Picture& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.zoom) && std::isfinite(p.heading) &&
         std::isfinite(p.declination);
}

// The parts of `before` held that `after` no longer has as they were; empty
// when none.
std::string Changed(const Picture& before, const Picture& after, unsigned held) {
  std::ostringstream out;
  if ((held & kPlace) && std::hypot(after.x - before.x, after.y - before.y) > 1e-6)
    out << " place moved by " << std::hypot(after.x - before.x, after.y - before.y) << " units;";
  if ((held & kZoom) && std::fabs(after.zoom - before.zoom) > 1e-5f)
    out << " zoom " << before.zoom << " -> " << after.zoom << ";";
  if ((held & kHeading) && std::fabs(Kx::math::wrapDeg(after.heading - before.heading)) > 1e-3)
    out << " heading " << before.heading << " -> " << after.heading << ";";
  if ((held & kDeclination) && std::fabs(after.declination - before.declination) > 1e-3f)
    out << " declination " << before.declination << " -> " << after.declination << ";";
  return out.str();
}

class TouchRun {
 public:
  explicit TouchRun(unsigned seed)
      : m_rng(seed),
        m_manager(Kx::Test::MakeCameraManager(Kx::Test::MakeViewConf(), 10.0f, kWidth, kHeight, 160.0f)),
        m_home(m_manager->GetLookAtPoint()),
        m_vehicle(Kx::Test::MakeVehicle(DM5Position(Point3d(m_home[0] + 800, m_home[1] - 500, 0)), 30, std::nullopt,
                                        0)) {}

  // Steps of the run, each checked; the first broken rule, or empty.
  std::string Run(int steps) {
    for (int step = 0; step < steps && m_broken.empty(); ++step) Step(step);
    if (!m_broken.empty()) return m_broken;
    // Every finger lifts, any continuous zoom ends: the camera comes to rest.
    if (m_pair) PairEvent(IKxMapEngine::eTouchEvent_End);
    if (m_finger) Finger(IKxMapEngine::eTouchEvent_End, m_at);
    m_manager->EndSmoothZoom();
    const int frames = Kx::Test::SettleCamera(*m_manager, kFrame, 3000, m_vehicle);
    if (frames >= 3000) return "the camera still moves 50 s after the last lift";
    if (!Finite(Shown(*m_manager))) return "the camera is not finite";
    return "";
  }

 private:
  int Uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_rng); }
  float Real(float low, float high) { return std::uniform_real_distribution<float>(low, high)(m_rng); }
  bool Chance(double p) { return std::bernoulli_distribution(p)(m_rng); }

  Point2f Somewhere() { return Point2f(Real(40, kWidth - 40), Real(40, kHeight - 40)); }
  Point2f Near(const Point2f& p) {
    return Point2f(std::clamp(p[0] + Real(-40, 40), 5.0f, kWidth - 5.0f),
                   std::clamp(p[1] + Real(-40, 40), 5.0f, kHeight - 5.0f));
  }

  // What the fingers down hold, as the camera's documents say.
  unsigned Held() const {
    if (!m_finger && !m_pair) return 0;
    unsigned parts = 0;
    const Mode mode = m_manager->GetInteractionMode();
    const bool pairs = mode == IKxMapEngine::eInteractionMode_PanAndZoom ||
                       mode == IKxMapEngine::eInteractionMode_RotateAroundPt ||
                       mode == IKxMapEngine::eInteractionMode_FreeLook;
    // A pair that came down in a mode that takes none holds nothing.
    if (m_pair && m_pairTaken && pairs) {
      const int bits = m_manager->GetMultiTouchMode();
      if (bits & IKxMapEngine::eMultiTouchMode_Zoom) parts |= kZoom;
      if (bits & IKxMapEngine::eMultiTouchMode_Pan) parts |= kPlace;
      if (bits & IKxMapEngine::eMultiTouchMode_Rotate) parts |= kHeading;
      if (bits & IKxMapEngine::eMultiTouchMode_Tilt) parts |= kDeclination;
    }
    if (m_finger) {
      if (mode == IKxMapEngine::eInteractionMode_PanAndZoom)
        parts |= kPlace | kZoom;
      else if (mode == IKxMapEngine::eInteractionMode_FollowVehicle ||
               mode == IKxMapEngine::eInteractionMode_RotateAroundPt)
        parts |= kHeading | kDeclination;
    }
    return parts;
  }

  unsigned long long Stamp() {
    // As made, a few milliseconds into the frame; or the batch's (the
    // frame's) stamp.
    if (m_sharedStamps) return m_clock;
    return m_clock + static_cast<unsigned long long>(++m_inFrame);
  }

  void Finger(IKxMapEngine::eTouchEvent event, const Point2f& at) {
    if (m_timed)
      m_manager->HandleTouchEvent(event, Stamp(), at, m_zoomValue);
    else
      m_manager->HandleTouchEvent(event, at, m_zoomValue);
    m_at = at;
  }

  void PairEvent(IKxMapEngine::eTouchEvent event) { m_manager->HandleMultiTouchEvent(event, Stamp(), m_p1, m_p2); }

  // One touch event as Android's sequences allow.
  void Touch() {
    if (!m_finger && !m_pair) {
      m_timed = Chance(0.7);
      m_sharedStamps = m_timed && Chance(0.4);
      m_finger = true;
      m_anchored = true;
      Finger(IKxMapEngine::eTouchEvent_Begin, Somewhere());
      return;
    }
    if (m_finger && !m_pair) {
      const int choice = Uniform(0, 9);
      if (choice < 6) {
        // A finger that has not moved since a pair lifted measures from here.
        if (m_anchored) m_moved = true;
        m_anchored = true;
        if (Chance(0.1)) m_zoomValue += Real(-20, 20);
        Finger(IKxMapEngine::eTouchEvent_Move, Near(m_at));
      } else if (choice < 8) {
        m_finger = false;
        m_released = true;
        Finger(IKxMapEngine::eTouchEvent_End, m_at);
      } else {
        m_pair = true;
        m_pairTaken = m_manager->GetInteractionMode() != IKxMapEngine::eInteractionMode_FollowVehicle &&
                      m_manager->GetInteractionMode() != IKxMapEngine::eInteractionMode_None;
        m_anchored = false;
        m_p1 = m_at;
        do m_p2 = Somewhere();
        while (std::hypot(m_p2[0] - m_p1[0], m_p2[1] - m_p1[1]) < 60);
        PairEvent(IKxMapEngine::eTouchEvent_Begin);
      }
      return;
    }
    // A pair is down.
    if (Chance(0.8)) {
      m_moved = true;
      m_p1 = Near(m_p1);
      do m_p2 = Near(m_p2);
      while (std::hypot(m_p2[0] - m_p1[0], m_p2[1] - m_p1[1]) < 30);
      PairEvent(IKxMapEngine::eTouchEvent_Move);
      return;
    }
    // One of the two lifts; the other is left, or lifts right after.
    m_pair = false;
    m_released = true;
    PairEvent(IKxMapEngine::eTouchEvent_End);
    m_at = Chance(0.5) ? m_p1 : m_p2;
    if (!m_finger || Chance(0.2)) {
      if (m_finger) Finger(IKxMapEngine::eTouchEvent_End, m_at);
      m_finger = false;
    }
  }

  Point3d Place() {
    const Point3d here = m_manager->GetLookAtPoint();
    return Point3d(here[0] + Real(-3000, 3000), here[1] + Real(-3000, 3000), 0.0);
  }

  // One host call.
  void Call() {
    KxMapCameraManager& m = *m_manager;
    switch (Uniform(0, 15)) {
      case 0:
        m.SetZoom(Real(4, 14));
        break;
      case 1:
        m.SetZoom(Real(4, 14), Uniform(0, kWidth - 1), Uniform(0, kHeight - 1));
        break;
      case 2:
        m.SetLookAtPoint(Place(), Real(-180, 180));
        break;
      case 3:
        m.SetLookAtPoint(Place());
        break;
      case 4: {
        const Point3d a = Place(), b = Place();
        m.SetLookAtDiagonal(a, b, 0, 0, m.GetScreenWidth(), m.GetScreenHeight());
        break;
      }
      case 5: {
        KxMapPath path;
        path.Add(Place());
        path.Add(Place());
        path.Add(Place());
        m.PanAlongPath(path);
        break;
      }
      case 6:
        m.SetRenderingMode(static_cast<IKxMapEngine::eRenderingMode>(Uniform(0, 5)));
        break;
      case 7:
        m_modes = true;
        m.SetInteractionMode(static_cast<Mode>(Uniform(0, 4)));
        break;
      case 8:
        m_modes = true;
        m.SetMultiTouchMode(static_cast<IKxMapEngine::eMultiTouchMode>(Uniform(0, 15)));
        break;
      case 9:
        m.SetOrientation(static_cast<IKxMapEngine::eOrientation>(Uniform(0, 3)));
        break;
      case 10:
        if (Chance(0.5))
          m.BeginSmoothZoomIn();
        else
          m.BeginSmoothZoomOut();
        break;
      case 11:
        m.EndSmoothZoom();
        break;
      case 12:
        m.SetElevation(Real(0, 50));
        break;
      case 13:
        m.SetPosition(DM5Position(Place()));
        break;
      case 14:
        m.NotifyVerticalOffsetChange(Real(0, 0.4f));
        break;
      default:
        if (Chance(0.5))
          m.SetScreenSize(kWidth, kHeight, 160.0f);
        else
          m.SetScreenSize(kHeight, kWidth, 160.0f);
        break;
    }
  }

  void Step(int step) {
    const int events = Uniform(0, 3);
    for (int i = 0; i < events; ++i) {
      if (Chance(0.7))
        Touch();
      else
        Call();
    }
    m_manager->Update(kFrame, m_vehicle);
    m_clock += 16;
    m_inFrame = 0;
    const Picture now = Shown(*m_manager);
    const unsigned held = Held();
    if (!Finite(now)) {
      m_broken = "step " + std::to_string(step) + ": the camera is not finite";
      return;
    }
    // Parts held since the last frame and still, by fingers that did not
    // move and no mode switch between.
    if (!m_moved && !m_released && !m_modes) {
      const std::string changed = Changed(m_last, now, held & m_lastHeld);
      if (!changed.empty()) m_broken = "step " + std::to_string(step) + ", held by fingers that did not move:" + changed;
    }
    m_last = now;
    m_lastHeld = held;
    m_moved = m_released = m_modes = false;
  }

  std::mt19937 m_rng;
  std::unique_ptr<KxMapCameraManager> m_manager;
  Point3d m_home;
  std::shared_ptr<KxMapVehicle> m_vehicle;
  // The fingers as the host has handed them on.
  bool m_finger = false, m_anchored = false, m_pair = false, m_pairTaken = false;
  bool m_timed = true, m_sharedStamps = false;
  Point2f m_at{0, 0}, m_p1{0, 0}, m_p2{0, 0};
  float m_zoomValue = 0;
  unsigned long long m_clock = 100000;
  int m_inFrame = 0;
  // Since the last frame: a finger moved, one lifted, a mode was switched.
  bool m_moved = false, m_released = false, m_modes = false;
  Picture m_last{};
  unsigned m_lastHeld = 0;
  std::string m_broken;
};

TEST(KxMapCameraManagerTouchRunTest, WhatFingersHoldStaysTheirsWhateverTheHostCalls) {
  for (unsigned seed = 1; seed <= 300; ++seed) {
    const std::string broken = TouchRun(seed).Run(400);
    ASSERT_TRUE(broken.empty()) << "seed " << seed << ": " << broken;
  }
}

}  // namespace
