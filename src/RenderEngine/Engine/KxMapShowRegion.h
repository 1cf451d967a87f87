#pragma once
// A box of the map and the screen rectangle of a view to fit it into.
#include <cstdint>

struct KxMapShowRegion {
  double north;  // degrees
  double west;
  double south;
  double east;
  uint32_t x;  // pixels from the left edge
  uint32_t y;  // pixels from the top edge
  uint32_t width;
  uint32_t height;
};
