/*
 * Converts speeds between units and ranks icons by how far traffic falls below free flow.
 * KxLowFlowHeap keeps them in a set ordered by delay: push trims from the front, where the least
 * delayed icon is, and pop takes from the back.
 */
#include "GenericProxy/Decoders/KxTrafficSpeedIcon.h"

#include <iterator>
#include <limits>

namespace {
const double kYardsPerMetre = 1.09361;
const double kYardsPerMile = 1760.0;
const double kSecondsPerHour = 3600.0;
}  // namespace

// 10 metres per second give 36 km/h, or 10 * 1.09361 * 3600 / 1760, about 22.37 mph.
double fromMetersPerSecond(double speed, eKxSpeedUnits units) {
  if (units == eKxSpeedUnits_KilometresPerHour) return speed * 60 * 60 / 1000;
  return speed * kYardsPerMetre * 60 * 60 / kYardsPerMile;
}

double toMetersPerSecond(double speed, eKxSpeedUnits units) {
  if (units == eKxSpeedUnits_KilometresPerHour) return speed * 1000 / kSecondsPerHour;
  return speed * kYardsPerMile / kSecondsPerHour / kYardsPerMetre;
}

KxTrafficSpeedIcon::KxTrafficSpeedIcon(const std::string& trafficId, const Kx::math::Point2<double>& position,
                                       double speed, double freeFlowSpeed, const std::string& level)
    : m_trafficId(trafficId), m_position(position), m_speed(speed), m_freeFlowSpeed(freeFlowSpeed), m_level(level) {}

double KxTrafficSpeedIcon::delay() const {
  // Avoids a division by zero. Otherwise 5 against a free flow of 20 gives 0.75, and 25 gives
  // -0.25.
  if (m_freeFlowSpeed == 0.0) return 0.0;
  return 1.0 - m_speed / m_freeFlowSpeed;
}

bool operator<(const KxTrafficSpeedIcon& a, const KxTrafficSpeedIcon& b) { return a.delay() < b.delay(); }

KxLowFlowHeap::KxLowFlowHeap(unsigned int bound) : m_bound(bound == 0 ? 1 : bound) {}

void KxLowFlowHeap::push(const KxTrafficSpeedIcon& icon) {
  m_set.insert(icon);
  // With a bound of 2 and delays 0.2 and 0.5 held, pushing 0.8 drops 0.2, while pushing 0.1 drops
  // 0.1 itself.
  if (m_set.size() > m_bound) m_set.erase(m_set.begin());
}

std::optional<KxTrafficSpeedIcon> KxLowFlowHeap::pop() {
  if (m_set.empty()) return std::nullopt;
  const auto last = std::prev(m_set.end());
  // Copied out first, because erase destroys the element.
  KxTrafficSpeedIcon icon = *last;
  m_set.erase(last);
  return icon;
}

double KxLowFlowHeap::smallestDelay() const {
  if (m_set.empty()) return std::numeric_limits<double>::lowest();
  return m_set.begin()->delay();
}
