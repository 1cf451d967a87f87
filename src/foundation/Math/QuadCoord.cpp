/*
 * Turns positions into squares of the quad tree and back, and steps from a square to its parent,
 * children and neighbours. Each constructor here derives span from the level through SpanOf, and
 * the position constructor and the neighbour methods wrap by that span. A span of 0 means there is
 * no grid, so they test for it before any modulo.
 */
#include "foundation/Math/QuadCoord.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <ostream>

#include "foundation/Log.h"
#include "foundation/Math/GlobalGrid.h"

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("QuadCoord");

namespace Kx {
namespace math {

namespace {

// Shifting a 32-bit value by 32 or more is undefined, hence the 0.
uint32_t SpanOf(uint32_t level) { return level < 32 ? (1u << level) : 0u; }

// The % operator takes the sign of a, so -1 % 8 is -1; adding b gives 7, the column west of column
// 0.
int64_t FloorMod(int64_t a, int64_t b) {
  int64_t r = a % b;
  if (r != 0 && ((r < 0) != (b < 0))) r += b;
  return r;
}

// trunc(v) floor-modulo span, exact for every finite v (fmod is exact, so
// values far outside the integer range wrap like near ones).
uint32_t WrapIndex(double v, uint32_t span) {
  double r = std::fmod(std::trunc(v), static_cast<double>(span));
  // fmod keeps the sign of v: -3 at span 8 becomes 5.
  if (r < 0) r += span;
  return static_cast<uint32_t>(r);
}

}  // namespace

QuadCoord::QuadCoord(uint32_t x_, uint32_t y_, uint32_t level_) : x(x_), y(y_), level(level_), span(SpanOf(level_)) {}

QuadCoord::QuadCoord(const QuadCoord& parent, eQuadrant quadrant)
    : x(2 * parent.x + GetHorizontalCoord(quadrant)),
      y(2 * parent.y + GetVerticalCoord(quadrant)),
      level(parent.level + 1),
      span(SpanOf(parent.level + 1)) {
  assert(parent.level<32);
}

QuadCoord::QuadCoord(double lon, double lat, uint32_t level_) : x(0), y(0), level(level_), span(SpanOf(level_)) {
  if (span == 0) {
    KX_LOG(s_topic, Kx::Foundation::LogLevel_Warning) << "No squares at level " << level << ", using column and row 0";
    return;
  }
  const double fx = (lon + 180.0) / 360.0 * span;
  const double fy = latToMercator(lat) * span;
  if (std::isfinite(fx))
    x = WrapIndex(fx, span);
  else
    KX_LOG(s_topic, Kx::Foundation::LogLevel_Warning) << "Longitude " << lon << " has no square, using column 0";
  if (std::isfinite(fy))
    y = WrapIndex(fy, span);
  else
    KX_LOG(s_topic, Kx::Foundation::LogLevel_Warning) << "Latitude " << lat << " has no square, using row 0";
}

QuadCoord QuadCoord::getParent(const QuadCoord& q) {
  // The root is its own parent, since level - 1 would wrap to a huge unsigned value; a climbing
  // loop must stop at level 0 itself.
  if (q.level == 0) return q;
  return QuadCoord(q.x / 2, q.y / 2, q.level - 1);
}

QuadCoord QuadCoord::getNeighbor(int dy, int dx) const {
  if (span == 0) return *this;  // no grid to move in
  // Widened to 64 bits, because x + dx in unsigned arithmetic would wrap below zero before the
  // modulo.
  const int64_t nx = FloorMod(static_cast<int64_t>(x) + dx, span);
  const int64_t ny = FloorMod(static_cast<int64_t>(y) + dy, span);
  assert((nx>=0) && (ny>=0));
  return QuadCoord(static_cast<uint32_t>(nx), static_cast<uint32_t>(ny), level);
}

QuadCoord QuadCoord::getClampedNeighbor(int dy, int dx) const {
  if (span == 0) return *this;
  const int64_t ny = std::max<int64_t>(0, std::min<int64_t>(static_cast<int64_t>(y) + dy, span - 1));
  return QuadCoord(static_cast<uint32_t>(FloorMod(static_cast<int64_t>(x) + dx, span)), static_cast<uint32_t>(ny),
                   level);
}

double QuadCoord::longitude(double i, double n) { return i / n * 360.0 - 180.0; }

double QuadCoord::latitude(double j, double n) {
  // At j = n / 2 the exponent is 0 and the arctangent a quarter of Pi, which is the equator.
  return std::atan(std::exp(j * grid::TwoPi / n - grid::Pi)) * grid::DoubledRadToDeg - 90.0;
}

double QuadCoord::latToMercator(double lat) {
  // Always the formula, never the global grid's table.
  return latToMercatorUnlimited(lat);
}

std::ostream& operator<<(std::ostream& os, const QuadCoord& q) {
  return os << "(X:" << q.x << ", Y:" << q.y << ", Level:" << q.level << ", Span:" << q.span << ")";
}

}  // namespace math
}  // namespace Kx
