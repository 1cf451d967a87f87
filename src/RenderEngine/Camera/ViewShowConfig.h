#pragma once
// A view's show flags: live handles to the 27 bools of its view configuration
// that say which layers, overlays and debug aids are drawn. A flag the host
// changes later is seen at once, since every handle aliases the stored value.
#include <array>
#include <cstdint>
#include <memory>

#include "RenderEngine/Config/KxMapConfHandle.h"

class KxMapConf;

// The show flags condensed into bits, passed with every tile request.
using ViewShowConfigMask = uint32_t;

// The bits of the mask that tile loading reads.
enum eViewShowMask : ViewShowConfigMask {
  eViewShowMask_Aerial = 0x1,  // aerial photos, or terrain over aerial photos
  eViewShowMask_Regions = 0x2,
  eViewShowMask_Roads = 0x4,
  eViewShowMask_Text2D = 0x8,
  eViewShowMask_TrafficHighlight = 0x1000,
  eViewShowMask_TrafficIncidents = 0x2000,
  eViewShowMask_RasterRoad = 0x8000,  // raster road, or terrain over it
  eViewShowMask_Text3D = 0x10000,
  eViewShowMask_Landmarks = 0x20000,
  eViewShowMask_TerrainAerial = 0x200000,
  eViewShowMask_TerrainRasterRoad = 0x400000,
  eViewShowMask_HeightmapAsRaster = 0x800000,
  eViewShowMask_LowDetail = 0x2000000,
  // No show flag: a request for the tile's heightmap alone, which bounds the
  // heights of the quarters the viewing algorithm walks.
  eViewShowMask_HeightsOnly = 0x80000000,
};

// True when the mask shows terrain in any of its three forms.
bool ShowTerrain(ViewShowConfigMask mask);

class ViewShowConfig;

struct ViewShowHelper {
  // The current flags condensed into the mask, read afresh at each call: bit
  // n for each flag shown, n from the flag's row (the statistics graph is bit
  // 26). Terrain aerial also sets the aerial bit and terrain raster road the
  // raster road bit, since they drape the same imagery.
  static ViewShowConfigMask toMask(const ViewShowConfig& show);
};

class ViewShowConfig {
 public:
  // The flags in the order their handles are looked up.
  enum eFlag {
    eFlag_Aerial,
    eFlag_Regions,
    eFlag_Roads,
    eFlag_Text2D,
    eFlag_Car,
    eFlag_Annotations3D,
    eFlag_ModelAnnotations,
    eFlag_Annotations2D,
    eFlag_ScreenAnnotations,
    eFlag_BillboardLabelAnnotations,
    eFlag_Route,
    eFlag_DebugGrid,
    eFlag_StatisticsGraph,
    eFlag_TrafficHighlight,
    eFlag_TrafficIncidents,
    eFlag_Breadcrumbs,
    eFlag_RasterRoad,
    eFlag_Text3D,
    eFlag_Landmarks,
    eFlag_Adi,
    eFlag_MapScale,
    eFlag_Sky,
    eFlag_TerrainAerial,
    eFlag_TerrainRasterRoad,
    eFlag_HeightmapAsRaster,
    eFlag_RangeRings,
    eFlag_LowDetail,
    eFlag_Count,
  };

  // A key that holds no bool is logged once here and its flag reads false.
  explicit ViewShowConfig(const std::shared_ptr<KxMapConf>& viewConf);

  // The flag's current value; false when its key holds no bool.
  bool IsShown(eFlag flag) const { return m_flags[flag].GetOr(false); }
  const KxMapConfHandle<bool>& Handle(eFlag flag) const { return m_flags[flag]; }

  // Terrain aerial, terrain raster road or heightmap as raster is shown.
  bool ShowTerrain() const;

 private:
  std::array<KxMapConfHandle<bool>, eFlag_Count> m_flags;
};
