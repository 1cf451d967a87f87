// The decoder's style look-ups: type codes and subtypes of a vector tile to
// the style names of the view configuration, spelled as the view's keys are.
#include <cassert>
#include <iterator>

#include "GenericProxy/Decoders/KxProtoBufToVectorDataTSI.h"
#include "foundation/Init.h"
#include "map.vector.pb.h"

using StyleMap = KxProtoBufToVectorDataTSI::StyleMap;

// Null is a constant initialiser, so all five pointers are already null before any library static
// runs. A look-up made that early gets its fallback instead of reading an unset pointer.
StyleMap* KxProtoBufToVectorDataTSI::s_PoiIconStyleMap = nullptr;
StyleMap* KxProtoBufToVectorDataTSI::s_PoiCityIconMap = nullptr;
StyleMap* KxProtoBufToVectorDataTSI::s_PolygonBuildingTypeMap = nullptr;
StyleMap* KxProtoBufToVectorDataTSI::s_RailStyleMap = nullptr;
StyleMap* KxProtoBufToVectorDataTSI::s_BorderStyleMap = nullptr;

// Built when the library loads: in this unit, so that whatever uses the
// look-ups also links their tables' initialiser.
static Kx::Foundation::Init s_decoderInit(&KxProtoBufToVectorDataTSI::InitDecoder);

namespace {

// The value of `key` in `table`, else `fallback`; an absent table (outside the
// module's lifetime) reads as empty.
std::string Look(const StyleMap* table, const std::string& key, const std::string& fallback) {
  if (table) {
    const auto found = table->find(key);
    // The style is returned as a copy, so callers hold no reference into the table.
    if (found != table->end()) return found->second;
  }
  return fallback;
}

}  // namespace

// The first table's pointer doubles as the "already built" mark for all five. The check takes no
// lock, so the first true call has to finish before another thread decodes.
void KxProtoBufToVectorDataTSI::InitDecoder(bool init) {
  // Built once and never freed, also when the last initialiser goes with the
  // library's statics: tile workers may decode while the process exits.
  if (!init || s_PoiIconStyleMap) return;
  // This builder sets the pointer tested above. Calling it alone beforehand would make InitDecoder
  // return early and leave the other four tables null, with their look-ups giving only fallbacks.
  BuildIconStyleMap();
  BuildCityIconMap();
  BuildPolygonBuildingMap();
  BuildRailStyleMap();
  BuildBorderMap();
}

void KxProtoBufToVectorDataTSI::BuildIconStyleMap() {
  // A second build would replace the table under its readers and leak the first one. The assert
  // vanishes when NDEBUG is defined, so callers must keep to one call.
  assert(s_PoiIconStyleMap == 0);
  // Keys are compared as text and must match the tile's subtype exactly. "7311" gives
  // "petrol_station", which PoiTypeTo2dLabel turns into "poi_annotations.petrol_station"; a
  // subtype not listed here ends as "poi_annotations.default".
  s_PoiIconStyleMap = new StyleMap{
      {"7310", "vehicle_repair_facility"},
      {"7311", "petrol_station"},
      {"7313", "parking_garage"},
      {"7314", "hotel_or_motel"},
      {"7315", "restaurant"},
      {"7316", "tourist_office"},
      {"7317", "museum"},
      {"7318", "theatre"},
      {"7321", "hospital_or_polyclinic"},
      {"7322", "police_station"},
      {"7324", "post_office"},
      {"7328", "bank"},
      {"7332", "supermarkets_and_hypermarkets"},
      {"7339", "place_of_worship"},
      {"7352", "ferry_terminal"},
      {"7356", "airline_access"},
      {"7365", "embassy"},
      {"7369", "open_parking_area"},
      {"7372", "school"},
      {"7373", "shopping_centre"},
      {"7374", "stadium"},
      {"7375", "toll_booth"},
      {"7376", "tourist_attraction"},
      {"7377", "university_or_college"},
      {"7380", "railway_station"},
      {"7383", "airport"},
      {"7385", "exhibition_or_conference_centre"},
      {"7391", "medical_service"},
      {"7392", "fire_brigade"},
      {"7395", "rest_area"},
      {"9101", "golf_course"},
      {"9107", "library"},
      {"9110", "commuter_rail_station"},
      {"9112", "amusement_park"},
      {"9126", "automobile_dealership"},
      {"9139", "industrial_zone"},
      {"9200", "point_address"},
      {"9352", "company"},
      {"9357", "beach"},
      {"9362", "park_and_recreation_area"},
      {"9364", "mountain_peak"},
      {"9377", "convention_centre"},
      {"9382", "commercial_building"},
      {"9383", "industrial_building"},
      {"9387", "forest_area"},
      {"9525", "government_office"},
      {"9591", "cemetery"},
      {"9904", "building"},
      {"9906", "church"},
      {"9910", "car_dealer"},
      {"9918", "natural_reserve"},
      {"9919", "prison"},
      {"9942", "public_transport_stop"},
      {"9989", "taxi_stand"},
      {"9998", "bar_or_pub"},
  };
}

