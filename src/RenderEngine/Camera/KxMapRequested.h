#pragma once
// The summary of one tile-request pass of the viewing algorithm.
#include <cstdint>

struct KxMapRequested {
  uint32_t requestCount = 0;  // tiles newly created and requested
  bool optimalTileSet = false;  // every leaf tile is drawable as vector data
  bool optimalTrafficHighlightSet = false;  // every leaf tile's traffic is drawable
  // Every tile asked for has every kind of data it waits for, or its source
  // has none; the tiles asked for whose awaited data failed and waits for a
  // retry, and of those the ones their server refused for good; the tiles
  // with data still on its way besides refusals resting in their back-off.
  // All four come from one reading of each tile (KxMapTile::WaitsFor).
  bool dataSettled = false;
  uint32_t failedTiles = 0;
  uint32_t refusedTiles = 0;
  uint32_t awaitedTiles = 0;
};

// Passes combine: counts add, and a set stays optimal only if both were.
inline KxMapRequested operator+(const KxMapRequested& a, const KxMapRequested& b) {
  return KxMapRequested{a.requestCount + b.requestCount, a.optimalTileSet && b.optimalTileSet,
                        a.optimalTrafficHighlightSet && b.optimalTrafficHighlightSet,
                        a.dataSettled && b.dataSettled, a.failedTiles + b.failedTiles,
                        a.refusedTiles + b.refusedTiles, a.awaitedTiles + b.awaitedTiles};
}
