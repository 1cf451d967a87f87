#pragma once
// Draws the raster render set's tiles on their heightmaps.
#include <cstdint>

class KxMapTerrainRenderer {
 public:
  // What a tile whose heightmap is loaded but whose image is not shows.
  enum eNoTextureFallback : int32_t {
    eNoTextureFallback_None = 0,
    eNoTextureFallback_Wireframe = 1,
    eNoTextureFallback_ColorMap = 2,
  };
};