void KxProtoBufToVectorDataTSI::BuildCityIconMap() {
  // The names carry no view prefix because DecodePoint adds "city_annotations." itself: "3.1" is
  // drawn as "city_annotations.capital_city_small".
  assert(s_PoiCityIconMap == 0);
  // Size class 1..5, then 1 national capital, 2 state capital, 3 other.
  s_PoiCityIconMap = new StyleMap{
      {"1.1", "capital_town_small"},   {"1.2", "state_capital_town_small"},   {"1.3", "town_small"},
      {"2.1", "capital_town_large"},   {"2.2", "state_capital_town_large"},   {"2.3", "town_large"},
      {"3.1", "capital_city_small"},   {"3.2", "state_capital_city_small"},   {"3.3", "city_small"},
      {"4.1", "capital_city_medium"},  {"4.2", "state_capital_city_medium"},  {"4.3", "city_medium"},
      {"5.1", "capital_city_large"},   {"5.2", "state_capital_city_large"},   {"5.3", "city_large"},
  };
}

void KxProtoBufToVectorDataTSI::BuildPolygonBuildingMap() {
  assert(s_PolygonBuildingTypeMap == 0);
  // Read only for area type 1. A subtype not listed keeps the plain "building" style, so a new
  // entry changes the look of areas that are already drawn.
  s_PolygonBuildingTypeMap = new StyleMap{
      {"200000002", "cemetery_ground"},
      {"200000019", "golf_course_ground"},
      {"200000023", "shopping_center_ground"},
      {"200000027", "industrial_area"},
      {"200000028", "industrial_harbor_area"},
      {"200000033", "stadium_ground"},
      {"2000123", "golf_course"},
      {"2000124", "shopping_centre"},
      {"2000420", "cemetery"},
  };
}

void KxProtoBufToVectorDataTSI::BuildRailStyleMap() {
  assert(s_RailStyleMap == 0);
  // Metro lines by subtype; several subtypes share one style.
  s_RailStyleMap = new StyleMap{
      {"86010001", "metro_38"}, {"86010002", "metro_33"}, {"86010004", "metro_21"},
      {"86010005", "metro_19"}, {"86010008", "metro_24"}, {"86010010", "metro_25"},
      {"86010013", "metro_1"},  {"86010021", "metro_7"},  {"86010031", "metro_38"},
      {"86010032", "metro_27"}, {"86010033", "metro_11"}, {"86010034", "metro_35"},
      {"86010095", "metro_19"}, {"86020001", "metro_22"}, {"86020002", "metro_33"},
      {"86020003", "metro_16"}, {"86020004", "metro_18"}, {"86020005", "metro_32"},
      {"86020008", "metro_10"}, {"86020021", "metro_16"}, {"86020031", "metro_15"},
      {"86021000", "metro_23"}, {"86021001", "metro_37"}, {"86021002", "metro_26"},
      {"86021003", "metro_9"},  {"86021004", "metro_19"}, {"86021005", "metro_8"},
      {"86021006", "metro_34"}, {"86021007", "metro_6"},  {"86021008", "metro_17"},
      {"86021009", "metro_30"}, {"86021010", "metro_2"},  {"86021011", "metro_3"},
      {"86021013", "metro_28"}, {"86021021", "metro_3"},  {"86022000", "metro_12"},
      {"86022001", "metro_20"}, {"86022009", "metro_31"}, {"86024001", "metro_36"},
      {"86025001", "metro_20"}, {"86025002", "metro_13"}, {"86025021", "metro_14"},
      {"86027001", "metro_29"}, {"86411003", "metro_5"},  {"86431003", "metro_14"},
      {"86755001", "metro_4"},  {"86755002", "metro_5"},  {"86755004", "metro_33"},
  };
}

