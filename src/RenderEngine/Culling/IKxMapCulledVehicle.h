#pragma once
// What culling reads of the vehicle and gives it: where it is and which way
// it heads (the danger cone, the objects that ride on it), its model scale,
// and the terrain elevation found under it. The vehicle overlay implements
// it, so culling holds the vehicle without knowing the overlay.
#include "foundation/Math/DM5Position.h"

class IKxMapCulledVehicle {
 public:
  virtual ~IKxMapCulledVehicle() = default;

  virtual const Kx::math::DM5Position& GetPositionDM5() const = 0;
  // Degrees.
  virtual float GetHeading() const = 0;
  virtual float GetScale() const = 0;
  // Metres.
  virtual void SetElevationDM5(double metres) = 0;
};
