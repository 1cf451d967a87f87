#pragma once
// Traffic speed icons: the current speed, as a whole number in miles or
// kilometres per hour, shown on a slow stretch of a fast road. The traffic
// decoder collects a tile's candidate flows in a KxLowFlowHeap, which keeps
// only the few with the greatest relative delay, and places an icon for each
// flow left in it.
#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "foundation/Math/Point.h"

// 1 is kilometres per hour; every other value miles per hour.
enum eKxSpeedUnits : int32_t {
  eKxSpeedUnits_MilesPerHour = 0,
  eKxSpeedUnits_KilometresPerHour = 1,
};

// Speeds in the units, from and to metres per second (1.09361 yards a
// metre, 1760 yards a mile).
double fromMetersPerSecond(double speed, eKxSpeedUnits units);
double toMetersPerSecond(double speed, eKxSpeedUnits units);

class KxTrafficSpeedIcon {
 public:
  // `position` is longitude (first) and latitude (second) in degrees; speeds
  // are in metres per second.
  KxTrafficSpeedIcon(const std::string& trafficId, const Kx::math::Point2<double>& position, double speed,
                     double freeFlowSpeed, const std::string& level);

  // 1 - speed / free-flow speed: 0 at free flow, 1 standing, negative when
  // faster than free flow; 0 when the free-flow speed is 0.
  double delay() const;

  const std::string& TrafficId() const { return m_trafficId; }
  const Kx::math::Point2<double>& Position() const { return m_position; }
  double Speed() const { return m_speed; }
  double FreeFlowSpeed() const { return m_freeFlowSpeed; }
  const std::string& Level() const { return m_level; }

 private:
  std::string m_trafficId;
  Kx::math::Point2<double> m_position;
  double m_speed;
  double m_freeFlowSpeed;
  std::string m_level;
};

// Ordered by delay alone: two icons of one delay count as equal.
bool operator<(const KxTrafficSpeedIcon& a, const KxTrafficSpeedIcon& b);

// The icons with the greatest delays, at most `bound` of them; it never holds
// more than bound + 1, however many are pushed.
class KxLowFlowHeap {
 public:
  // A bound of 0 acts as 1.
  explicit KxLowFlowHeap(unsigned int bound);

  // An icon whose delay is already held is not inserted; beyond the bound
  // the least delayed icon goes.
  void push(const KxTrafficSpeedIcon& icon);
  // The most delayed icon, removed; none when empty.
  std::optional<KxTrafficSpeedIcon> pop();
  // The least delay held; the lowest finite double when empty, so the first
  // candidate always passes a "greater than" test.
  double smallestDelay() const;

 private:
  std::set<KxTrafficSpeedIcon> m_set;
  unsigned int m_bound;
};
