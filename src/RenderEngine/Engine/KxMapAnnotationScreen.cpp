#include "RenderEngine/Engine/KxMapAnnotationScreen.h"

#include <algorithm>

KxMapAnnotationScreen::KxMapAnnotationScreen(const Kx::math::DM5Position& worldPos) : m_worldPos(worldPos) {}

void KxMapAnnotationScreen::Bloom(uint32_t index, uint32_t count, float radius) {
  m_bloomIndex = index;
  m_bloomCount = count;
  m_bloomRadius = radius;
  m_bloomFraction = 0.0f;
  m_state = eState_Blooming;
}

void KxMapAnnotationScreen::Shrivel() { m_state = eState_Shrivelling; }

void KxMapAnnotationScreen::Update(float dt) {
  if (m_state == eState_Idle) return;
  const float step = dt / m_bloomDuration;
  m_bloomFraction += m_state == eState_Blooming ? step : -step;
  // The state stays when the fraction reaches an end: a shrivelled group
  // stays invisible until the next bloom.
  m_bloomFraction = std::clamp(m_bloomFraction, 0.0f, 1.0f);
}
