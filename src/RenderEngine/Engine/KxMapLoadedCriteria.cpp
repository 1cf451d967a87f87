#include "RenderEngine/Engine/KxMapLoadedCriteria.h"

bool CriteriaContainsTerrain(eKxMapLoadedCriteria c) {
  return (c & (eKxMapLoadedCriteria_Aerial | eKxMapLoadedCriteria_RasterRoad | eKxMapLoadedCriteria_Terrain)) != 0;
}
