#pragma once
// The rules a user sees, checked after every host frame of the driver, each
// failure named by its rule. Of every view:
//   view-state       its state finite and within its bounds
//   one-copy         no name placed more often than the view allows for
//                    longer than 0.1 s
// the camera and the vehicle (HostLifeCameraRules): ground, vehicle,
// follow-lift, last-call, taken-back; the host's pins (HostLifePinRules):
// taps, group-overlaps, drawn; and of the host's frames and the process:
//   frame-cpu        no host frame over kFrameSeconds of the host thread's
//                    CPU
//   frame-wall       no host frame over kFrameSeconds of wall time, less
//                    the time the system kept the thread from a core; the
//                    failure names what the frame waited for
//                    (HostLifeFrameWatch). Judged only when asked: on a
//                    busy machine the host's waits for workers that wait
//                    for a core are the machine's, not the engine's, so
//                    the stalls are measured on a quiet one
//                    (bench_HostFrameBench)
//   objects-bounded  the host's pins listed by the placement at most twice
//                    those alive, and 4
//   gl-bounded       GL objects at most 4 times, and 512, those of the
//                    first complete picture (in each context)
//   memory-bounded   the heap (every arena) and the resident set at most
//                    twice, and 128 MiB, those of the first complete picture
//   log-lines        every line the engine logs one line, and no GL call
//                    failed (HostLifeLogWatch)
// HostLifeRunner adds the rules checked at the end. Every rule by name:
// HostLifeRuleList.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "HostLifeCameraRules.h"
#include "HostLifeFrameWatch.h"
#include "HostLifeLogWatch.h"
#include "HostLifeModel.h"
#include "HostLifePinRules.h"
#include "HostLifeView.h"
#include "support/GlObjectCount.h"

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
  // The host thread's CPU, and the wall time, a frame may take, seconds,
  // in a plain build (the sanitizer builds stretch it as they stretch time
  // limits).
  static constexpr double kFrameSeconds = 1.0;

  // `frameWall`: whether frame-wall is judged.
  HostLifeRules(Tools::SceneHost& host, HostLifeModel& model, bool frameWall = false);
  ~HostLifeRules();

  // After each host frame of dt seconds, as the watch timed it.
  void AfterFrame(float dt, const HostLifeFrameWatch::Times& times, const HostLifeFrameWatch& watch);
  // A context made anew: GL objects are counted afresh in it.
  void NewContext() { m_glFirst.reset(); }
  // Records a failure of the rule in the current frame; only the first of
  // each rule keeps its text.
  void Fail(const std::string& rule, const std::string& text);
  const std::vector<Failure>& Failures() const { return m_failures; }
  // The most CPU, and wall time, a host frame took, seconds.
  double LongestFrameCpu() const { return m_longestCpu; }
  double LongestFrameWall() const { return m_longestWall; }
  // Each frame's wall time less its wait for a core, seconds, and, where
  // frame-wall is judged, what the longest one's samples found
  // (HostLifeFrameWatch::Waits).
  const std::vector<double>& FrameWalls() const { return m_walls; }
  const std::string& LongestFrameWaits() const { return m_longestWaits; }
  // "rule frame N: text (and K more)", one a line.
  std::string Text() const;
  // The host's clock by which the rules waiting for the camera to settle
  // have judged (HostLifeCameraRules::JudgedBy).
  double JudgedBy() const { return m_camera.JudgedBy(); }
  // The driven engine's views now, the main view first.
  std::vector<HostLifeView> Views() const;

 private:
  void CheckFrame(const HostLifeFrameWatch::Times& times, const HostLifeFrameWatch& watch);
  void CheckViewState(const HostLifeView& view);
  void CheckCopies(const HostLifeView& view, float dt);
  void CheckBounds(const KxMapCanvas& canvas);

  Tools::SceneHost& m_host;
  HostLifeModel& m_model;
  std::vector<Failure> m_failures;
  double m_frameBound;
  const bool m_judgeFrameWall;
  std::vector<double> m_walls;
  std::string m_longestWaits;
  double m_longestCpu = 0.0;
  double m_longestWall = 0.0;
  // Seconds a view has placed a name twice in a row, by view.
  std::map<std::string, float> m_copiesFor;
  HostLifeCameraRules m_camera;
  HostLifePinRules m_pins;
  HostLifeLogWatch m_log;
  std::optional<GlObjectCount> m_glFirst;
  std::optional<size_t> m_heapFirst;
  std::optional<size_t> m_residentFirst;
};

}  // namespace Test
}  // namespace Kx
