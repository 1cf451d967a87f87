// The decoder's style look-ups: type codes and subtypes to the view's style
// names.
#include <gtest/gtest.h>

#include <string>

#include "GenericProxy/Decoders/KxProtoBufToVectorDataTSI.h"
#include "map.vector.pb.h"

namespace {

using D = KxProtoBufToVectorDataTSI;
namespace pb = com::koramex::proto::map;

// A null argument leaves its field unset, which is not the same as setting it to an empty string.
// The cast lets the case tables give types as plain numbers.
pb::PointFeature Point(int type, const char* subType = nullptr, const char* name = nullptr,
                       const char* country = nullptr) {
  pb::PointFeature point;
  point.set_maintype(static_cast<pb::PointType>(type));
  if (subType) point.set_subtype(subType);
  if (name) point.set_name(name);
  if (country) point.set_country(country);
  return point;
}

TEST(KxVectorStyleTables, TheLibraryBuildsAllFiveTables) {
  // This has to be an ASSERT: the size checks below dereference all five pointers, and a null one
  // would crash the test program.
  ASSERT_TRUE(D::s_PoiIconStyleMap && D::s_PoiCityIconMap && D::s_PolygonBuildingTypeMap && D::s_RailStyleMap &&
              D::s_BorderStyleMap);
  // The counts pin the tables' contents, so adding or removing a style means changing the number
  // here too.
  EXPECT_EQ(D::s_PoiIconStyleMap->size(), 55u);
  EXPECT_EQ(D::s_PoiCityIconMap->size(), 15u);
  EXPECT_EQ(D::s_PolygonBuildingTypeMap->size(), 9u);
  EXPECT_EQ(D::s_RailStyleMap->size(), 48u);
  EXPECT_EQ(D::s_BorderStyleMap->size(), 9u);
}

// Tile workers may decode while the process exits, after the library's last
// initialiser went with its statics: the tables stay, and a new initialiser
// finds them built.
TEST(KxVectorStyleTables, TheTablesOutliveTheLastInitialiser) {
  // The address is taken first, so the comparisons below can tell a table that stayed from one
  // that was freed and built again.
  const D::StyleMap* const rail = D::s_RailStyleMap;
  D::InitDecoder(false);
  EXPECT_EQ(D::s_RailStyleMap, rail);
  // Look-ups are made as well, because an unchanged pointer alone would not show that the entries
  // can still be read.
  EXPECT_EQ(D::LineTypeToEdge(2, "86010001"), "metro_38");
  EXPECT_EQ(D::PoiIconStyleName("7311"), "petrol_station");
  // This call balances the false one above, so tests that run later in the same process start from
  // the same state.
  D::InitDecoder(true);
  EXPECT_EQ(D::s_RailStyleMap, rail);
}

TEST(KxVectorStyleTables, RoadTypes) {
  // The position in the array is the type code, so type 3 is "street" and type 15 is "service".
  // The order must not change.
  const char* const styles[] = {"unknown",   "highway",   "arterial", "street",        "smallstreet", "highwayramp",
                                "ramp",      "ferryboat", "localramp", "smallramp",    "private",     "non_navigable",
                                "pedestrian", "cycleway", "layout",   "service"};
  for (int type = 0; type < 16; ++type) EXPECT_EQ(D::RoadTypeToEdge(type), styles[type]) << type;
  // One past the last type and a negative type both give an empty name, so a type code from a tile
  // cannot index outside the names.
  EXPECT_EQ(D::RoadTypeToEdge(16), "");
  EXPECT_EQ(D::RoadTypeToEdge(-1), "");
}

TEST(KxVectorStyleTables, AreaTypes) {
  // Here too the position is the type code. Type 1 gives "building" in the loop because its
  // subtype is empty.
  const char* const styles[] = {"unknown",     "building",   "woodland",        "beach",       "park",
                                "island",      "airport",    "aircraft_road",   "pedestrian",  "military",
                                "reservation", "ELEVATION",  "colonia",         "congestion",  "hurricane_prone",
                                "flood_prone", "tsunami_prone", "water",        "builtup",     "cn_expo"};
  for (int type = 0; type < 20; ++type) EXPECT_EQ(D::AreaTypeToPolygon(type, ""), styles[type]) << type;
  EXPECT_EQ(D::AreaTypeToPolygon(20, ""), "");
  // Buildings by subtype; without one, or with an unknown one, "building".
  EXPECT_EQ(D::AreaTypeToPolygon(1, "2000124"), "shopping_centre");
  EXPECT_EQ(D::AreaTypeToPolygon(1, "200000033"), "stadium_ground");
  EXPECT_EQ(D::AreaTypeToPolygon(1, "42"), "building");
  EXPECT_EQ(D::AreaTypeToPolygon(4, "2000124"), "park") << "only buildings read the subtype";
}

TEST(KxVectorStyleTables, LineTypes) {
  struct Case {
    int type;
    const char* subType;
    const char* style;
  };
  // Types 1, 2 and 3 read the subtype and have a fallback: type 2 with "1" gives "rail", type 3
  // with "1" gives "unknown_border". Several subtypes may share a style, as the two "metro_38"
  // rows do. Types 4 and 7 have no style at all.
  const Case cases[] = {
      {0, "", "unknown"},         {1, "500422", "stream"},   {1, "", "canal"},
      {2, "86010001", "metro_38"}, {2, "86010031", "metro_38"}, {2, "86755004", "metro_33"},
      {2, "1", "rail"},           {3, "909996", "stateborder"}, {3, "907196", "nationborder"},
      {3, "100000010", "cn_south_sea_border"}, {3, "1", "unknown_border"}, {4, "", ""},
      {5, "", "runway"},          {6, "", "taxiway"},        {7, "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(D::LineTypeToEdge(c.type, c.subType), c.style) << c.type << " " << c.subType;
}

TEST(KxVectorStyleTables, PointStyles) {
  struct Case {
    pb::PointFeature point;
    const char* style2d;
    const char* style3d;
  };
  // An unknown subtype ends differently by type: type 1 keeps only a 3D default, type 4 falls back
  // to "flat_labels.other", type 6 to the default icon, and type 7 gets nothing. The first type 2
  // row sets no country and still expects "USB_3", while an empty country adds no prefix in the
  // icon name test below. Unset and empty therefore differ.
  const Case cases[] = {
      {Point(1, "h"), "flat_labels.highway", "billboard_labels.highway"},
      {Point(1, "a"), "flat_labels.arterial", "billboard_labels.arterial"},
      {Point(1, "s"), "flat_labels.street", "billboard_labels.street"},
      {Point(1, "f"), "flat_labels.ferryboat", "billboard_labels.ferryboat"},
      {Point(1, "x"), "", "billboard_labels.default"},
      {Point(2, "f.b", "101"), "annotations.highway_USB_3", "annotations.highway_USB_3"},
      {Point(2, "f.a", "9", "DE"), "annotations.highway_DEA_1", "annotations.highway_DEA_1"},
      {Point(2, "x", "Exit 3", "US"), "annotations.highway_exit", "annotations.highway_exit"},
      {Point(2, "q", "101"), "", ""},
      {Point(2, "f.a", "12345678"), "", ""},
      {Point(3, "t"), "line", ""},
      {Point(3), "arrow", ""},
      {Point(4, "p"), "flat_labels.park", ""},
      {Point(4, "w"), "flat_labels.water", ""},
      {Point(4, "b"), "flat_labels.building", ""},
      {Point(4, "c"), "flat_labels.other", ""},
      {Point(4, "z"), "flat_labels.other", ""},
      {Point(5, "3.3"), "city_small", ""},
      {Point(5, "5.1"), "capital_city_large", ""},
      {Point(5, "6.1"), "city", ""},
      {Point(6, "9942"), "poi_annotations.public_transport_stop", ""},
      {Point(6, "4711"), "poi_annotations.default", ""},
      {Point(7, "c"), "flat_labels.country", ""},
      {Point(7, "s"), "flat_labels.state", ""},
      {Point(7, "x"), "", ""},
      {Point(8), "flat_labels.house_number", ""},
      {Point(0, "h"), "", ""},
      {Point(9, "h"), "", ""},
  };
  for (const Case& c : cases) {
    // A failed comparison prints only the two style names, so the trace adds the type, subtype and
    // name that tell which row it was.
    SCOPED_TRACE(std::to_string(c.point.maintype()) + " " + c.point.subtype() + " " + c.point.name());
    EXPECT_EQ(D::PoiTypeTo2dLabel(c.point), c.style2d);
    EXPECT_EQ(D::PoiTypeTo3dLabel(c.point), c.style3d);
  }
}

TEST(KxVectorStyleTables, ShieldIconNames) {
  struct Case {
    const char* number;
    const char* country;
    const char* subType;
    const char* icon;
  };
  // The name is the country, the capital of the letter after "f.", and the length of the number:
  // "101", "US", "f.a" gives US, A and 3, so "USA_3". The "f.h" rows give "HK" whatever the
  // country. Seven characters are the longest with an icon, and an empty number counts as 0.
  // Subtype "x" gives "exit" at any length, since it does not use the number.
  const Case cases[] = {
      {"101", "US", "f.a", "USA_3"}, {"101", "US", "f.b", "USB_3"}, {"7", "CA", "f.c", "CAC_1"},
      {"12", "MX", "f.d", "MXD_2"},  {"12", "", "f.e", "E_2"},      {"1234", "US", "f.h", "HK_4"},
      {"1234", "", "f.h", "HK_4"},   {"", "US", "f.a", "USA_0"},    {"1234567", "US", "f.a", "USA_7"},
      // Longer numbers have no icon: the shield is skipped.
      {"12345678", "US", "f.a", ""}, {"12345678", "US", "f.h", ""}, {"12345678", "US", "x", "exit"},
      {"101", "US", "x", "exit"},    {"101", "US", "f.z", ""},     {"101", "US", "", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(D::RoadIconStyleName(c.number, c.country, c.subType), c.icon) << c.number << " " << c.subType;
}

}  // namespace
