#pragma once
// The vehicle of a view as the camera follows it: where it is, where it heads
// (and, when the host gave the next route point, where it is about to head)
// and how fast it goes.
#include <optional>

#include "foundation/Math/DM5Position.h"

class KxMapVehicle {
 public:
  KxMapVehicle() = default;

  // Global grid position with elevation in metres.
  const Kx::math::DM5Position& GetPositionDM5() const { return m_position; }
  // Degrees clockwise from north.
  double GetHeading() const { return m_heading; }
  // The heading towards the next route point; empty without one.
  std::optional<double> GetPredictiveHeading() const { return m_predictiveHeading; }
  // km/h.
  double GetSpeed() const { return m_speed; }

  void SetPosition(const Kx::math::DM5Position& position) { m_position = position; }
  void SetHeading(double heading) { m_heading = heading; }
  void SetPredictiveHeading(std::optional<double> heading) { m_predictiveHeading = heading; }
  void SetSpeed(double speed) { m_speed = speed; }

 private:
  Kx::math::DM5Position m_position{0.0, 0.0, 0.0};
  double m_heading = 0.0;
  std::optional<double> m_predictiveHeading;
  double m_speed = 0.0;
};
