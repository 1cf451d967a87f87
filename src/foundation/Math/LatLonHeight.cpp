#include "foundation/Math/LatLonHeight.h"

#include <algorithm>

#include "foundation/Math/GlobalGrid.h"
#include "foundation/Math/KeptPoints.h"
#include "foundation/Math/Quat.h"

namespace Kx {
namespace math {

namespace {
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;
constexpr double kEpsilon = 2.220446049250313e-16;
}  // namespace

const std::vector<LatLonHeight>& PlaceablePoints(const std::vector<LatLonHeight>& points,
                                                 std::vector<LatLonHeight>& kept, std::size_t& dropped) {
  return KeptPoints(points, kept, IsPlaceable, dropped);
}

double sphericalDistance(const LatLonHeight& a, const LatLonHeight& b) {
  const double latA = a.Latitude() * kDegToRad, latB = b.Latitude() * kDegToRad;
  const double lonA = a.Longitude() * kDegToRad, lonB = b.Longitude() * kDegToRad;
  const double h = haversine(latA - latB) + std::cos(latA) * std::cos(latB) * haversine(lonA - lonB);
  // Rounding can lift h of nearly antipodal points above 1, where asin gives
  // no number.
  return inverseHaversine(std::min(h, 1.0));
}

Vec3<double> latLonToNormal(const LatLonHeight& p) {
  const double lat = p.Latitude() * kDegToRad, lon = p.Longitude() * kDegToRad;
  return Vec3<double>(std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat));
}

LatLonHeight normalToLatLon(const Vec3<double>& n) {
  return LatLonHeight(std::asin(n[2]) * kRadToDeg, std::atan2(n[1], n[0]) * kRadToDeg, 0.0);
}

LatLonHeight slerp(const LatLonHeight& a, const LatLonHeight& b, double t) {
  const Vec3<double> na = latLonToNormal(a);
  const Vec3<double> nb = latLonToNormal(b);
  // The rounded cosine of nearly equal points can exceed 1.
  const double cosine = std::max(-1.0, std::min(1.0, dot(na, nb)));
  const double angle = std::acos(cosine) * t;
  if (angle <= kEpsilon) return a;
  const Quat<double> q(angle, cross(na, nb));
  return normalToLatLon(transform(q, na));
}

double getMercatorHeading(const LatLonHeight& a, const LatLonHeight& b) {
  const Point3<double> ga = latLonToGlobal(a.Latitude(), a.Longitude(), 0.0);
  const Point3<double> gb = latLonToGlobal(b.Latitude(), b.Longitude(), 0.0);
  // The short way round: across the 180th meridian too.
  const Vec<3, double> d = globalShortDelta(ga, gb);
  return 90.0 - std::atan2(d[1], d[0]) * kRadToDeg;
}

}  // namespace math
}  // namespace Kx
