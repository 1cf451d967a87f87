#pragma once
// The bit set that selects a tile's data kinds for loading and names the
// render sets a view draws tiles in.
#include <cstdint>

enum eKxMapLoadedCriteria : uint32_t {
  eKxMapLoadedCriteria_Roads = 0x1,
  eKxMapLoadedCriteria_Regions = 0x2,
  eKxMapLoadedCriteria_Route = 0x4,
  eKxMapLoadedCriteria_Landmarks = 0x8,
  eKxMapLoadedCriteria_Aerial = 0x10,
  eKxMapLoadedCriteria_RasterRoad = 0x20,
  eKxMapLoadedCriteria_AerialWithLabels = 0x40,
  eKxMapLoadedCriteria_Terrain = 0x80,
  eKxMapLoadedCriteria_TrafficFlow = 0x100,
  eKxMapLoadedCriteria_TrafficIncidents = 0x200,
  eKxMapLoadedCriteria_VectorData = 0x400,  // part of every load criterion
};

// True when c selects aerial, raster road or terrain imagery.
bool CriteriaContainsTerrain(eKxMapLoadedCriteria c);
