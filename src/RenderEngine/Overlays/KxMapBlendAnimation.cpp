/*
 * Fades are made on demand: each query by name goes through Find, which builds a missing entry
 * from the configuration, and Update moves only the entries that exist by then. A query reads the
 * state the last Update left, so a name asked for the first time reports fraction 0.
 */
#include "RenderEngine/Overlays/KxMapBlendAnimation.h"

#include <algorithm>

#include "RenderEngine/Overlays/KxMapAnimationKeys.h"

const char* const KxMapBlendAnimation::kFullBackground = "view.route.highlight_mode.full_background";
const char* const KxMapBlendAnimation::kRouteOnly = "view.route.highlight_mode.route_only";

KxMapBlendAnimation::Animation::Animation(const KxMapAnimationKeys& keys) {
  const bool hasRate = keys.Has<double>(".blend_rate");
  if (hasRate && keys.Has<std::string>(".blend_color")) {
    m_blendRatePerSecond = keys.Live<double>(".blend_rate");
    m_blendColor = KxMapColor(keys.Live<std::string>(".blend_color").Get());
    return;
  }
  // Still: the fraction stays 0; a colour the view holds is kept all the same.
  keys.LogStill(hasRate ? ".blend_color" : ".blend_rate");
  m_blendRatePerSecond = KxMapAnimationKeys::Fixed(0.0);
  const std::string color = keys.LiveOr<std::string>(".blend_color", "").Get();
  if (!color.empty()) m_blendColor = KxMapColor(color);
}

void KxMapBlendAnimation::Animation::Update(float dt) {
  if (m_value < 0 || m_value > 1) return;
  // The clamp lands exactly on 0 or 1, which is what lets IsFading turn false: at rate 2, a dt of
  // 0.25 takes 0.9 to 1.0 rather than 1.4.
  m_value = std::min(1.0, std::max(0.0, m_value + dt * m_blendRatePerSecond.Get()));
}

bool KxMapBlendAnimation::Animation::IsFading() const {
  const double rate = m_blendRatePerSecond.Get();
  return (rate > 0 && m_value < 1) || (rate < 0 && m_value > 0);
}

void KxMapBlendAnimation::Update(float dt) {
  for (auto& entry : m_animations) entry.second.Update(dt);
}

const KxMapBlendAnimation::Animation& KxMapBlendAnimation::Find(const std::string& name) const {
  auto it = m_animations.find(name);
  // Map nodes keep their address when others are inserted, so the returned reference lasts until
  // Clear.
  if (it == m_animations.end()) it = m_animations.emplace(name, Animation(KxMapAnimationKeys(m_conf, name))).first;
  return it->second;
}

float KxMapBlendAnimation::AnimationValue(const std::string& name) const {
  return static_cast<float>(Find(name).Value());
}

KxMapColor KxMapBlendAnimation::FetchBlendColor(const std::string& name) const { return Find(name).BlendColor(); }

bool KxMapBlendAnimation::IsFading(const std::string& name) const { return Find(name).IsFading(); }
