#pragma once
// Cuts lines and clips rings at a tile's border, in global grid units. The
// border belongs to the tile: a line along it stays whole.
#include <cstddef>
#include <vector>

namespace Kx {
namespace Tools {

struct GridPoint {
  double x;
  double y;
};

struct GridBox {
  double west;
  double south;
  double east;
  double north;

  // Half-open, so each point falls in one tile.
  bool Holds(const GridPoint& p) const { return p.x >= west && p.x < east && p.y >= south && p.y < north; }
};

// One stretch of a line inside the box. Its segment i is a part of segment
// origin[i] of the line it was cut from.
struct LinePiece {
  std::vector<GridPoint> points;
  std::vector<size_t> origin;
};

// The stretches of the line inside the box, in order; each has at least two
// distinct points.
std::vector<LinePiece> CutLine(const std::vector<GridPoint>& line, const GridBox& box);

// The part of the ring inside the box; empty when less than three corners
// remain.
std::vector<GridPoint> ClipRing(const std::vector<GridPoint>& ring, const GridBox& box);

}  // namespace Tools
}  // namespace Kx
