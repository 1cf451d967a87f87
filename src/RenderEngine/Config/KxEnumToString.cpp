/*
 * Maps enumeration values to constant texts by using the value as an index into a table. Row()
 * checks the range for all the tables, and ModeRow() adds a name for -1 on top of it. The order of
 * each table must therefore follow its enumeration, which the size assertions cannot check.
 * Enumerations without a table answer with a fixed text, so the functions here never return null.
 */
#include "RenderEngine/Config/KxEnumToString.h"

#include <iterator>

namespace {

// The row of a table indexed from 0, or the fallback for a value outside it.
template <size_t N>
const char* Row(const char* const (&table)[N], long value, const char* fallback) {
  // The test for negative values comes first, because a negative value cast to size_t would become
  // a huge number. With 8 rows, 7 gives the last row and 8 the fallback.
  return (value >= 0 && static_cast<size_t>(value) < N) ? table[value] : fallback;
}

// Indexed by raster mode, in step with s_rasterKeys below: a mode added to one table needs a row
// at the same place in the other.
const char* const s_rasterNames[] = {
    "Aerial",         "Aerial w/Labels",     "Road", "Terrain Aerial", "Terrain Aerial w/Labels",
    "Terrain Raster Road", "Heightmap As Raster", "NONE",
};

// Modes 1 and 2, and 3 and 4, share a key: the document has none for the
// labelled modes of their own.
const char* const s_rasterKeys[] = {
    "view.defaults.show_aerial_photos",      "view.defaults.show_raster_road",
    "view.defaults.show_raster_road",        "view.defaults.show_terrain_aerial",
    "view.defaults.show_terrain_aerial",     "view.defaults.show_terrain_raster_road",
    "view.defaults.show_heightmap_as_raster",
    "toJSONLocation() IKxMapEngine::eRasterEnable unimplemented",
};

// Indexed by eParameterBool, whose order differs from that of the show flags, so rows cannot be
// copied across from that list by position.
const char* const s_boolKeys[] = {
    "view.defaults.show_car",
    "view.defaults.show_adi",
    "view.defaults.show_route",
    "view.defaults.show_map_scale",
    "map.english_units",
    "view.defaults.show_regions",
    "view.defaults.show_roads",
    "view.defaults.show_2d_annotations",
    "view.defaults.show_3d_annotations",
    "view.defaults.show_model_annotations",
    "view.defaults.show_2d_text",
    "view.defaults.show_debug_grid",
    "view.defaults.show_traffic_highlight",
    "view.defaults.show_traffic_incidents",
    "view.defaults.show_breadcrumbs",
    "view.defaults.show_3d_text",
    "view.defaults.show_landmarks",
    "breadcrumb.record",
    "view.defaults.show_sky",
    "view.defaults.show_screen_annotations",
    "view.defaults.disable_vehicle_smoothing",
    "view.defaults.show_debug_info",
    "view.danger_cone.enabled",
    "vehicle.range_rings.enabled",
    "view.low_detail",
    "traffic_rules.drive_right_side",
    "view.defaults.show_billboard_label_annotations",
    "view.defaults.show_stats_graph",
};
// Compares counts alone: a missing row stops the build, but two swapped rows still compile and
// give each parameter the other's key.
static_assert(std::size(s_boolKeys) == KxMapEngineEnums::eParameterBool_Count, "one key per bool parameter");

// Indexed by eParameterDouble. A new parameter needs its key at the position of its enumeration
// value, not simply at the end.
const char* const s_doubleKeys[] = {
    "vehicle.model_scale",
    "view.defaults.adi_latitude",
    "view.defaults.adi_longitude",
    "view.default_vertical_offset",
    "view.defaults.lod_bias",
    "view.default_declination_2d",
    "view.default_declination_3d",
    "view.default_horizontal_offset",
    "view.default_annotation_scale_2d",
    "view.default_annotation_scale_3d",
    "view.danger_cone.angle_degrees",
    "view.danger_cone.radius_meters",
    "view.default_eye_distance",
    "view.overlay_alpha",
};
static_assert(std::size(s_doubleKeys) == KxMapEngineEnums::eParameterDouble_Count, "one key per double parameter");

const char* const s_tileDataNames[] = {
    "Vector Data",   "Traffic Data",         "Route Data",       "Annotation Data", "Landmark Data",
    "Aerial Data",   "Aerial w/labels Data", "Raster Road Data", "Terrain Data",    "End tile data enumerations",
};
// The end marker has a row of its own, hence one more row than there are kinds.
static_assert(std::size(s_tileDataNames) == eTileDataType_End + 1, "one name per tile data kind");

// The three tables of modes start at value 0. Their -1 has no row here and is answered by
// ModeRow().
const char* const s_orientationNames[] = {"PortraitBottom", "PortraitTop", "LandscapeLeft", "LandscapeRight"};
const char* const s_renderingModeNames[] = {"3D", "3DNorthUp", "3DHeadingUp", "2D", "2DNorthUp", "2DHeadingUp"};
const char* const s_interactionModeNames[] = {"None", "PanAndZoom", "FollowVehicle", "RotateAroundPt", "FreeLook"};

// The tables of modes also name -1.
template <size_t N>
const char* ModeRow(const char* const (&table)[N], long value, const char* fallback) {
  // -1 must be caught before Row(), which would treat it like any other negative value. So -1
  // gives "Invalid", while -2 gives the fallback.
  return value == -1 ? "Invalid" : Row(table, value, fallback);
}

// Stand for enumerations that have no table. They are ordinary non-null texts, so a caller has to
// compare the contents to notice them.
const char* const s_toStringUnimplemented = "toString() unimplemented";
const char* const s_toJSONLocationUnimplemented = "toJSONLocation() unimplemented";

}  // namespace