void KxProtoBufToVectorDataTSI::BuildBorderMap() {
  assert(s_BorderStyleMap == 0);
  // Read only for line type 3. A subtype not listed gets "unknown_border", so the border still has
  // a style name.
  s_BorderStyleMap = new StyleMap{
      {"909996", "stateborder"},
      {"907196", "nationborder"},
      {"100000003", "cn_country_border_special"},
      {"100000005", "cn_country_border"},
      {"100000006", "cn_province_border"},
      {"100000007", "cn_disputed_country_border"},
      {"100000008", "cn_disputed_province_border"},
      {"100000009", "cn_hongkong_border"},
      {"100000010", "cn_south_sea_border"},
  };
}

// The type code is the index into the array, so the order of the names is part of the tile format:
// 1 is "highway", 15 is "service", and 16 gives an empty name. DecodeRoads sorts roads into 16
// groups and skips higher codes, so a name added here needs a larger group array there too.
std::string KxProtoBufToVectorDataTSI::RoadTypeToEdge(int roadType) {
  static const char* const kStyles[] = {
      "unknown",   "highway",   "arterial", "street",        "smallstreet", "highwayramp", "ramp",   "ferryboat",
      "localramp", "smallramp", "private",  "non_navigable", "pedestrian",  "cycleway",    "layout", "service",
  };
  // The size is cast to int to keep the comparison signed, and the test for a negative code must
  // stay, since such a code would index before the array.
  if (roadType < 0 || roadType >= int(std::size(kStyles))) return std::string();
  return kStyles[roadType];
}

std::string KxProtoBufToVectorDataTSI::AreaTypeToPolygon(int areaType, const std::string& subType) {
  // Indexed by type code like the road names, so unused entries must keep their place. DecodeAreas
  // skips type 18, "builtup", but removing the name would shift "cn_expo" away from 19.
  static const char* const kStyles[] = {
      "unknown",     "building",  "woodland", "beach",      "park",            "island",      "airport",
      "aircraft_road", "pedestrian", "military", "reservation", "ELEVATION",    "colonia",     "congestion",
      "hurricane_prone", "flood_prone", "tsunami_prone", "water", "builtup",     "cn_expo",
  };
  if (areaType < 0 || areaType >= int(std::size(kStyles))) return std::string();
  // Buildings are refined by subtype: "2000420" gives "cemetery", while an unlisted one stays
  // "building".
  if (areaType == 1) return Look(s_PolygonBuildingTypeMap, subType, "building");
  return kStyles[areaType];
}

std::string KxProtoBufToVectorDataTSI::LineTypeToEdge(int lineType, const std::string& subType) {
  switch (lineType) {
    case 0:
      return "unknown";
    case 1:
      // Only the exact subtype "500422" is a stream; any other value, or none, becomes a canal.
      return subType == "500422" ? "stream" : "canal";
    case 2:
      // Unlisted subtypes fall back to the general "rail" style, so only the metro lines in the
      // table get a style of their own.
      return Look(s_RailStyleMap, subType, "rail");
    case 3:
      return Look(s_BorderStyleMap, subType, "unknown_border");
    case 5:
      return "runway";
    case 6:
      return "taxiway";
    default:  // 4 has no style
      return std::string();
  }
}

// Builds the part of a shield's name that follows "annotations.highway_". Number "101" with
// country "US" and subtype "f.a" gives "US" + "A_" + "3", that is "USA_3".
std::string KxProtoBufToVectorDataTSI::RoadIconStyleName(const std::string& number, const std::string& country,
                                                         const std::string& subType) {
  // Tested before the length, so an exit with a name longer than 7 characters still gets its icon.
  if (subType == "x") return "exit";
  // The icon names count the number's characters in one digit.
  if (number.size() > 7) return std::string();
  // The limit of 7 keeps this a single digit character. The size is in bytes, so a multi-byte
  // character counts more than once; an empty number gives "0".
  const std::string digits(1, char('0' + number.size()));
  // The country argument is not used here: a three-character number gives "HK_3" whatever the
  // country.
  if (subType == "f.h") return "HK_" + digits;
  // Built on the first call, which C++ makes safe between threads, and never freed, so late
  // decoding can still read it.
  static const auto* const kFamilies = new std::map<std::string, std::string>{
      {"f.a", "A_"}, {"f.b", "B_"}, {"f.c", "C_"}, {"f.d", "D_"}, {"f.e", "E_"},
  };
  const auto family = kFamilies->find(subType);
  // An unknown family gives an empty name, which makes DecodePoint leave the shield out.
  if (family == kFamilies->end()) return std::string();
  return country + family->second + digits;
}

