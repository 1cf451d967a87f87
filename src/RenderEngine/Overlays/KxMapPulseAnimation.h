#pragma once
// Pulses of one view: per name, a value that follows a sine wave between two
// bounds and a colour that swings between a colour and a glow colour with
// it. The traffic renderers multiply their line width by the value and draw
// with the colour, under the traffic style's name. An entry is made on the
// first query of its name from the live keys name + ".pulse_duration",
// ".pulse_lower_bound", ".pulse_upper_bound", ".color1" and
// ".pulse_glow_color", and advanced by every Update after that; a duration
// of 0 or less holds the value at 1 and the colour at ".color1".
//
// Rendering thread only; no lock.
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "RenderEngine/Config/KxMapColor.h"
#include "RenderEngine/Config/KxMapConfHandle.h"

class KxMapAnimationKeys;
class KxMapConf;

class KxMapPulseAnimation {
 public:
  explicit KxMapPulseAnimation(const std::shared_ptr<KxMapConf>& conf) : m_conf(conf) {}

  // Advances every pulse by dt seconds.
  void Update(float dt);
  // The value and colour of the name.
  std::pair<double, KxMapColor> PulseValue(const std::string& name) const;

 private:
  class Pulse {
   public:
    explicit Pulse(const KxMapAnimationKeys& keys);
    void Update(float dt);
    double Value() const { return m_value; }
    const KxMapColor& Color() const { return m_colorNow; }

   private:
    KxMapConfHandle<double> m_pulseDuration;
    KxMapConfHandle<double> m_lowerBound;
    KxMapConfHandle<double> m_upperBound;
    KxMapConfHandle<std::string> m_color;
    KxMapConfHandle<std::string> m_glowColor;
    double m_phase = 0;  // radians, 0 to 2 pi
    double m_value;
    KxMapColor m_colorNow;
  };

  std::shared_ptr<KxMapConf> m_conf;
  // Queries of new names fill it.
  mutable std::map<std::string, Pulse> m_pulses;
};
