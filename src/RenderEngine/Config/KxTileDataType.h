#pragma once
#include <cstdint>

// The kinds of tile data, a word of every layer from the configuration up
// (KxEnumToString names them). A tile keeps one data state per kind; the end
// marker doubles as the number of kinds and tags textures of no tile.
enum eTileDataType : int32_t {
  eTileDataType_Vector = 0,
  eTileDataType_Traffic = 1,
  eTileDataType_Route = 2,
  eTileDataType_Annotation = 3,
  eTileDataType_Landmark = 4,
  eTileDataType_Aerial = 5,
  eTileDataType_AerialWithLabels = 6,
  eTileDataType_RasterRoad = 7,
  eTileDataType_Terrain = 8,
  eTileDataType_End = 9,
};
