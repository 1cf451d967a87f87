#pragma once
#include <cstdint>
#include <functional>
#include <iosfwd>

namespace Kx {
namespace math {

// The children of a square: column offset 1 for 2 and 4, row offset 1 for 3 and 4.
enum eQuadrant { SouthWest = 1, SouthEast = 2, NorthWest = 3, NorthEast = 4 };

inline uint32_t GetHorizontalCoord(eQuadrant q) { return (q == SouthEast || q == NorthEast) ? 1 : 0; }
inline uint32_t GetVerticalCoord(eQuadrant q) { return (q == NorthWest || q == NorthEast) ? 1 : 0; }

// The address of a square of the Web Mercator quad tree. Columns count
// eastwards from longitude -180, rows northwards from the southern limit;
// span is 2^level (0 from level 32 on) and follows the level.
class QuadCoord {
 public:
  QuadCoord() : x(0), y(0), level(0), span(1) {}
  QuadCoord(uint32_t x, uint32_t y, uint32_t level);
  QuadCoord(const QuadCoord& parent, eQuadrant quadrant);
  // The square holding a position; positions on a boundary belong to the
  // square north and east of it, and both axes wrap. A non-finite axis (a
  // pole, NaN from the host) lands in column or row 0, and a level of 32 or
  // more, which has no span, gives column and row 0; both are logged.
  QuadCoord(double lon, double lat, uint32_t level);

  static QuadCoord getParent(const QuadCoord& q);
  // dy rows north and dx columns east, wrapped on both axes.
  QuadCoord getNeighbor(int dy, int dx) const;
  // dy rows north, stopping at the grid's top or bottom row (there is no
  // square beyond a pole), and dx columns east, wrapped at the date line.
  QuadCoord getClampedNeighbor(int dy, int dx) const;

  double longitudeLeft() const { return longitude(x, span); }
  double longitudeRight() const { return longitude(x + 1.0, span); }
  double latitudeBottom() const { return latitude(y, span); }
  double latitudeTop() const { return latitude(y + 1.0, span); }

  static double longitude(double i, double n);
  static double latitude(double j, double n);
  // Normalised Mercator y: 0 at the southern limit, 1 at the northern.
  static double latToMercator(double lat);

  bool operator==(const QuadCoord& o) const { return x == o.x && y == o.y && level == o.level; }
  bool operator!=(const QuadCoord& o) const { return !(*this == o); }

  uint32_t x;
  uint32_t y;
  uint32_t level;
  uint32_t span;
};

std::ostream& operator<<(std::ostream& os, const QuadCoord& q);

}  // namespace math
}  // namespace Kx

namespace std {
// Level, then row, then column: a sorted map holds each level together, in
// rows from the south.
template <>
struct less<Kx::math::QuadCoord> {
  bool operator()(const Kx::math::QuadCoord& a, const Kx::math::QuadCoord& b) const {
    if (a.level != b.level) return a.level < b.level;
    if (a.y != b.y) return a.y < b.y;
    return a.x < b.x;
  }
};
}  // namespace std