std::string KxProtoBufToVectorDataTSI::PoiIconStyleName(const std::string& subType) {
  return Look(s_PoiIconStyleMap, subType, "default");
}

std::string KxProtoBufToVectorDataTSI::CityTypeToLabelStyle(const std::string& subType) {
  return Look(s_PoiCityIconMap, subType, "city");
}

namespace {

// The style of a subtype letter among `styles`, else `fallback`.
std::string BySubType(const std::string& subType, const std::map<std::string, std::string>& styles,
                      const std::string& fallback) {
  const auto found = styles.find(subType);
  return found == styles.end() ? fallback : found->second;
}

// The label tables are never destroyed: tile workers decode up to the
// process's end.
const std::map<std::string, std::string>& kRoadLabels2d = *new std::map<std::string, std::string>{
    {"h", "flat_labels.highway"},
    {"a", "flat_labels.arterial"},
    {"s", "flat_labels.street"},
    {"f", "flat_labels.ferryboat"},
};
// Unlike the tables read through Look, these references have no null check. They are bound while
// this unit's statics are set up, so other units' static initialisers must not call the label
// look-ups.
const std::map<std::string, std::string>& kRoadLabels3d = *new std::map<std::string, std::string>{
    {"h", "billboard_labels.highway"},
    {"a", "billboard_labels.arterial"},
    {"s", "billboard_labels.street"},
    {"f", "billboard_labels.ferryboat"},
};
const std::map<std::string, std::string>& kAreaLabels = *new std::map<std::string, std::string>{
    {"p", "flat_labels.park"},
    {"w", "flat_labels.water"},
    {"b", "flat_labels.building"},
};
// Letters are reused between main types: "s" is a state here but a street in the road tables. The
// tables therefore cannot be merged.
const std::map<std::string, std::string>& kRegionLabels = *new std::map<std::string, std::string>{
    {"c", "flat_labels.country"},
    {"s", "flat_labels.state"},
};

}  // namespace

// DecodePoint skips a point when both this name and the 3D one are empty, so an empty result here
// is how a type is hidden.
std::string KxProtoBufToVectorDataTSI::PoiTypeTo2dLabel(const com::koramex::proto::map::PointFeature& feature) {
  const std::string& subType = feature.subtype();
  switch (feature.maintype()) {
    case 1:
      return BySubType(subType, kRoadLabels2d, std::string());
    case 2: {
      // The default matters only to direct callers: DecodePoint draws no type 2 point that lacks a
      // country.
      const std::string country = feature.has_country() ? feature.country() : "US";
      const std::string icon = RoadIconStyleName(feature.name(), country, subType);
      // The prefix is added only to a real icon name. Otherwise "annotations.highway_" alone would
      // pass DecodePoint's test for empty names.
      return icon.empty() ? std::string() : "annotations.highway_" + icon;
    }
    case 3:
      // These two words are not view styles. DecodePoint compares them to choose between a full
      // arrow and a label line, so both places must change together.
      return subType == "t" ? "line" : "arrow";
    case 4:
      return BySubType(subType, kAreaLabels, "flat_labels.other");
    case 5:
      // Returned without a prefix, unlike the points of interest below, because DecodePoint adds
      // it.
      return CityTypeToLabelStyle(subType);
    case 6:
      return "poi_annotations." + PoiIconStyleName(subType);
    case 7:
      return BySubType(subType, kRegionLabels, std::string());
    case 8:
      return "flat_labels.house_number";
    default:  // 0 and 9 are not shown
      return std::string();
  }
}

std::string KxProtoBufToVectorDataTSI::PoiTypeTo3dLabel(const com::koramex::proto::map::PointFeature& feature) {
  switch (feature.maintype()) {
    case 1:
      // The fallback is not empty, so a road name with an unlisted letter is still labelled in 3D
      // although its 2D name is empty.
      return BySubType(feature.subtype(), kRoadLabels3d, "billboard_labels.default");
    case 2:
      return PoiTypeTo2dLabel(feature);
    default:
      // For types 4, 7 and 8 DecodePoint still puts this empty name into the label's style set,
      // beside the 2D one.
      return std::string();
  }
}
