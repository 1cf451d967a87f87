#pragma once
#include <cassert>
#include <cmath>
#include <cstddef>
#include <vector>

#include "foundation/Math/Vec.h"
#include "foundation/Math/Wrap.h"

namespace Kx {
namespace math {

// A geographic position: degrees and metres, stored as longitude, latitude,
// height (the constructor takes latitude first).
class LatLonHeight {
 public:
  LatLonHeight() : m_v{0.0, 0.0, 0.0} {}
  LatLonHeight(double latitude, double longitude, double heightMeters)
      : m_v{longitude, latitude, heightMeters} {}

  double Latitude() const { return m_v[1]; }
  double Longitude() const { return m_v[0]; }
  double HeightMeters() const { return m_v[2]; }
  void SetLatitude(double v) { m_v[1] = v; }
  void SetLongitude(double v) { m_v[0] = v; }
  void SetHeightMeters(double v) { m_v[2] = v; }

  // In storage order: 0 longitude, 1 latitude, 2 height.
  double& operator[](int i) {
    assert(i>=0 && i<3);
    return m_v[i];
  }
  const double& operator[](int i) const {
    assert(i>=0 && i<3);
    return m_v[i];
  }

  // Both bounds included; a NaN is never valid.
  bool Valid() const {
    return Latitude() >= -90.0 && Latitude() <= 90.0 && Longitude() >= -180.0 && Longitude() <= 180.0;
  }

  // The longitude into [-180, 180); the latitude is left alone.
  void Wrap() { m_v[0] = wrapDeg(m_v[0]); }

  bool operator==(const LatLonHeight& o) const {
    return m_v[0] == o.m_v[0] && m_v[1] == o.m_v[1] && m_v[2] == o.m_v[2];
  }
  bool operator!=(const LatLonHeight& o) const { return !(*this == o); }

 private:
  double m_v[3];
};

// Whether a position from outside data (a tile, the host) can go on the map:
// Valid(), and of finite height.
inline bool IsPlaceable(const LatLonHeight& p) { return p.Valid() && std::isfinite(p.HeightMeters()); }

// A line from outside data without the points that cannot go on the map:
// `points` itself when all can, else the others in order in `kept`;
// `dropped` receives how many went.
const std::vector<LatLonHeight>& PlaceablePoints(const std::vector<LatLonHeight>& points,
                                                 std::vector<LatLonHeight>& kept, std::size_t& dropped);

// Spherical-earth functions; angles in radians unless named otherwise.

inline double haversine(double x) {
  const double s = std::sin(x / 2.0);
  return s * s;
}

inline double inverseHaversine(double h) { return 2.0 * std::asin(std::sqrt(h)); }

// The central angle between a and b on the unit sphere, in radians.
double sphericalDistance(const LatLonHeight& a, const LatLonHeight& b);

// The unit vector (cos lat·cos lon, cos lat·sin lon, sin lat).
Vec3<double> latLonToNormal(const LatLonHeight& p);

// Latitude and longitude (degrees) of a unit vector, height 0.
LatLonHeight normalToLatLon(const Vec3<double>& n);

// The point at fraction t of the great circle from a to b, height 0; a itself
// (with its height) when the angle is negligible.
LatLonHeight slerp(const LatLonHeight& a, const LatLonHeight& b, double t);

// The heading from a to b in degrees, measured in the global grid: north 0,
// east 90, in [-90, 270) and not wrapped.
double getMercatorHeading(const LatLonHeight& a, const LatLonHeight& b);

}  // namespace math
}  // namespace Kx
