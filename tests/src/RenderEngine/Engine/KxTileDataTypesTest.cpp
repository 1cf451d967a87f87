/*
 * Checks two per-type predicates over the image tile types, then their response to types outside
 * that set.
 */
#include "RenderEngine/Engine/KxTileDataTypes.h"

#include <gtest/gtest.h>

TEST(KxTileDataTypes, OnlyTerrainKeepsItsDecodedBitmap) {
  for (eTileDataType type : {eTileDataType_Aerial, eTileDataType_AerialWithLabels, eTileDataType_RasterRoad,
                             eTileDataType_Terrain, eTileDataType_End}) {
    EXPECT_FALSE(ForceGrayscaleToRGB(type)) << type;
    EXPECT_EQ(type == eTileDataType_Terrain, PersistRawData(type)) << type;
  }
}

// With NDEBUG the statement runs in-process and the inner EXPECT_FALSE counts; otherwise it must
// die with "false" in its error output.
TEST(KxTileDataTypesDeathTest, NonImageKindsAreAPreconditionViolation) {
  // Asserted in debug builds; answered with false otherwise.
  EXPECT_DEBUG_DEATH(EXPECT_FALSE(ForceGrayscaleToRGB(eTileDataType_Vector)), "false");
  EXPECT_DEBUG_DEATH(EXPECT_FALSE(PersistRawData(eTileDataType_Landmark)), "false");
  EXPECT_DEBUG_DEATH(EXPECT_FALSE(PersistRawData(eTileDataType(10))), "false");
}
