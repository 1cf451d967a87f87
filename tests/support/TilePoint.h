#pragma once
// A place in a vector tile as a service addresses it, for tests that write
// tiles: the tile of quad level `level`, `row` counted from the north and
// `column`, and fractions across it from its west (`fx`) and south (`fy`)
// edges.
#include "mapwriter/MapMessageWriter.h"

namespace Kx {
namespace Test {

Tools::MapMessageWriter::GeoPoint TilePoint(unsigned level, unsigned row, unsigned column, double fx, double fy);

}  // namespace Test
}  // namespace Kx
