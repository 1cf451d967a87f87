#pragma once
// The summary of one tile-request pass of the viewing algorithm.
#include <cstdint>

struct KxMapRequested {
  uint32_t requestCount = 0;  // tiles newly created and requested
  bool optimalTileSet = false;  // every leaf tile is drawable as vector data
  bool optimalTrafficHighlightSet = false;  // every leaf tile's traffic is drawable
  // Every tile asked for has every kind of data it waits for, or will get
  // no more for now (AwaitsData).
  bool dataSettled = false;
};

// Passes combine: counts add, and a set stays optimal only if both were.
inline KxMapRequested operator+(const KxMapRequested& a, const KxMapRequested& b) {
  return KxMapRequested{a.requestCount + b.requestCount, a.optimalTileSet && b.optimalTileSet,
                        a.optimalTrafficHighlightSet && b.optimalTrafficHighlightSet,
                        a.dataSettled && b.dataSettled};
}
