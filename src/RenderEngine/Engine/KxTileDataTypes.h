#pragma once

// The kinds of data a tile is made of.
enum eTileDataType {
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
