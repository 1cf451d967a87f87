#pragma once
// The vehicle of a view as the camera follows it: where it is, where it heads
// (and, when the host gave the next route point, where it is about to head)
// and how fast it goes.
#include <memory>
#include <optional>

#include "foundation/Math/DM5Position.h"
#include "foundation/Math/LatLonHeight.h"
#include "foundation/Math/Point.h"

class KxMapConf;
class KxMapTextureLoader;
namespace Kx {
namespace Graphics {
class RenderInterface;
}
}  // namespace Kx

class KxMapVehicle {
 public:
  KxMapVehicle() = default;
  // The vehicle of a view; its overlay is drawn with the render interface.
  KxMapVehicle(const std::shared_ptr<Kx::Graphics::RenderInterface>&, const std::shared_ptr<KxMapConf>&,
               const std::shared_ptr<KxMapTextureLoader>&) {}

  // Global grid position with elevation in metres.
  const Kx::math::DM5Position& GetPositionDM5() const { return m_position; }
  Kx::math::LatLonHeight GetPositionLatLonHeight() const { return Kx::math::DM5Position::toLatLonHeight(m_position); }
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
  // The far end of the ADI line, global coordinates.
  void SetADIEndpoint(const Kx::math::Point3<double>& point) { m_adiEndpoint = point; }
  const Kx::math::Point3<double>& GetADIEndpoint() const { return m_adiEndpoint; }

  // Advances the smoothed values by dt seconds.
  void Update(float) {}

 private:
  Kx::math::DM5Position m_position{0.0, 0.0, 0.0};
  double m_heading = 0.0;
  std::optional<double> m_predictiveHeading;
  double m_speed = 0.0;
  Kx::math::Point3<double> m_adiEndpoint{0.0, 0.0, 0.0};
};
