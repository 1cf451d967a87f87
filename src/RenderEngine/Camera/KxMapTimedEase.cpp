#include "RenderEngine/Camera/KxMapTimedEase.h"

#include <algorithm>
#include <cmath>

void KxMapTimedEase::Aim(double target, double still, double duration) {
  if (!std::isfinite(target) || !std::isfinite(duration)) return;
  duration = std::max(duration, 0.0);
  if (!(std::fabs(target - m_target) <= still)) m_left = duration;
  m_left = std::min(m_left, duration);
  m_target = target;
}

void KxMapTimedEase::Shift(double by) {
  if (!std::isfinite(by)) return;
  m_value += by;
  m_target += by;
}

void KxMapTimedEase::Step(double dt) {
  if (!(dt >= 0.0) || !std::isfinite(dt)) return;
  if (dt == 0.0 && m_left > 0.0) return;
  if (dt >= m_left) {
    m_value = m_target;
    m_speed = 0.0;
    m_left = 0.0;
    return;
  }
  // The cubic Hermite curve from (value, speed) to (target, at rest) over
  // the time left, taken at s = dt / left of its way.
  const double s = dt / m_left;
  const double s2 = s * s, s3 = s2 * s;
  const double slope = m_speed * m_left;  // the speed in units of the curve's parameter
  const double value = (2 * s3 - 3 * s2 + 1) * m_value + (s3 - 2 * s2 + s) * slope + (3 * s2 - 2 * s3) * m_target;
  const double speed =
      ((6 * s2 - 6 * s) * m_value + (3 * s2 - 4 * s + 1) * slope + (6 * s - 6 * s2) * m_target) / m_left;
  m_value = value;
  m_speed = speed;
  m_left -= dt;
}
