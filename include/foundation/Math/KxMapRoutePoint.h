#pragma once
#include "foundation/Math/Point.h"

// One vertex of a route: a global grid position (x, y in grid units, z in
// metres) and its index along the route. Geometry code uses it as a
// three-component point; comparisons of points look at x, y and z only.
class KxMapRoutePoint : public Kx::math::Point3<double> {
 public:
  KxMapRoutePoint() : Kx::math::Point3<double>(), index(0.0f) {}
  KxMapRoutePoint(double x, double y, double z, float index_) : Kx::math::Point3<double>(x, y, z), index(index_) {}
  KxMapRoutePoint(const Kx::math::Point<3, double>& position, float index_)
      : Kx::math::Point3<double>(position), index(index_) {}

  float index;
};
