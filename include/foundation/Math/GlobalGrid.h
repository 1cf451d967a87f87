#pragma once
#include <cmath>

#include "foundation/Math/Point.h"
#include "foundation/Math/Wrap.h"

// The global grid: the spherical Web Mercator square of the world, 2^25 units
// a side. x runs from longitude -180 eastwards, y from the southern Mercator
// limit (-85.0511...) northwards; z is a height in metres and passes through
// every conversion unchanged.

namespace Kx {
namespace math {

namespace grid {
constexpr double Size = 33554432.0;  // 2^25
constexpr double EquatorMeters = 40074784.0;
constexpr double Pi = 3.141592653589793;
constexpr double TwoPi = 6.283185307179586;
constexpr double QuarterPi = 0.7853981633974483;
constexpr double DegToRad = 0.017453292519943295;
constexpr double DoubledRadToDeg = 114.59155902616465;  // 360/pi
constexpr float Ln2 = 0.6931472f;
constexpr unsigned MaxZoomLevel = 15;
}  // namespace grid

inline unsigned MaxGlobalCoordinate() { return 33554432u; }

inline double globalToLon(int x) { return x * 360.0 / grid::Size - 180.0; }
inline double globalToLon(const Point<3, int>& p) { return globalToLon(p[0]); }
inline double globalToLon(const Point<3, double>& p) { return p[0] * 360.0 / grid::Size - 180.0; }

inline double globalToLat(const Point<3, double>& p) {
  return std::atan(std::exp(p[1] * grid::TwoPi / grid::Size - grid::Pi)) * grid::DoubledRadToDeg - 90.0;
}
inline double globalToLat(int y) { return globalToLat(Point<3, double>(0, y, 0)); }
inline double globalToLat(const Point<3, int>& p) { return globalToLat(p[1]); }

inline double globalToAlt(int z) { return z; }
inline double globalToAlt(const Point<3, int>& p) { return p[2]; }
inline double globalToAlt(const Point<3, double>& p) { return p[2]; }

// (longitude, latitude, height).
inline Point3<double> globalToLatLon(const Point<3, double>& p) {
  return Point3<double>(globalToLon(p), globalToLat(p), p[2]);
}

// Mercator y in grid units; from the table when one is in use. Either way
// latitudes south of the grid's limit give 0 and north of it 2^25.
double latToGlobal(double lat);

// A longitude outside [-180, 180) gives an x outside [0, 2^25).
inline double lonToGlobalNoWrap(double lon) { return (lon + 180.0) / 360.0 * grid::Size; }
inline Point3<double> latLonToGlobalNoWrap(double lat, double lon, double alt) {
  return Point3<double>(lonToGlobalNoWrap(lon), latToGlobal(lat), alt);
}
inline Point3<double> latLonToGlobal(double lat, double lon, double alt) {
  return latLonToGlobalNoWrap(lat, wrap(lon, -180.0, 180.0), alt);
}
// The x of a longitude wrapped into [-180, 180), as latLonToGlobal takes
// it, for a point of the span [west, east] of x (a tile) that carries it: a
// point on the 180th meridian stays on the span's side, at 2^25 for a span
// that ends there. A span that also starts at 0 (the whole world) takes the
// side the longitude was given on.
inline double lonToGlobalWithin(double lon, double west, double east) {
  const double x = lonToGlobalNoWrap(wrap(lon, -180.0, 180.0));
  if (x == 0.0 && east >= grid::Size && (west > 0.0 || lon > 0.0)) return grid::Size;
  return x;
}
// The point forms read (longitude, latitude (, height)).
inline Point3<double> latLonToGlobal(const Point<3, double>& p) { return latLonToGlobal(p[1], p[0], p[2]); }
inline Point3<double> latLonToGlobalNoWrap(const Point<3, double>& p) {
  return latLonToGlobalNoWrap(p[1], p[0], p[2]);
}
inline Point2<double> latLonToGlobal(const Point<2, double>& p) {
  Point3<double> g = latLonToGlobal(p[1], p[0], 0.0);
  return Point2<double>(g[0], g[1]);
}
inline Point2<double> latLonToGlobalNoWrap(const Point<2, double>& p) {
  Point3<double> g = latLonToGlobalNoWrap(p[1], p[0], 0.0);
  return Point2<double>(g[0], g[1]);
}

// Grid units for a distance at a latitude: infinite at +-90.
inline float metersToGlobalAtLat(float meters, double lat) {
  const float num = meters * static_cast<float>(grid::Size);
  const float den = static_cast<float>(std::cos(lat * grid::Pi / 180.0) * grid::EquatorMeters);
  return num / den;
}

// to.x - from.x the short way round the world: moved by whole world widths
// into [-2^24, 2^24], so that a line from `from` to `to` crosses the 180th
// meridian when that is the shorter way (half a world exactly does not).
inline double globalShortDeltaX(double fromX, double toX) { return std::remainder(toX - fromX, grid::Size); }
// x moved by whole world widths to the copy nearest nearX; x itself, to the
// last bit, when that is the nearest.
inline double globalNearestX(double x, double nearX) {
  return x + std::nearbyint((nearX - x) / grid::Size) * grid::Size;
}
// to - from with x taken the short way round: what every distance or
// direction between two places on the map measures.
inline Vec3<double> globalShortDelta(const Point<3, double>& from, const Point<3, double>& to) {
  return Vec3<double>(globalShortDeltaX(from[0], to[0]), to[1] - from[1], to[2] - from[2]);
}

inline Point3<double> globalWrapPoint(const Point<3, double>& p) {
  return Point3<double>(wrap(p[0], 0.0, grid::Size), p[1], p[2]);
}

// x wrapped, y clamped to [0, 2^25].
inline Point3<double> globalWrapAndClamp(const Point<3, double>& p) {
  double y = p[1];
  if (y < 0.0) y = 0.0;
  if (y >= grid::Size) y = grid::Size;
  return Point3<double>(wrap(p[0], 0.0, grid::Size), y, p[2]);
}

// Zoom space: a fractional zoom in which each whole step doubles a real size.
inline float zoomSpaceToReal(float z, float factor, unsigned tileSize) {
  return std::pow(2.0f, z) * static_cast<float>(tileSize) * factor;
}
inline float realToZoomSpace(float value, float factor, unsigned tileSize) {
  return std::log(value / (static_cast<float>(tileSize) * factor)) / grid::Ln2;
}
// The nearest level, 0 to 15; a zoom that is not a number gives 0.
unsigned zoomSpaceToZoomLevel(float z);

// The optional Mercator table. buildMercatorTable(kb) switches to a table of
// kb·128 entries (kb kilobytes of doubles), or back to the formula when kb is
// 0, and answers whether a table is in use. Readers on any thread see either
// the old or the new state whole.
bool buildMercatorTable(unsigned kb);
// Builds a table of kb·128 entries without switching to it (a table already
// in use is replaced by it); false when kb is 0 or the table cannot be made.
bool generateMercatorTable(unsigned kb);
bool isUsingMercatorTable();
// The normalised Mercator y in [0, 1] from the latest table (the formula when
// none was built): 0 south and 1 north of the table's limit.
double latToMercator(double lat);
// The normalised Mercator y by the formula, never by a table; 0 south and 1
// north of the grid's limit.
double latToMercatorFormula(double lat);
// The formula without the limit: outside [0, 1] beyond it, infinite at the
// poles and NaN past them. For tile rows, which wrap.
double latToMercatorUnlimited(double lat);

}  // namespace math
}  // namespace Kx
