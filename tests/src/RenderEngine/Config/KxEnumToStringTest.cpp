/*
 * Pins the texts that KxEnumToString gives for the engine's enums: display names from toString and
 * dotted configuration keys from toJSONLocation. The tables are indexed by the enum's numeric
 * value, so their order is part of what is checked, and moving an enum value or a row shows up as
 * a mismatch. One test passes the keys on to a KxMapConf made from the built-in view document,
 * which ties the key tables to parameters that exist there as bool or double. Values outside the
 * tables are cast in too, which fixes the fallback texts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RenderEngine/Config/KxEnumToString.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultViewConf.h"
#include "support/LogCapture.h"

using E = KxMapEngineEnums;

namespace {

// A key does not identify a mode: modes 1 and 2 share show_raster_road, and modes 3 and 4 share
// show_terrain_aerial. Mode 7 has a display name, but its second text is a message and not a key.
TEST(KxEnumToString, RasterModesNamesAndKeys) {
  const std::vector<std::pair<const char*, const char*>> rows = {
      {"Aerial", "view.defaults.show_aerial_photos"},
      {"Aerial w/Labels", "view.defaults.show_raster_road"},
      {"Road", "view.defaults.show_raster_road"},
      {"Terrain Aerial", "view.defaults.show_terrain_aerial"},
      {"Terrain Aerial w/Labels", "view.defaults.show_terrain_aerial"},
      {"Terrain Raster Road", "view.defaults.show_terrain_raster_road"},
      {"Heightmap As Raster", "view.defaults.show_heightmap_as_raster"},
      {"NONE", "toJSONLocation() IKxMapEngine::eRasterEnable unimplemented"},
  };
  // The bound equals the number of rows, and rows[value] is not range-checked, so a new mode needs
  // a new row and a new bound together.
  for (int value = 0; value < 8; ++value) {
    EXPECT_STREQ(KxEnumToString::toString(E::eRasterEnable(value)), rows[value].first) << value;
    EXPECT_STREQ(KxEnumToString::toJSONLocation(E::eRasterEnable(value)), rows[value].second) << value;
  }
  // Values outside the table count as mode 0.
  for (int value : {8, -1, 1000}) {
    EXPECT_STREQ(KxEnumToString::toString(E::eRasterEnable(value)), "Aerial");
    EXPECT_STREQ(KxEnumToString::toJSONLocation(E::eRasterEnable(value)), "view.defaults.show_aerial_photos");
  }
}

// The keys have no common prefix (bool value 4 is map.english_units, value 17 is
// breadcrumb.record), so they cannot be built from a pattern and each one is spelled out at its
// enum value.
TEST(KxEnumToString, ParameterKeys) {
  const char* boolKeys[] = {
      "view.defaults.show_car",          "view.defaults.show_adi",
      "view.defaults.show_route",        "view.defaults.show_map_scale",
      "map.english_units",               "view.defaults.show_regions",
      "view.defaults.show_roads",        "view.defaults.show_2d_annotations",
      "view.defaults.show_3d_annotations", "view.defaults.show_model_annotations",
      "view.defaults.show_2d_text",      "view.defaults.show_debug_grid",
      "view.defaults.show_traffic_highlight", "view.defaults.show_traffic_incidents",
      "view.defaults.show_breadcrumbs",  "view.defaults.show_3d_text",
      "view.defaults.show_landmarks",    "breadcrumb.record",
      "view.defaults.show_sky",          "view.defaults.show_screen_annotations",
      "view.defaults.disable_vehicle_smoothing", "view.defaults.show_debug_info",
      "view.danger_cone.enabled",        "vehicle.range_rings.enabled",
      "view.low_detail",                 "traffic_rules.drive_right_side",
      "view.defaults.show_billboard_label_annotations", "view.defaults.show_stats_graph",
  };
  for (int value = 0; value < 28; ++value)
    EXPECT_STREQ(KxEnumToString::toJSONLocation(E::eParameterBool(value)), boolKeys[value]) << value;
  const char* doubleKeys[] = {
      "vehicle.model_scale",          "view.defaults.adi_latitude",      "view.defaults.adi_longitude",
      "view.default_vertical_offset", "view.defaults.lod_bias",          "view.default_declination_2d",
      "view.default_declination_3d",  "view.default_horizontal_offset",  "view.default_annotation_scale_2d",
      "view.default_annotation_scale_3d", "view.danger_cone.angle_degrees", "view.danger_cone.radius_meters",
      "view.default_eye_distance",    "view.overlay_alpha",
  };
  for (int value = 0; value < 14; ++value)
    EXPECT_STREQ(KxEnumToString::toJSONLocation(E::eParameterDouble(value)), doubleKeys[value]) << value;

  // Unlike raster modes, which fall back to mode 0, a bool value just past either end of the table
  // gives an error text, so a bad value cannot end up writing the parameter of value 0.
  EXPECT_STREQ(KxEnumToString::toJSONLocation(E::eParameterBool(28)),
               "Invalid enum specified in toJSONLocation for boolean parameter");
  EXPECT_STREQ(KxEnumToString::toJSONLocation(E::eParameterBool(-1)),
               "Invalid enum specified in toJSONLocation for boolean parameter");
  // For string and binary parameters value 0 already gives the fallback text, which is a message
  // and not a key.
  EXPECT_STREQ(KxEnumToString::toJSONLocation(E::eParameterString(0)), "toJSONLocation() unimplemented");
  EXPECT_STREQ(KxEnumToString::toJSONLocation(E::eParameterBinary(0)), "toJSONLocation() unimplemented");
}

// The typed setters write these keys, so each must be a value of its kind in
// the built-in view document; the fallback texts must name nothing there.
TEST(KxEnumToString, KeysExistInTheViewDocument) {
  // The loops test presence and type, not the stored value: view.defaults.show_landmarks, bool
  // value 16, is false in this document and still passes.
  KxMapConf conf(configs_default_view_json);
  for (int value = 0; value < 28; ++value)
    EXPECT_TRUE(conf.GetParamNoLog<bool>(KxEnumToString::toJSONLocation(E::eParameterBool(value)))) << value;
  // Stops before mode 7, whose text is no key; the last check of this test covers that mode.
  for (int value = 0; value < 7; ++value)
    EXPECT_TRUE(conf.GetParamNoLog<bool>(KxEnumToString::toJSONLocation(E::eRasterEnable(value)))) << value;
  // Value 6 is looked up as view.default_declination_3d.count, because a list has no single double
  // under its own key.
  for (int value = 0; value < 14; ++value) {
    std::string key = KxEnumToString::toJSONLocation(E::eParameterDouble(value));
    // Parameter 6 is a per-level list in the document.
    if (value == E::eParameterDouble_Declination3D) key += ".count";
    EXPECT_TRUE(conf.GetParamNoLog<double>(key)) << value;
  }

  // The capture has to be in place before the failing SetParam, or its message would be missed.
  Kx::Test::LogCapture log;
  // SetParam does not create a parameter: writing to a key that the document lacks fails and is
  // logged.
  EXPECT_FALSE(conf.SetParam<bool>(KxEnumToString::toJSONLocation(E::eParameterBool(28)), true));
  EXPECT_TRUE(log.Contains("no such parameter"));
  // 14 is the first value past the double table. Its exact text is not pinned, only that it leads
  // to no double.
  EXPECT_FALSE(conf.GetParamNoLog<double>(KxEnumToString::toJSONLocation(E::eParameterDouble(14))));
  EXPECT_FALSE(conf.GetParamNoLog<bool>(KxEnumToString::toJSONLocation(E::eRasterEnable_None)));
}

TEST(KxEnumToString, DisplayNames) {
  const char* tileData[] = {"Vector Data",  "Traffic Data",         "Route Data",       "Annotation Data",
                            "Landmark Data", "Aerial Data",         "Aerial w/labels Data", "Raster Road Data",
                            "Terrain Data", "End tile data enumerations"};
  // The end marker, value 9, has a text of its own, so the loop includes it and the error text
  // starts at 10.
  for (int value = 0; value <= 9; ++value)
    EXPECT_STREQ(KxEnumToString::toString(eTileDataType(value)), tileData[value]) << value;
  for (int value : {10, -1})
    EXPECT_STREQ(KxEnumToString::toString(eTileDataType(value)), "Error in toString(eTileDataType)");

  // One number is cast to three enums of different length: orientations run from 0 to 3,
  // interaction modes from 0 to 4 and rendering modes from 0 to 5. Row 4 is therefore an error for
  // the first only, and row 5 for the first and the last.
  struct Row {
    int value;
    const char* orientation;
    const char* rendering;
    const char* interaction;
  };
  // -1 is a known value with the short text "Invalid" in all three enums, while -2 gets the longer
  // fallback text.
  const Row rows[] = {
      {-1, "Invalid", "Invalid", "Invalid"},
      {0, "PortraitBottom", "3D", "None"},
      {1, "PortraitTop", "3DNorthUp", "PanAndZoom"},
      {2, "LandscapeLeft", "3DHeadingUp", "FollowVehicle"},
      {3, "LandscapeRight", "2D", "RotateAroundPt"},
      {4, "Invalid enum specified for Orientation", "2DNorthUp", "FreeLook"},
      {5, "Invalid enum specified for Orientation", "2DHeadingUp", "Invalid enum specified for Interaction Mode"},
      {6, "Invalid enum specified for Orientation", "Invalid enum specified for Rendering Mode",
       "Invalid enum specified for Interaction Mode"},
      {-2, "Invalid enum specified for Orientation", "Invalid enum specified for Rendering Mode",
       "Invalid enum specified for Interaction Mode"},
  };
  for (const Row& row : rows) {
    EXPECT_STREQ(KxEnumToString::toString(E::eOrientation(row.value)), row.orientation) << row.value;
    EXPECT_STREQ(KxEnumToString::toString(E::eRenderingMode(row.value)), row.rendering) << row.value;
    EXPECT_STREQ(KxEnumToString::toString(E::eInteractionMode(row.value)), row.interaction) << row.value;
  }

  // These six enums share one text, so it cannot tell their values apart in a log; one value of
  // each is sampled.
  for (const char* text :
       {KxEnumToString::toString(E::eParameterBool(0)), KxEnumToString::toString(E::eParameterDouble(3)),
        KxEnumToString::toString(E::eParameterString(0)), KxEnumToString::toString(E::eParameterBinary(0)),
        KxEnumToString::toString(E::eEvent(8)), KxEnumToString::toString(E::eTouchEvent(1))})
    EXPECT_STREQ(text, "toString() unimplemented");
}

}  // namespace
