#include "RenderEngine/Engine/KxMapSceneCompleteness.h"

#include <cmath>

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
    m_changedIn = frame.declutterFrame;
    m_complete = false;
    return;
  }
  // A test made in the changing frame may have come before the change.
  m_complete = !frame.fading && frame.testedIn > m_changedIn;
}
