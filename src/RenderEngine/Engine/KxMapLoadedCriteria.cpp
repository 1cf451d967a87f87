/*
 * Turns a view's raster mode and show flags into the bits used for loading and drawing. One switch
 * pairs both values for a mode, and the two raster functions each return one half of the pair;
 * KxMapGetLoadedCriteria starts from the loading half and ORs in a bit per shown layer. The
 * results depend on the arguments alone, as no state is kept.
 */
#include "RenderEngine/Engine/KxMapLoadedCriteria.h"

#include "RenderEngine/Camera/ViewShowConfig.h"

namespace {

// Loaded and render criteria of one raster mode.
struct RasterCriteria {
  uint32_t loaded;
  uint32_t rendered;
};

RasterCriteria ForRaster(IKxMapEngine::eRasterEnable raster) {
  switch (raster) {
    case IKxMapEngine::eRasterEnable_AerialWithLabels:
      return {eKxMapLoadedCriteria_AerialWithLabels, eKxMapLoadedCriteria_AerialWithLabels};
    case IKxMapEngine::eRasterEnable_Road:
      return {eKxMapLoadedCriteria_RasterRoad, eKxMapLoadedCriteria_RasterRoad};
    // The labelled terrain mode drapes plain aerial imagery.
    case IKxMapEngine::eRasterEnable_TerrainAerial:
    case IKxMapEngine::eRasterEnable_TerrainAerialWithLabels:
      // Loading gives 0x80 | 0x10 = 0x90 but drawing 0x80 alone: the imagery has to be fetched,
      // yet the tile belongs to the terrain render set.
      return {eKxMapLoadedCriteria_Terrain | eKxMapLoadedCriteria_Aerial, eKxMapLoadedCriteria_Terrain};
    case IKxMapEngine::eRasterEnable_TerrainRasterRoad:
      return {eKxMapLoadedCriteria_Terrain | eKxMapLoadedCriteria_RasterRoad, eKxMapLoadedCriteria_Terrain};
    case IKxMapEngine::eRasterEnable_HeightmapAsRaster:
      return {eKxMapLoadedCriteria_Terrain, eKxMapLoadedCriteria_Terrain};
    case IKxMapEngine::eRasterEnable_None:
      return {0, 0};
    default:
      return {eKxMapLoadedCriteria_Aerial, eKxMapLoadedCriteria_Aerial};
  }
}

}  // namespace

bool CriteriaContainsTerrain(eKxMapLoadedCriteria c) {
  // One common bit is enough, so 0x90 passes; AerialWithLabels alone (0x40) is not in the mask and
  // gives false.
  return (c & (eKxMapLoadedCriteria_Aerial | eKxMapLoadedCriteria_RasterRoad | eKxMapLoadedCriteria_Terrain)) != 0;
}

bool CriteriaIsRaster(eKxMapLoadedCriteria c) {
  // Compares the whole value, not bits, so 0x90 matches no case although both of its bits are
  // raster kinds.
  switch (c) {
    case eKxMapLoadedCriteria_Aerial:
    case eKxMapLoadedCriteria_RasterRoad:
    case eKxMapLoadedCriteria_AerialWithLabels:
    case eKxMapLoadedCriteria_Terrain:
      return true;
    default:
      return false;
  }
}

eKxMapLoadedCriteria KxMapGetRasterLoadedCriteria(IKxMapEngine::eRasterEnable raster) {
  return static_cast<eKxMapLoadedCriteria>(ForRaster(raster).loaded);
}

eKxMapLoadedCriteria KxMapGetRasterRenderCriteria(IKxMapEngine::eRasterEnable raster) {
  return static_cast<eKxMapLoadedCriteria>(ForRaster(raster).rendered);
}

eKxMapLoadedCriteria KxMapGetLoadedCriteria(const ViewShowConfig& show, IKxMapEngine::eRasterEnable raster,
                                            uint32_t zoomLevel, uint32_t trafficFlowMaxZoom,
                                            uint32_t trafficIncidentMaxZoom) {
  uint32_t criteria = KxMapGetRasterLoadedCriteria(raster);
  if (show.IsShown(ViewShowConfig::eFlag_Regions)) criteria |= eKxMapLoadedCriteria_Regions;
  if (show.IsShown(ViewShowConfig::eFlag_Roads)) criteria |= eKxMapLoadedCriteria_Roads;
  if (show.IsShown(ViewShowConfig::eFlag_Route)) criteria |= eKxMapLoadedCriteria_Route;
  // The bound is inclusive: with a maximum of 15, level 15 still loads traffic flow and level 16
  // does not. Incidents have a bound of their own.
  if (show.IsShown(ViewShowConfig::eFlag_TrafficHighlight) && zoomLevel <= trafficFlowMaxZoom) {
    criteria |= eKxMapLoadedCriteria_TrafficFlow;
  }
  if (show.IsShown(ViewShowConfig::eFlag_TrafficIncidents) && zoomLevel <= trafficIncidentMaxZoom) {
    criteria |= eKxMapLoadedCriteria_TrafficIncidents;
  }
  if (show.IsShown(ViewShowConfig::eFlag_Landmarks)) criteria |= eKxMapLoadedCriteria_Landmarks;
  // Added whatever the flags say, so raster mode None with all layers hidden still gives 0x400,
  // not zero.
  return static_cast<eKxMapLoadedCriteria>(criteria | eKxMapLoadedCriteria_VectorData);
}
