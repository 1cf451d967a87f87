#pragma once
// The camera against the ground a terrain view draws: whether it stands on
// it, frame by frame.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "foundation/Math/Point.h"
#include "render/RenderScene.h"

class KxMapCanvas;

namespace Kx {
namespace Test {

// The height of a global point (of any copy of the world) over the ground
// the view's last frame drew under it (0 without terrain); empty on terrain
// where that frame drew no ground there (no terrain tile with its heights).
std::optional<double> OverGround(const KxMapCanvas& canvas, const Kx::math::Point3<double>& point);
// The same for the camera's look-at point.
std::optional<double> CameraOverGround(const KxMapCanvas& canvas);
// Watches the eye of the camera each frame drew with, as its camera matrix
// places it (KxMapCanvas::EyeOverGround): a frame counts as wrong when the
// eye stands on or under the ground under it.
class EyeWatch {
 public:
  // After a frame.
  void Look(const KxMapCanvas& canvas);
  int Judged() const { return m_judged; }
  // Every judged frame's eye above the ground, and at least `fewest` judged.
  ::testing::AssertionResult AboveTheGround(int fewest) const;

 private:
  int m_judged = 0;
  int m_under = 0;
  double m_lowest = 0.0;
  std::string m_first;
};

// Watches the camera, frame by frame, against the drawn ground: a frame
// counts as off the ground when the look-at point stands more than
// `tolerance` (global units of height) under it, or over it unless
// `mayComeDown` (a camera coming down onto ground below it by the host's
// clock).
class GroundWatch {
 public:
  explicit GroundWatch(double tolerance, bool mayComeDown = false)
      : m_tolerance(tolerance), m_mayComeDown(mayComeDown) {}
  // After a frame.
  void Look(const KxMapCanvas& canvas);
  // Frames judged (terrain drawn under the look-at point), and of those the
  // ones off the ground.
  int Judged() const { return m_judged; }
  // Every judged frame on the ground, and at least `fewest` judged.
  ::testing::AssertionResult OnTheGround(int fewest) const;

 private:
  double m_tolerance;
  bool m_mayComeDown;
  int m_judged = 0;
  int m_off = 0;
  double m_worst = 0.0;
  std::string m_first;
};

// What looks at the view after each frame.
using FrameLook = std::function<void(const KxMapCanvas&)>;

// One host frame of dt seconds, then frames of no time until the data the
// view asked for has arrived (as on a network that answers in time), each
// watched.
void FrameWithData(Tools::SceneHost& host, float dt, GroundWatch& watch);
void FrameWithData(Tools::SceneHost& host, float dt, const FrameLook& look);
// Frames of dt seconds, each watched, until the view reports its scene
// complete, within `limit` (stretched by TimeLimit); a failure says what it
// still waited for.
::testing::AssertionResult WatchUntilComplete(Tools::SceneHost& host, float dt, GroundWatch& watch,
                                              std::chrono::seconds limit = std::chrono::seconds(60));
::testing::AssertionResult WatchUntilComplete(Tools::SceneHost& host, float dt, const FrameLook& look,
                                              std::chrono::seconds limit = std::chrono::seconds(60));

}  // namespace Test
}  // namespace Kx
