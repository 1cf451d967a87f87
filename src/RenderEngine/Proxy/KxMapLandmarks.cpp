#include "RenderEngine/Proxy/KxMapLandmarks.h"

#include <algorithm>

void KxMapLandmarks::UpdateTimer(float dt, uint64_t frame) {
  if (!m_animating || frame == m_lastFrame) return;
  m_lastFrame = frame;
  if (m_fadingIn) {
    m_animationParam += dt / m_fadeDuration;
  } else {
    m_animationParam -= dt / m_fadeDuration;
    if (m_animationParam <= 0.0f) m_animating = false;
  }
  m_animationParam = std::min(1.0f, std::max(0.0f, m_animationParam));
}

void KxMapLandmarks::SetAnimationStatus(bool animating, bool fadingIn) {
  m_animating = animating;
  m_fadingIn = fadingIn;
}
