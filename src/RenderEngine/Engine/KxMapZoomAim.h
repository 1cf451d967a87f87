#pragma once
// Where a zoom towards a pixel of a view lands: the ground under the pixel on
// the picture the host saw (none above the horizon) and the camera target
// the zoom gives.
#include <optional>

#include "foundation/Math/DM5Position.h"
#include "foundation/Math/LatLonHeight.h"

struct KxMapZoomAim {
  std::optional<Kx::math::DM5Position> ground;
  Kx::math::LatLonHeight target;
};
