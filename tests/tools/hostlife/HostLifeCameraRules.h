#pragma once
// The rules of the camera and the vehicle a user sees, after every frame:
//   ground       in every view, the eye (read from the matrix of the camera
//                the frame drew with) above the ground under it, the ground
//                drawn there or, where the frame drew none, the ground a
//                frame showing it would draw; flat, the plane of the map.
//                New heights under a camera that stands still give it the
//                terrain's own ease (a second) to clear them, nothing else
//   tilt-bounds  in every view, the tilt the frame drew with within the
//                view's bounds, whatever the vehicle's speed adds
//   gesture-tilt in every frame of fingers tilting the main view (a pair
//                whose multi-touch mode tilts, one finger orbiting), the
//                tilt drawn, less the speed's part, moved by what the
//                fingers asked, within the view's bounds
//   vehicle      in every view, the vehicle where, and headed as, the
//                host's last fix put it, as the view reports and draws it
//   follow-lift  after every lift while following, the camera back on the
//                vehicle (and on its heading, heading up) within the
//                transition time and 2 s
//   last-call    the host's last look or zoom decides: once the fingers
//                held while it was made have lifted, the camera stands
//                where it asked within its transition time and 2 s, unless
//                fingers that came down after it moved the map
//   taken-back   after a gesture the system took back, the camera rests
//                where the fingers left it: no glide
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "HostLifeModel.h"
#include "HostLifeView.h"
#include "foundation/Math/Point.h"

namespace Kx {
namespace Tools {
class SceneHost;
}

namespace Test {

class HostLifeCameraRules {
 public:
  using FailFunction = std::function<void(const std::string& rule, const std::string& text)>;

  HostLifeCameraRules(Tools::SceneHost& host, HostLifeModel& model, FailFunction fail);
  void AfterFrame(const std::vector<HostLifeView>& views, float dt);
  // The host's clock by which the judgements waiting for the camera to
  // settle (follow-lift, last-call, taken-back) are made; the clock now
  // when none waits.
  double JudgedBy() const;

 private:
  void CheckGround(const HostLifeView& view, float dt);
  void CheckTilt(const HostLifeView& view);
  void CheckGestureTilt();
  void CheckVehicle(const HostLifeView& view);
  void CheckFollow();
  void CheckLastCall();
  void CheckTakenBack();

  Tools::SceneHost& m_host;
  HostLifeModel& m_model;
  FailFunction m_fail;
  // By view: where the eye and the look-at point stood in the last frame,
  // the ground under each then, and the seconds left for the camera to
  // clear new heights.
  struct GroundWatch {
    std::optional<Kx::math::Point3<double>> eye, lookAt;
    std::optional<double> eyeGround, lookAtGround;
    float grace = 0.0f;
  };
  std::map<std::string, GroundWatch> m_ground;
  // The main view's tilt drawn in the last frame, less the speed's part.
  std::optional<double> m_ownTilt;
  // The host clock of the last call judged by last-call.
  std::optional<double> m_callJudged;
  // The gesture taken back being watched: where the look-at point stood.
  std::optional<double> m_takenBackWatched;
  std::optional<Kx::math::Point3<double>> m_restingAt;
};

}  // namespace Test
}  // namespace Kx
