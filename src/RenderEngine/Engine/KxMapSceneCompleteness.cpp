#include "RenderEngine/Engine/KxMapSceneCompleteness.h"

#include <cmath>

bool KxMapSceneCompleteness::Moved(const std::vector<double>& pose) const {
  const std::vector<double>& last = m_last.pose;
  if (pose.size() != last.size()) return true;
  for (size_t i = 0; i < pose.size(); ++i) {
    // Not a number counts as a move: nothing compares equal to it.
    if (!(std::fabs(pose[i] - last[i]) <= 1.0)) return true;
  }
  return false;
}

void KxMapSceneCompleteness::Update(const Frame& frame, const std::function<uint64_t()>& testNow,
                                    const std::function<void()>& settleNow) {
  const bool changed = m_first || !frame.tilesSettled || !frame.workDone || frame.animating ||
                       Moved(frame.pose) || frame.placement != m_last.placement;
  m_first = false;
  m_last = frame;
  if (changed) {
    m_changedIn = frame.declutterFrame;
    m_testedNow = false;
    m_settledNow = false;
    m_complete = false;
    return;
  }
  // A test made in the changing frame may have come before the change.
  if (frame.testedIn <= m_changedIn) {
    if (!frame.fading && testNow && !m_testedNow) {
      m_testedNow = true;
      m_last.testedIn = testNow();
    } else if (frame.fading && settleNow && !m_settledNow) {
      m_settledNow = true;
      settleNow();
    }
  }
  m_complete = !frame.fading && m_last.testedIn > m_changedIn;
}
