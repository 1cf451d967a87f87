#pragma once
#include "RenderEngine/Config/KxTileDataType.h"

// Whether grey images of this kind are decoded to RGB. Only the image kinds
// (aerial, aerial with labels, raster road, terrain, end) may be asked.
bool ForceGrayscaleToRGB(eTileDataType type);

// Whether a texture of this kind keeps its decoded bitmap after upload:
// terrain heightmaps do, for elevation reads on the CPU. Image kinds only.
bool PersistRawData(eTileDataType type);
