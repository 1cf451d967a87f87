#pragma once
// Whether a view's picture is final for a still camera, judged frame by
// frame from what the view reports at the end of each update: its tiles
// have what they wait for, no work that changes the picture is queued, the
// camera and vehicle stand still, the declutter has tested each of its
// candidates and re-tested each shown object since anything in it last
// changed, and nothing fades. Any frame that breaks one of these starts the
// wait for those tests again. The first frame after a change that is final
// but for those tests, and the first while fades still run, has the
// declutter make them at once: when they change nothing, the picture is
// final then, however many objects it shows; when they do, the view reaches
// its placement in a frame rather than as the test budgets come round to
// each object.
#include <cstdint>
#include <functional>
#include <vector>

class KxMapSceneCompleteness {
 public:
  // What one frame of the view reports.
  struct Frame {
    // The tile set is settled and its tiles have every kind of data they
    // wait for, their labels follow the view.
    bool tilesSettled = false;
    // No label rebuild, render package, texture or scale label waits.
    bool workDone = false;
    // An animation that moves the picture runs (a camera flight, a fade of
    // the traffic layer).
    bool animating = false;
    // Where the camera and the vehicle stand, each value in units of the
    // change that still counts as standing still.
    std::vector<double> pose;
    // The declutter: its signature and fading, the frame it is in, and the
    // oldest frame of its own count in which it last tested a candidate or
    // re-tested a shown object.
    uint64_t placement = 0;
    bool fading = false;
    uint64_t declutterFrame = 0;
    uint64_t testedIn = 0;
  };

  // `testNow`, asked at most once after each change and only when nothing
  // fades, makes the declutter's tests and answers the frame's testedIn
  // after them (0 when they changed the placement). `settleNow`, asked at
  // most once after each change while fades run, makes them.
  void Update(const Frame& frame, const std::function<uint64_t()>& testNow = nullptr,
              const std::function<void()>& settleNow = nullptr);
  bool IsComplete() const { return m_complete; }
  // The frame of the last Update, for a host that judges the same frame by
  // a rule of its own.
  const Frame& LastFrame() const { return m_last; }

 private:
  bool Moved(const std::vector<double>& pose) const;

  Frame m_last;
  // The declutter's frame at the last change.
  uint64_t m_changedIn = 0;
  // testNow, and settleNow, were asked since the last change.
  bool m_testedNow = false;
  bool m_settledNow = false;
  bool m_first = true;
  bool m_complete = false;
};
