#pragma once
#include <cstdint>

// The kinds of tile data. A tile keeps one data state per kind; the end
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

// Whether grey images of this kind are decoded to RGB. Only the image kinds
// (aerial, aerial with labels, raster road, terrain, end) may be asked.
bool ForceGrayscaleToRGB(eTileDataType type);

// Whether a texture of this kind keeps its decoded bitmap after upload:
// terrain heightmaps do, for elevation reads on the CPU. Image kinds only.
bool PersistRawData(eTileDataType type);
