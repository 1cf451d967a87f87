/*
 * Drives named pulses from live settings. PulseValue creates a pulse on demand and returns its
 * present state; Update moves the phase of the pulses made so far and derives value and colour
 * from the same sine, so the two swing together. A name that was never queried costs nothing.
 */
#include "RenderEngine/Overlays/KxMapPulseAnimation.h"

#include <cmath>

#include "RenderEngine/Overlays/KxMapAnimationKeys.h"

namespace {

const double kTwoPi = 6.28318530717958;
const char* const kNumbers[] = {".pulse_duration", ".pulse_lower_bound", ".pulse_upper_bound"};
const char* const kColors[] = {".color1", ".pulse_glow_color"};

// The first key of the record that neither document holds, or null.
const char* Unreadable(const KxMapAnimationKeys& keys) {
  // Numbers are checked before colours, so the key that gets logged is the first one missing in
  // this order.
  for (const char* suffix : kNumbers)
    if (!keys.Has<double>(suffix)) return suffix;
  for (const char* suffix : kColors)
    if (!keys.Has<std::string>(suffix)) return suffix;
  return nullptr;
}

}  // namespace

KxMapPulseAnimation::Pulse::Pulse(const KxMapAnimationKeys& keys) {
  if (const char* missing = Unreadable(keys)) {
    // Still: a duration of 0 holds the value at 1; colours the view holds are
    // kept all the same.
    keys.LogStill(missing);
    // Fixed handles stand in for all three numbers even if just one key is missing, so a partly
    // configured pulse does not move.
    m_pulseDuration = KxMapAnimationKeys::Fixed(0.0);
    m_lowerBound = m_upperBound = KxMapAnimationKeys::Fixed(1.0);
    m_color = keys.LiveOr<std::string>(".color1", "#00000000");
    m_glowColor = keys.LiveOr<std::string>(".pulse_glow_color", "#00000000");
  } else {
    m_pulseDuration = keys.Live<double>(".pulse_duration");
    m_lowerBound = keys.Live<double>(".pulse_lower_bound");
    m_upperBound = keys.Live<double>(".pulse_upper_bound");
    m_color = keys.Live<std::string>(".color1");
    m_glowColor = keys.Live<std::string>(".pulse_glow_color");
  }
  m_value = m_pulseDuration.Get() > 0 ? m_lowerBound.Get() : 1.0;
  m_colorNow = KxMapColor(m_color.Get());
}

void KxMapPulseAnimation::Pulse::Update(float dt) {
  const double duration = m_pulseDuration.Get();
  // Written as a negation so that a NaN duration stops here as well.
  if (!(duration > 0)) return;
  m_phase += (dt / duration) * kTwoPi;
  // Keeps the phase small, since a growing one would lose precision in the sine.
  if (m_phase > kTwoPi) m_phase -= kTwoPi;
  // Maps the sine from -1..1 to 0..1. With bounds 1 and 3, a quarter of the duration gives s = 1
  // and the value 3, half of it s = 0.5 and 2.
  const double s = (std::sin(m_phase) + 1) * 0.5;
  const double lower = m_lowerBound.Get();
  m_value = lower + (m_upperBound.Get() - lower) * s;
  // Parsed every time: the colours are live settings.
  m_colorNow = KxMapColor::BlendColors(KxMapColor(m_color.Get()), 1 - s, KxMapColor(m_glowColor.Get()));
}

void KxMapPulseAnimation::Update(float dt) {
  for (auto& entry : m_pulses) entry.second.Update(dt);
}

std::pair<double, KxMapColor> KxMapPulseAnimation::PulseValue(const std::string& name) const {
  auto it = m_pulses.find(name);
  // Looked up first, so that the settings are read for new names only.
  if (it == m_pulses.end()) it = m_pulses.emplace(name, Pulse(KxMapAnimationKeys(m_conf, name))).first;
  return {it->second.Value(), it->second.Color()};
}
