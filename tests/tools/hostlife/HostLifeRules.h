#pragma once
// The rules a user sees, checked after every host frame of the driver, each
// failure named by its rule:
//   view-state       each view's state finite and within its bounds
//   ground           with terrain, no camera more than 3 m under the ground
//                    (new heights under a camera that stands still give it
//                    the view's ease, a second, to reach them)
//   one-copy         no name placed more often than the view allows for
//                    longer than 0.1 s
//   taps             a tap at each pin and group icon drawn finds it, and
//                    no tap finds one not drawn, or one the host removed
//                    or cleared, from the frame its call runs in (TapWatch)
//   group-overlaps   a group icon drawn holds only members that overlap one
//                    another on screen (2 s allowed to break up)
//   follow-lift      after every lift while following, the camera back on
//                    the vehicle (and on its heading, heading up) within
//                    the transition time and 2 s
//   frame-cpu        no host frame over kFrameCpuSeconds of the host
//                    thread's CPU
//   objects-bounded  the host's pins listed by the placement at most twice
//                    those alive, and 4
//   gl-bounded       GL objects at most 4 times, and 512, those of the
//                    first complete picture (in each context)
//   memory-bounded   the heap at most twice, and 128 MiB, that of the first
//                    complete picture
// HostLifeRunner adds the rules checked at the end.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "HostLifeModel.h"
#include "foundation/Math/Point.h"
#include "support/GlObjectCount.h"
#include "support/TapWatch.h"

class KxMapCanvas;

namespace Kx {
namespace Tools {
class SceneHost;
}

namespace Test {

class HostLifeRules {
 public:
  struct Failure {
    std::string rule;
    uint64_t frame = 0;
    std::string text;  // the first failure of the rule
    unsigned count = 1;
  };
  // The host thread's CPU a frame may take, seconds, in a plain build (the
  // sanitizer builds stretch it as they stretch time limits).
  static constexpr double kFrameCpuSeconds = 1.0;

  HostLifeRules(Tools::SceneHost& host, HostLifeModel& model);

  // After each host frame of dt seconds, which took `cpu` seconds of the
  // host thread's CPU.
  void AfterFrame(float dt, double cpu);
  // A context made anew: GL objects are counted afresh in it.
  void NewContext() { m_glFirst.reset(); }
  // Records a failure of the rule in the current frame; only the first of
  // each rule keeps its text.
  void Fail(const std::string& rule, const std::string& text);
  const std::vector<Failure>& Failures() const { return m_failures; }
  // The most CPU a host frame took, seconds.
  double LongestFrameCpu() const { return m_longestFrameCpu; }
  // "rule frame N: text (and K more)", one a line.
  std::string Text() const;

 private:
  void CheckViewState(const std::string& name, const void* view, const KxMapCanvas& canvas);
  void CheckGround(const std::string& name, const KxMapCanvas& canvas, float dt);
  void CheckCopies(const std::string& name, const KxMapCanvas& canvas, float dt);
  void CheckTaps(const KxMapCanvas& canvas);
  void CheckGroups(const KxMapCanvas& canvas, float dt);
  void CheckFollow();
  void CheckBounds(const KxMapCanvas& canvas);

  Tools::SceneHost& m_host;
  HostLifeModel& m_model;
  std::vector<Failure> m_failures;
  double m_cpuBound;
  double m_longestFrameCpu = 0.0;
  // Seconds a view has placed a name twice in a row, by view.
  std::map<std::string, float> m_copiesFor;
  float m_groupsApartFor = 0.0f;
  // By view: where the camera stood in the last frame, the ground there,
  // and the seconds left for the camera to reach new heights under it.
  struct GroundWatch {
    std::optional<Kx::math::Point3<double>> origin;
    std::optional<double> ground;
    float grace = 0.0f;
  };
  std::map<std::string, GroundWatch> m_ground;
  TapWatch m_taps;
  std::optional<GlObjectCount> m_glFirst;
  std::optional<size_t> m_heapFirst;
};

}  // namespace Test
}  // namespace Kx
