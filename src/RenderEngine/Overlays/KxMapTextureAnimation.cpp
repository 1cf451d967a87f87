/*
 * Advances named texture offsets over time, creating each animation when its value is first asked
 * for.
 */
#include "RenderEngine/Overlays/KxMapTextureAnimation.h"

#include <cmath>

#include "RenderEngine/Overlays/KxMapAnimationKeys.h"

KxMapTextureAnimation::Animation::Animation(const KxMapAnimationKeys& keys) {
  if (keys.Has<double>(".offset_per_second")) {
    m_offsetPerSecond = keys.Live<double>(".offset_per_second");
  } else {
    // A missing speed becomes a fixed 0, so Update needs no special case.
    keys.LogStill(".offset_per_second");
    m_offsetPerSecond = KxMapAnimationKeys::Fixed(0.0);
  }
}

// An offset of 0.9 advanced by 0.3 reaches 1.2 and wraps to 0.2.
void KxMapTextureAnimation::Animation::Update(float dt) {
  m_offset += dt * m_offsetPerSecond.Get();
  // Only offsets beyond 1 wrap: exactly 1 and negative offsets stay.
  if (m_offset > 1) m_offset -= std::floor(m_offset);
}

void KxMapTextureAnimation::Update(float dt) {
  for (auto& entry : m_animations) entry.second.Update(dt);
}

// Inserts unknown names although const, so it must not run alongside Update.
float KxMapTextureAnimation::AnimationValue(const std::string& name) const {
  auto it = m_animations.find(name);
  if (it == m_animations.end()) it = m_animations.emplace(name, Animation(KxMapAnimationKeys(m_conf, name))).first;
  return static_cast<float>(it->second.Offset());
}
