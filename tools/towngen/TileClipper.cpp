/*
 * Cuts map geometry down to a tile's box. CutLine runs each segment through ClipSegment and joins
 * the surviving parts into stretches, remembering which source segment each part came from.
 * ClipRing instead trims a whole ring against the four borders in turn and always yields at most
 * one ring, so a concave shape cut in two stays joined along the border.
 */
#include "towngen/TileClipper.h"

#include <cmath>
#include <functional>

namespace Kx {
namespace Tools {

namespace {

// Liang-Barsky: the parameters [t0, t1] of the segment a-b inside the box;
// false when no part of it is.
bool ClipSegment(const GridPoint& a, const GridPoint& b, const GridBox& box, double* t0, double* t1) {
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  // One entry per border (west, east, south, north): the point at t is on the inner side when p *
  // t <= q. From x = -5 to 15 in a box from 0 to 10, west gives t0 = 0.25 and east t1 = 0.75.
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x - box.west, box.east - a.x, a.y - box.south, box.north - a.y};
  *t0 = 0.0;
  *t1 = 1.0;
  for (int i = 0; i < 4; ++i) {
    // The segment runs parallel to this border; q = 0 means it lies on the border and is kept.
    if (p[i] == 0.0) {
      if (q[i] < 0.0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    // A negative p means the segment enters across this border and can only raise t0; a positive
    // one means it leaves and can only lower t1.
    if (p[i] < 0.0) {
      if (t > *t1) return false;
      if (t > *t0) *t0 = t;
    } else {
      if (t < *t0) return false;
      if (t < *t1) *t1 = t;
    }
  }
  // Strict, so a segment that merely touches a corner of the box does not count.
  return *t1 > *t0;
}

GridPoint Lerp(const GridPoint& a, const GridPoint& b, double t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

// Shoelace sum; the absolute value makes it independent of the ring's direction.
double Area(const std::vector<GridPoint>& ring) {
  double twice = 0.0;
  for (size_t i = 0; i < ring.size(); ++i) {
    const GridPoint& a = ring[i];
    const GridPoint& b = ring[(i + 1) % ring.size()];
    twice += a.x * b.y - b.x * a.y;
  }
  return std::abs(twice) / 2.0;
}

}  // namespace

std::vector<LinePiece> CutLine(const std::vector<GridPoint>& line, const GridBox& box) {
  std::vector<LinePiece> pieces;
  LinePiece current;
  auto finish = [&] {
    if (current.points.size() >= 2) pieces.push_back(current);
    current = LinePiece();
  };
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    double t0 = 0.0;
    double t1 = 0.0;
    if (!ClipSegment(line[i], line[i + 1], box, &t0, &t1)) {
      finish();
      continue;
    }
    // A segment that enters from outside starts a new stretch.
    if (t0 > 0.0 || current.points.empty()) {
      finish();
      current.points.push_back(Lerp(line[i], line[i + 1], t0));
    }
    current.points.push_back(Lerp(line[i], line[i + 1], t1));
    // One origin per segment, so a piece has one origin fewer than points.
    current.origin.push_back(i);
    if (t1 < 1.0) finish();
  }
  // Keeps the last stretch of a line that ends inside the box.
  finish();
  return pieces;
}

std::vector<GridPoint> ClipRing(const std::vector<GridPoint>& ring, const GridBox& box) {
  // Sutherland-Hodgman, one border at a time.
  using Inside = std::function<bool(const GridPoint&)>;
  using Cross = std::function<GridPoint(const GridPoint&, const GridPoint&)>;
  // The division is sound because a crossing is only asked for when a and b lie on different sides
  // of the border, so their coordinates differ.
  auto crossX = [](double x) {
    return [x](const GridPoint& a, const GridPoint& b) { return Lerp(a, b, (x - a.x) / (b.x - a.x)); };
  };
  auto crossY = [](double y) {
    return [y](const GridPoint& a, const GridPoint& b) { return Lerp(a, b, (y - a.y) / (b.y - a.y)); };
  };
  const std::pair<Inside, Cross> borders[] = {
      {[&](const GridPoint& p) { return p.x >= box.west; }, crossX(box.west)},
      {[&](const GridPoint& p) { return p.x <= box.east; }, crossX(box.east)},
      {[&](const GridPoint& p) { return p.y >= box.south; }, crossY(box.south)},
      {[&](const GridPoint& p) { return p.y <= box.north; }, crossY(box.north)},
  };
  std::vector<GridPoint> out = ring;
  for (const auto& [inside, cross] : borders) {
    const std::vector<GridPoint> in = out;
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
      // The corner before the first is the last one: rings close implicitly and need no repeated
      // point.
      const GridPoint& a = in[(i + in.size() - 1) % in.size()];
      const GridPoint& b = in[i];
      if (inside(b)) {
        if (!inside(a)) out.push_back(cross(a, b));
        out.push_back(b);
      } else if (inside(a)) {
        out.push_back(cross(a, b));
      }
    }
  }
  // A ring that only touches the box leaves a sliver along its border.
  if (out.size() < 3 || Area(out) < 1e-3) out.clear();
  return out;
}

}  // namespace Tools
}  // namespace Kx
