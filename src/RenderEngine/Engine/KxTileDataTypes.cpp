/*
 * Answers two questions about image tile kinds by listing the kinds it accepts, so another kind
 * trips the assert until both switches name it; with asserts compiled out it gets false.
 */
#include "RenderEngine/Engine/KxTileDataTypes.h"

#include <cassert>

bool ForceGrayscaleToRGB(eTileDataType type) {
  switch (type) {
    case eTileDataType_Aerial:
    case eTileDataType_AerialWithLabels:
    case eTileDataType_RasterRoad:
    case eTileDataType_Terrain:
    case eTileDataType_End:
      return false;
    default:
      assert(false);
      return false;
  }
}

bool PersistRawData(eTileDataType type) {
  switch (type) {
    case eTileDataType_Aerial:
    case eTileDataType_AerialWithLabels:
    case eTileDataType_RasterRoad:
    case eTileDataType_End:
      return false;
    case eTileDataType_Terrain:
      return true;
    default:
      assert(false);
      return false;
  }
}