// A raster mode outside the table counts as mode 0.
const char* KxEnumToString::toString(KxMapEngineEnums::eRasterEnable value) {
  // Value 7 gives "NONE", but 8 or -1 gives "Aerial".
  return Row(s_rasterNames, value, s_rasterNames[0]);
}

// Falls back to the aerial photo key for a mode outside the table, whereas mode 7 gives the
// message in the last row, which is no key. Since some modes share a key, the mode cannot be
// recovered from the result.
const char* KxEnumToString::toJSONLocation(KxMapEngineEnums::eRasterEnable value) {
  return Row(s_rasterKeys, value, s_rasterKeys[0]);
}

// eParameterBool_Count is the first value past the table and gives the message. The message is not
// a key, so check the value before using the result for a lookup.
const char* KxEnumToString::toJSONLocation(KxMapEngineEnums::eParameterBool value) {
  return Row(s_boolKeys, value, "Invalid enum specified in toJSONLocation for boolean parameter");
}

const char* KxEnumToString::toJSONLocation(KxMapEngineEnums::eParameterDouble value) {
  return Row(s_doubleKeys, value, "Invalid enum specified in toJSONLocation for double parameter");
}

// eTileDataType_End is still inside the table and gives its own row. The error text starts one
// value later.
const char* KxEnumToString::toString(eTileDataType value) {
  return Row(s_tileDataNames, value, "Error in toString(eTileDataType)");
}

// Values 0 to 3 have names and -1 gives "Invalid"; 4 already gives the fallback.
const char* KxEnumToString::toString(KxMapEngineEnums::eOrientation value) {
  return ModeRow(s_orientationNames, value, "Invalid enum specified for Orientation");
}

const char* KxEnumToString::toString(KxMapEngineEnums::eRenderingMode value) {
  return ModeRow(s_renderingModeNames, value, "Invalid enum specified for Rendering Mode");
}

const char* KxEnumToString::toString(KxMapEngineEnums::eInteractionMode value) {
  return ModeRow(s_interactionModeNames, value, "Invalid enum specified for Interaction Mode");
}

// The overloads from here on ignore their argument and give the same text for every value.
const char* KxEnumToString::toString(KxMapEngineEnums::eParameterBool) { return s_toStringUnimplemented; }
const char* KxEnumToString::toString(KxMapEngineEnums::eParameterDouble) { return s_toStringUnimplemented; }
const char* KxEnumToString::toString(KxMapEngineEnums::eParameterString) { return s_toStringUnimplemented; }
const char* KxEnumToString::toString(KxMapEngineEnums::eParameterBinary) { return s_toStringUnimplemented; }
const char* KxEnumToString::toString(KxMapEngineEnums::eEvent) { return s_toStringUnimplemented; }
const char* KxEnumToString::toString(KxMapEngineEnums::eTouchEvent) { return s_toStringUnimplemented; }

const char* KxEnumToString::toJSONLocation(KxMapEngineEnums::eParameterString) { return s_toJSONLocationUnimplemented; }
const char* KxEnumToString::toJSONLocation(KxMapEngineEnums::eParameterBinary) { return s_toJSONLocationUnimplemented; }
