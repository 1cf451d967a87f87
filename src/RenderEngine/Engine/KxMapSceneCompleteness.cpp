#include "RenderEngine/Engine/KxMapSceneCompleteness.h"

#include <cmath>

namespace {

// The first pass counted after a change may have begun before it; the
// second went over every candidate since.
constexpr uint64_t kPassesAfterChange = 2;

}  // namespace

bool KxMapSceneCompleteness::Moved(const std::vector<double>& pose) const {
  if (pose.size() != m_pose.size()) return true;
  for (size_t i = 0; i < pose.size(); ++i) {
    // Not a number counts as a move: nothing compares equal to it.
    if (!(std::fabs(pose[i] - m_pose[i]) <= 1.0)) return true;
  }
  return false;
}

void KxMapSceneCompleteness::Update(const Frame& frame) {
  const bool changed = m_first || !frame.tilesSettled || !frame.workDone || frame.animating ||
                       Moved(frame.pose) || frame.placement != m_placement;
  m_first = false;
  m_pose = frame.pose;
  m_placement = frame.placement;
  if (changed) {
    m_passes = frame.passes;
    m_retests = frame.retests;
    m_complete = false;
    return;
  }
  // Every shown object was re-tested once the re-tests since the change
  // reach their count: the list cycles, front to back.
  m_complete = !frame.fading && frame.passes >= m_passes + kPassesAfterChange &&
               frame.retests - m_retests >= frame.shown;
}
