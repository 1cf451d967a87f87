/*
 * Looks up one bool handle per show flag and condenses the current values into a bit mask. Two
 * tables indexed by the flag enumeration drive this: the keys feed the constructor, and the bit
 * numbers feed toMask(). A flag added to the enumeration therefore needs a row at the same
 * position in both. Terrain can be tested either on the live flags or on a mask taken earlier.
 */
#include "RenderEngine/Camera/ViewShowConfig.h"

#include "RenderEngine/Config/KxMapConf.h"
#include "foundation/Log.h"

using Kx::Foundation::LogLevel_Warning;

namespace {

// The key of each flag, in flag order.
const char* const kFlagKeys[ViewShowConfig::eFlag_Count] = {
    "view.defaults.show_aerial_photos",
    "view.defaults.show_regions",
    "view.defaults.show_roads",
    "view.defaults.show_2d_text",
    "view.defaults.show_car",
    "view.defaults.show_3d_annotations",
    "view.defaults.show_model_annotations",
    "view.defaults.show_2d_annotations",
    "view.defaults.show_screen_annotations",
    "view.defaults.show_billboard_label_annotations",
    "view.defaults.show_route",
    "view.defaults.show_debug_grid",
    "view.defaults.show_stats_graph",
    "view.defaults.show_traffic_highlight",
    "view.defaults.show_traffic_incidents",
    "view.defaults.show_breadcrumbs",
    "view.defaults.show_raster_road",
    "view.defaults.show_3d_text",
    "view.defaults.show_landmarks",
    "view.defaults.show_adi",
    "view.defaults.show_map_scale",
    "view.defaults.show_sky",
    "view.defaults.show_terrain_aerial",
    "view.defaults.show_terrain_raster_road",
    "view.defaults.show_heightmap_as_raster",
    "vehicle.range_rings.enabled",
    "view.low_detail",
};

// The mask bit of each flag, in flag order.
const unsigned kFlagBits[ViewShowConfig::eFlag_Count] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 26, 12,
                                                         13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25};

}  // namespace

// Flag order and bit order part at the statistics graph: it is flag 12 but bit 26, so the traffic
// highlight, flag 13, takes bit 12 (0x1000).
ViewShowConfigMask ViewShowHelper::toMask(const ViewShowConfig& show) {
  ViewShowConfigMask mask = 0;
  for (int flag = 0; flag < ViewShowConfig::eFlag_Count; ++flag) {
    if (show.IsShown(static_cast<ViewShowConfig::eFlag>(flag))) mask |= ViewShowConfigMask(1) << kFlagBits[flag];
  }
  // Terrain aerial shown alone gives 0x200001, and terrain raster road alone gives 0x408000.
  if (show.IsShown(ViewShowConfig::eFlag_TerrainAerial)) mask |= eViewShowMask_Aerial;
  if (show.IsShown(ViewShowConfig::eFlag_TerrainRasterRoad)) mask |= eViewShowMask_RasterRoad;
  return mask;
}

// Tests the three terrain bits, so a mask with just the aerial bit gives false.
bool ShowTerrain(ViewShowConfigMask mask) {
  return (mask & (eViewShowMask_TerrainAerial | eViewShowMask_TerrainRasterRoad |
                  eViewShowMask_HeightmapAsRaster)) != 0;
}

ViewShowConfig::ViewShowConfig(const std::shared_ptr<KxMapConf>& viewConf) {
  for (int flag = 0; flag < eFlag_Count; ++flag) {
    m_flags[flag] = viewConf->GetParamNoLog<bool>(kFlagKeys[flag]);
    // A failed lookup leaves an empty handle and the loop goes on, so one bad key does not affect
    // the other flags.
    if (!m_flags[flag]) {
      KX_LOG(KxMapConf::ConfigurationTopic(), LogLevel_Warning)
          << "\"" << kFlagKeys[flag] << "\" is missing or not a bool; it reads false";
    }
  }
}

// Reads the handles at each call, so the answer can differ from that of a mask built before a flag
// changed.
bool ViewShowConfig::ShowTerrain() const {
  return IsShown(eFlag_TerrainAerial) || IsShown(eFlag_TerrainRasterRoad) || IsShown(eFlag_HeightmapAsRaster);
}
