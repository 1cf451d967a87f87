#pragma once
// The bit set that selects a tile's data kinds for loading and names the
// render sets a view draws tiles in, and the functions that derive it from a
// view's show flags and raster mode.
#include <cstdint>

#include "RenderEngine/IKxMapEngine.h"

class ViewShowConfig;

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
// True when c is exactly one raster kind: aerial, raster road, aerial with
// labels or terrain; combined values are not.
bool CriteriaIsRaster(eKxMapLoadedCriteria c);

// What a raster mode loads: terrain modes load the heightmap together with
// the imagery draped over it. Unknown modes load aerial imagery.
eKxMapLoadedCriteria KxMapGetRasterLoadedCriteria(IKxMapEngine::eRasterEnable raster);
// What a raster mode draws: terrain modes draw as terrain only.
eKxMapLoadedCriteria KxMapGetRasterRenderCriteria(IKxMapEngine::eRasterEnable raster);
// The kinds a view needs at a zoom level from its current show flags: the
// raster mode's, the shown layers', traffic up to its zoom bounds, and always
// vector data.
eKxMapLoadedCriteria KxMapGetLoadedCriteria(const ViewShowConfig& show, IKxMapEngine::eRasterEnable raster,
                                            uint32_t zoomLevel, uint32_t trafficFlowMaxZoom,
                                            uint32_t trafficIncidentMaxZoom);
