// Every generated message: its type name, its defaults, and a round trip of
// every field through the accessors, the serialiser and the parse helper.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "KxBuildingModelProto.pb.h"
#include "KxMapModelData.pb.h"
#include "common.pb.h"
#include "map.common.pb.h"
#include "map.traffic.pb.h"
#include "map.vector.pb.h"
#include "proto/KxProtoParse.h"
#include "services.pb.h"

namespace cmn = com::koramex::proto;
namespace map = com::koramex::proto::map;
namespace bld = KxBuildingModelProto;
namespace mdl = KxMapModelData;
using com::koramex::proto::KxProtoParse;
using com::koramex::proto::KxProtoParse_Ok;

namespace {

// Serialises, parses back and checks that every byte landed in a declared
// field (nothing went to the unknown-field store) and re-serialises equally.
template <typename T>
T RoundTrip(const T& original) {
  // The partial serialiser does not check required fields, so an incomplete message gets as far as
  // the parse below, which reports it. A caller must therefore fill in all required fields, or the
  // Ok expectation fails.
  const std::string bytes = original.SerializePartialAsString();
  T parsed;
  // EXPECT and not ASSERT, because gtest's fatal assertions return without a value and cannot be
  // used in a function that returns T.
  EXPECT_EQ(KxProtoParse(parsed, bytes.data(), bytes.size()), KxProtoParse_Ok)
      << original.GetTypeName();
  EXPECT_TRUE(parsed.unknown_fields().empty()) << original.GetTypeName();
  // Comparing the bytes covers all fields set by the caller, which is why the tests below look at
  // only a few values by hand.
  EXPECT_EQ(parsed.SerializePartialAsString(), bytes) << original.GetTypeName();
  return parsed;
}

}  // namespace

TEST(MessageSchema, TypeNamesArePackageQualified) {
  // The default instances live as long as the program, so raw pointers to them are fine in the
  // table. The package matters: BuildingBlockRef and BuildingBlockList exist both in the map
  // package and in KxBuildingModelProto, and only the full name tells them apart.
  const std::vector<std::pair<const google::protobuf::MessageLite*, std::string>> cases = {
      {&cmn::LatLon::default_instance(), "com.koramex.proto.LatLon"},
      {&cmn::Address::default_instance(), "com.koramex.proto.Address"},
      {&cmn::Street::default_instance(), "com.koramex.proto.Street"},
      {&cmn::SearchQuery::default_instance(), "com.koramex.proto.SearchQuery"},
      {&cmn::Facet::default_instance(), "com.koramex.proto.Facet"},
      {&cmn::Currency::default_instance(), "com.koramex.proto.Currency"},
      {&cmn::NameValuePair::default_instance(), "com.koramex.proto.NameValuePair"},
      {&cmn::Context::default_instance(), "com.koramex.proto.Context"},
      {&cmn::ApplicationContext::default_instance(), "com.koramex.proto.ApplicationContext"},
      {&cmn::UserContext::default_instance(), "com.koramex.proto.UserContext"},
      {&cmn::TransactionContext::default_instance(), "com.koramex.proto.TransactionContext"},
      {&cmn::NetworkContext::default_instance(), "com.koramex.proto.NetworkContext"},
      {&cmn::ServiceStatus::default_instance(), "com.koramex.proto.ServiceStatus"},
      {&map::TrafficRequest::default_instance(), "com.koramex.proto.map.TrafficRequest"},
      {&map::ReportIncidentRequest::default_instance(), "com.koramex.proto.map.ReportIncidentRequest"},
      {&map::TileId::default_instance(), "com.koramex.proto.map.TileId"},
      {&map::TimeZoneResponse::default_instance(), "com.koramex.proto.map.TimeZoneResponse"},
      {&map::TrafficResponse::default_instance(), "com.koramex.proto.map.TrafficResponse"},
      {&map::TrafficFlow::default_instance(), "com.koramex.proto.map.TrafficFlow"},
      {&map::TrafficIncident::default_instance(), "com.koramex.proto.map.TrafficIncident"},
      {&map::TrafficLevelDictionary::default_instance(), "com.koramex.proto.map.TrafficLevelDictionary"},
      {&map::TrafficLevelPair::default_instance(), "com.koramex.proto.map.TrafficLevelPair"},
      {&map::VectorMapRequest::default_instance(), "com.koramex.proto.map.VectorMapRequest"},
      {&map::TfcObj::default_instance(), "com.koramex.proto.map.TfcObj"},
      {&map::Polygon::default_instance(), "com.koramex.proto.map.Polygon"},
      {&map::Polyline::default_instance(), "com.koramex.proto.map.Polyline"},
      {&map::VectorTrafficTile::default_instance(), "com.koramex.proto.map.VectorTrafficTile"},
      {&map::VectorMapTile::default_instance(), "com.koramex.proto.map.VectorMapTile"},
      {&map::FeatureName::default_instance(), "com.koramex.proto.map.FeatureName"},
      {&map::HighwayShield::default_instance(), "com.koramex.proto.map.HighwayShield"},
      {&map::RoadFeature::default_instance(), "com.koramex.proto.map.RoadFeature"},
      {&map::AreaFeature::default_instance(), "com.koramex.proto.map.AreaFeature"},
      {&map::LineFeature::default_instance(), "com.koramex.proto.map.LineFeature"},
      {&map::PointFeature::default_instance(), "com.koramex.proto.map.PointFeature"},
      {&map::BuildingBlockRef::default_instance(), "com.koramex.proto.map.BuildingBlockRef"},
      {&map::BuildingBlockList::default_instance(), "com.koramex.proto.map.BuildingBlockList"},
      {&map::BigTileConfig::default_instance(), "com.koramex.proto.map.BigTileConfig"},
      {&map::ZoomLevel::default_instance(), "com.koramex.proto.map.ZoomLevel"},
      {&bld::BuildingModel::default_instance(), "KxBuildingModelProto.BuildingModel"},
      {&bld::BuildingFootprint::default_instance(), "KxBuildingModelProto.BuildingFootprint"},
      {&bld::BuildingBlock::default_instance(), "KxBuildingModelProto.BuildingBlock"},
      {&bld::BuildingBlockRef::default_instance(), "KxBuildingModelProto.BuildingBlockRef"},
      {&bld::BuildingBlockList::default_instance(), "KxBuildingModelProto.BuildingBlockList"},
      {&bld::BuildingQuadTree::default_instance(), "KxBuildingModelProto.BuildingQuadTree"},
      {&bld::BuildingQuadTrees::default_instance(), "KxBuildingModelProto.BuildingQuadTrees"},
      {&mdl::Vertex::default_instance(), "KxMapModelData.Vertex"},
      {&mdl::Data::default_instance(), "KxMapModelData.Data"},
  };
  // A new message type needs a row of its own here; nothing finds unlisted types.
  for (const auto& [message, name] : cases) {
    EXPECT_EQ(message->GetTypeName(), name);
    // New() makes a message of the same class.
    std::unique_ptr<google::protobuf::MessageLite> fresh(message->New());
    EXPECT_EQ(fresh->GetTypeName(), name);
  }
}

TEST(MessageSchema, AbsentFieldsReadTheirDefaults) {
  // Several defaults are not zero, and 0 is not even a valid value for the function class or the
  // severity. Code that takes 0 to mean absent would be wrong; the has_ accessors give the answer.
  const map::RoadFeature& road = map::RoadFeature::default_instance();
  EXPECT_EQ(road.roadfunctionclass(), 1);
  // Here 0 is a valid direction too, so a road without the field reads differently from a road
  // that sets 0.
  EXPECT_EQ(road.roaddirection(), 4);
  EXPECT_EQ(road.roadtype(), 0);
  EXPECT_EQ(map::TrafficIncident::default_instance().incident_severity(), -1);
  EXPECT_EQ(map::TrafficRequest::default_instance().type(), map::TrafficRequest::TRAFFIC_IDS);
  EXPECT_EQ(cmn::Currency::default_instance().iso_code(), 784);
  EXPECT_EQ(cmn::Address::default_instance().country(), 1);
  EXPECT_EQ(cmn::NetworkContext::default_instance().connection_type(), 10);

  // Absent sub-messages read as empty default instances, including the
  // self-referencing quad-tree node.
  const map::PointFeature& point = map::PointFeature::default_instance();
  EXPECT_FALSE(point.has_spline());
  EXPECT_EQ(point.spline().latlon_size(), 0);
  const bld::BuildingQuadTree& node = bld::BuildingQuadTree::default_instance();
  EXPECT_FALSE(node.has_child00());
  // An absent child reads as the type's one shared default instance, whose own children are again
  // that instance. Code that walks the tree must stop on has_child, since following the getters
  // alone would never end.
  EXPECT_EQ(&node.child11().child00(), &node);
}

TEST(MessageSchema, ValidityFunctionsAcceptExactlyTheDeclaredValues) {
  // The generated checks are plain functions taking an int, so one table of function pointers can
  // serve enumerations of different types.
  struct Case {
    const char* name;
    bool (*isValid)(int);
    std::vector<int> valid;
    std::vector<int> invalid;
  };
  // The valid lists take values from the declared set, usually its two ends, and the invalid ones
  // the neighbours just outside. Enumerations with gaps get values from inside a gap as well: 0
  // for Severity between -1 and 1, 104 and 166 for Country, 150 for ResponseFormat, and 11505 and
  // 11608 for MapServiceStatus.
  const std::vector<Case> cases = {
      {"RoadSubType", map::RoadSubType_IsValid, {0, 5}, {-1, 6}},
      {"RoadDirection", map::RoadDirection_IsValid, {0, 4}, {-1, 5, 7}},
      {"RoadFunctionClass", map::RoadFunctionClass_IsValid, {1, 5}, {0, 6}},
      {"AreaType", map::AreaType_IsValid, {0, 19}, {-1, 20}},
      {"RingOrientation", map::RingOrientation_IsValid, {0, 2}, {-1, 3}},
      {"PointType", map::PointType_IsValid, {0, 9}, {-1, 10}},
      {"LineType", map::LineType_IsValid, {0, 6}, {-1, 7}},
      {"FontStyle", map::FontStyle_IsValid, {0, 3}, {-1, 4}},
      {"RoadType", map::RoadType_IsValid, {0, 15}, {-1, 16}},
      {"MapServiceStatus", map::MapServiceStatus_IsValid, {11200, 11612}, {11505, 11608, 0}},
      {"Severity", map::Severity_IsValid, {-1, 1, 4}, {0, 5, -2}},
      {"IncidentType", map::IncidentType_IsValid, {1, 4}, {0, 5}},
      {"TrafficRequest_Type", map::TrafficRequest_Type_IsValid, {1, 2}, {0, 3}},
      {"ResponseFormat", cmn::ResponseFormat_IsValid, {100, 200, 300, 400}, {0, 150, 500}},
      {"InternetConnectionType", cmn::InternetConnectionType_IsValid, {10, 12}, {9, 13}},
      {"CurrencyCode", cmn::CurrencyCode_IsValid, {8, 784, 998}, {0, 9, 999}},
      {"Country", cmn::Country_IsValid, {1, 103, 105, 165, 167, 245}, {0, 104, 166, 246}},
      {"eImageType", bld::eImageType_IsValid, {0, 1}, {-1, 2}},
      {"eVertexType", bld::eVertexType_IsValid, {0, 2}, {-1, 3}},
  };
  for (const Case& c : cases) {
    for (int v : c.valid) EXPECT_TRUE(c.isValid(v)) << c.name << " " << v;
    for (int v : c.invalid) EXPECT_FALSE(c.isValid(v)) << c.name << " " << v;
  }
  // The two large enumerations are also counted, as a few samples cannot show that nothing in
  // between was lost or added. The sweep from -1 to 1000 covers the highest values tried above,
  // 998 and 245.
  int currencies = 0;
  int countries = 0;
  for (int v = -1; v <= 1000; ++v) {
    currencies += cmn::CurrencyCode_IsValid(v) ? 1 : 0;
    countries += cmn::Country_IsValid(v) ? 1 : 0;
  }
  // Adding or removing one declared value moves the total by one, so this number must change along
  // with the schema.
  EXPECT_EQ(currencies, 174);
  EXPECT_EQ(countries, 243);
  EXPECT_EQ(map::TrafficRequest::Type_MIN, 1);
  EXPECT_EQ(map::TrafficRequest::Type_MAX, 2);
  // The array size is the highest value plus one, 2 + 1 = 3. An array indexed by the type
  // therefore has a slot 0 that no valid type uses.
  EXPECT_EQ(map::TrafficRequest::Type_ARRAYSIZE, 3);
}

TEST(MessageSchema, FieldNumberConstantsFollowTheFieldNames) {
  // The numbers are part of the wire format: changing one makes existing data unreadable for that
  // field, even though both sides still compile.
  EXPECT_EQ(map::RoadFeature::kRoadFunctionClassFieldNumber, 8);
  EXPECT_EQ(map::RoadFeature::kFeatureIDFieldNumber, 15);
  EXPECT_EQ(map::TrafficFlow::kTrafficIdFieldNumber, 1);
  // The constant follows the capitals of the declared name, while the accessors are all lower
  // case. Both messages have an accessor spelled zoomlevel, yet one constant is kZoomlevel and the
  // other kZoomLevel.
  EXPECT_EQ(map::BigTileConfig::kZoomlevelFieldNumber, 1);
  EXPECT_EQ(map::VectorMapRequest::kZoomLevelFieldNumber, 1);
  EXPECT_EQ(map::PointFeature::kPFeatureIDFieldNumber, 14);
  EXPECT_EQ(map::TrafficIncident::kEdgeIdFieldNumber, 14);
  // From field 16 on a tag needs more than one byte; field 130 as a string gives 130 * 8 + 2 =
  // 1042, which takes two.
  EXPECT_EQ(cmn::Address::kPostalCodeFieldNumber, 130);
}

TEST(MessageSchemaRoundTrip, CommonMessages) {
  cmn::LatLon latLon;
  latLon.set_lat(100.0);  // no range check
  latLon.set_lon(-122.5);
  // 100.0, like the other floating-point literals compared in these tests, has an exact binary
  // form, so EXPECT_EQ needs no tolerance.
  EXPECT_EQ(RoundTrip(latLon).lat(), 100.0);

  cmn::Address address;
  address.set_formatted_address("1 Main St");
  address.set_house_number("1");
  address.set_suite("2");
  address.set_sub_street("s");
  // The first mutable_street() call creates the sub-message and marks it present; the following
  // calls return the same one, so the fields add up in one Street.
  address.mutable_street()->add_dirs("N");
  address.mutable_street()->set_body("Main");
  address.mutable_street()->set_type("St");
  address.mutable_street()->set_formatted_name("N Main St");
  // street and cross_street share a type but are separate fields, so each is given a different
  // body to show that they are not mixed up.
  address.mutable_cross_street()->set_body("Oak");
  address.set_sub_locality("a");
  address.set_locality("b");
  address.set_city("c");
  address.set_county("d");
  address.set_state("e");
  // The setter takes an enumeration constant, while the comparison below uses its integer, 245,
  // the highest country value tried in the validity test.
  address.set_country(cmn::COUNTRY_245);
  address.set_postal_code("12345");
  const cmn::Address parsedAddress = RoundTrip(address);
  EXPECT_EQ(parsedAddress.street().dirs(0), "N");
  EXPECT_EQ(parsedAddress.cross_street().body(), "Oak");
  EXPECT_EQ(parsedAddress.country(), 245);

  cmn::SearchQuery query;
  query.add_domain("x");
  query.add_domain("y");
  query.add_category("z");
  // Index 1 is the second domain added, so this checks the order of a repeated field as well as
  // its content.
  EXPECT_EQ(RoundTrip(query).domain(1), "y");

  cmn::Facet facet;
  facet.set_type("t");
  facet.set_facet_data("d");
  // IsInitialized() is true when the required fields are set, here asked of the parsed copy and
  // not of the original.
  EXPECT_TRUE(RoundTrip(facet).IsInitialized());

  cmn::Currency currency;
  currency.set_value(1.5f);
  currency.set_iso_code(cmn::CURRENCY_CODE_998);
  currency.set_symbol("$");
  EXPECT_EQ(RoundTrip(currency).iso_code(), 998);

  cmn::NameValuePair pair;
  pair.set_name("n");
  pair.set_value("v");
  EXPECT_EQ(RoundTrip(pair).value(), "v");
}

TEST(MessageSchemaRoundTrip, ServiceMessages) {
  cmn::Context context;
  // `app`, `tx` and `net` point into `context`, which owns them; they must not be deleted or used
  // after it is gone.
  cmn::ApplicationContext* app = context.mutable_application_context();
  app->set_application_id("id");
  app->set_application_signature("sig");
  app->set_application_name("name");
  context.mutable_user_context()->set_secure_token("token");
  context.mutable_user_context()->set_user_id("user");
  cmn::TransactionContext* tx = context.mutable_transaction_context();
  tx->set_transaction_id("tx");
  tx->set_transaction_name("txn");
  // The largest 64-bit value fills a varint of ten bytes, so any detour through a signed or 32-bit
  // type would show.
  tx->set_transaction_timestamp(std::numeric_limits<std::uint64_t>::max());
  cmn::NetworkContext* net = context.mutable_network_context();
  net->set_connection_type(cmn::INTERNET_CONNECTION_TYPE_12);
  net->set_mobile_carrier("carrier");
  net->set_bandwidth("fast");
  net->set_ip("10.0.0.1");
  const cmn::Context parsed = RoundTrip(context);
  EXPECT_EQ(parsed.transaction_context().transaction_timestamp(),
            std::numeric_limits<std::uint64_t>::max());
  // 12 differs from the default of 10, so a field lost on the way cannot pass unnoticed.
  EXPECT_EQ(parsed.network_context().connection_type(), 12);
  EXPECT_EQ(parsed.application_context().application_signature(), "sig");

  cmn::ServiceStatus status;
  // The setter takes a plain integer and not an enumeration, so the parser does not drop codes it
  // has no name for, as it does for enumeration fields.
  status.set_status(11404);
  status.set_message("m");
  status.set_info_link("l");
  EXPECT_EQ(RoundTrip(status).status(), 11404);
}

TEST(MessageSchemaRoundTrip, TrafficMessages) {
  map::TrafficResponse response;
  // The code is set although it is 0, because a status without one makes the parse report a
  // required field as absent.
  response.mutable_status()->set_status(0);
  map::TrafficFlow* flow = response.add_traffic_flow();
  flow->set_traffic_id("T1");
  flow->set_speed_in_mps(12.5);
  flow->set_traffic_level(3);
  // 1 << 40 needs 41 bits and would read as 0 if it were cut to 32.
  flow->set_report_time(std::int64_t(1) << 40);
  flow->set_free_flow_speed_in_mps(25.0);
  // `response` owns the incident. It is copied into the report further down, so `response` must
  // not be cleared or destroyed before then.
  map::TrafficIncident* incident = response.add_traffic_incident();
  incident->add_traffic_id("T1");
  incident->add_traffic_id("T2");
  incident->set_incident_type("accident");
  // The severity is set to the value that is also its default. It must still be written, which is
  // why its presence is checked after the round trip and not just its value.
  incident->set_incident_severity(map::SEVERITY_MINUS_1);
  incident->mutable_incident_location()->set_lat(37.5);
  incident->mutable_incident_location()->set_lon(-122.25);
  incident->set_description("d");
  incident->set_street_name("s");
  incident->set_first_cross_street("f");
  incident->set_second_cross_street("g");
  incident->set_event_code(401);
  incident->set_end_time(-5);
  incident->set_speed(30);
  incident->set_is_blocking(true);
  incident->add_edge_id("e1");
  // A tile index is signed; -3 makes sure that the sign is kept.
  response.mutable_tile_id()->set_x_index(-3);
  response.mutable_tile_id()->set_y_index(4);
  response.mutable_tile_id()->set_zoom_level(12);
  map::TrafficLevelPair* level = response.mutable_dictionary()->add_level_pairs();
  level->set_traffic_level_id(3);
  level->set_traffic_level_str("slow");

  const map::TrafficResponse parsed = RoundTrip(response);
  ASSERT_EQ(parsed.traffic_incident_size(), 1);
  EXPECT_EQ(parsed.traffic_incident(0).incident_severity(), -1);
  // The value check above would pass for an absent field too, as -1 is the default.
  EXPECT_TRUE(parsed.traffic_incident(0).has_incident_severity());
  EXPECT_EQ(parsed.traffic_incident(0).traffic_id(1), "T2");
  EXPECT_EQ(parsed.traffic_flow(0).report_time(), std::int64_t(1) << 40);
  EXPECT_EQ(parsed.dictionary().level_pairs(0).traffic_level_str(), "slow");
  EXPECT_EQ(parsed.tile_id().x_index(), -3);

  map::TrafficRequest request;
  // TILE_ID is not the default type, so the check at the end cannot be met by a dropped field.
  request.set_type(map::TrafficRequest::TILE_ID);
  request.add_traffic_id("T");
  request.mutable_tile_id()->set_zoom_level(3);
  // A Context needs its application part for the parse to return Ok. The VectorMapRequest in the
  // next test leaves that part out and is refused.
  request.mutable_context()->mutable_application_context()->set_application_id("a");
  request.mutable_context()->mutable_application_context()->set_application_signature("b");
  request.mutable_context()->mutable_application_context()->set_application_name("c");
  request.set_data_set("ds");
  request.set_flow_data_src("f");
  request.set_alert_data_src("a");
  EXPECT_EQ(RoundTrip(request).type(), map::TrafficRequest::TILE_ID);

  map::ReportIncidentRequest report;
  *report.mutable_context() = request.context();
  // The context assigned above is a deep copy, so `report` and `request` share no sub-messages and
  // can be changed independently.
  report.set_user_id("u");
  report.set_data_set("ds");
  report.set_user_heading(90);
  report.set_user_speed(10);
  *report.mutable_traffic_incident() = *incident;
  // The event code was set on the original incident, so finding 401 here covers both the copy into
  // the report and the round trip.
  EXPECT_EQ(RoundTrip(report).traffic_incident().event_code(), 401);

  map::TimeZoneResponse timeZone;
  timeZone.mutable_status()->set_status(1);
  timeZone.set_dst_offset(3600);
  // The two offsets have opposite signs, so a field that lost its sign or was swapped with the
  // other would be noticed.
  timeZone.set_std_offset(-7200);
  timeZone.set_time_zone_id("id");
  timeZone.set_time_zone_name("name");
  EXPECT_EQ(RoundTrip(timeZone).std_offset(), -7200);
}

TEST(MessageSchemaRoundTrip, VectorMessages) {
  map::VectorMapTile tile;
  map::RoadFeature* road = tile.add_rf();
  map::Polyline* line = road->add_lines();
  // The values are appended one by one to a flat list, with large and small numbers of both signs,
  // so the zigzag coding is tried at several lengths.
  for (int v : {37000000, -122000000, 100, -200}) line->add_latlon(v);
  map::TfcObj* right = line->add_tfcidright();
  right->set_trafficid("R");
  // The start index is written although it is 0: a field that was set is serialised whatever its
  // value.
  right->set_startidx(0);
  right->set_endidx(1);
  // Only the id is set on the left side. RoundTrip still has to succeed, so the two indices are
  // optional.
  line->add_tfcidleft()->set_trafficid("L");
  road->set_roadtype(map::ROAD_TYPE_15);
  road->set_roadsubtype(map::ROAD_SUB_TYPE_5);
  road->set_roadname("Main");
  road->set_roadalias("Route 1");
  // One part above 32 bits and one below, so losing either half of the id changes the result.
  road->set_featureid((std::uint64_t(1) << 40) + 7);
  map::FeatureName* name = road->add_roadnames();
  name->set_name("Haupt");
  name->set_alias("H");
  name->set_language("de");
  // add_shields() appends a new element on each call, so the next line reaches the same shield
  // through mutable_shields(0) instead of adding a second one.
  road->add_shields()->set_number("101");
  road->mutable_shields(0)->set_iconid("us");
  road->set_roadfunctionclass(map::ROAD_FUNCTION_CLASS_5);
  // 0 is not the default of this field, which is 4. If a zero were left out when writing, the road
  // would come back with direction 4.
  road->set_roaddirection(map::ROAD_DIRECTION_0);

  map::AreaFeature* area = tile.add_af();
  map::Polygon* ring = area->add_rings();
  ring->add_latlon(1);
  ring->add_latlon(2);
  ring->set_orient(map::RING_ORIENTATION_2);
  area->set_name("Park");
  area->set_maintype(map::AREA_TYPE_19);
  area->set_subtype("sub");
  area->set_featureid(9);
  // Only the name is given here; the alias and language filled in for the road above may stay
  // unset.
  area->add_areanames()->set_name("P");

  map::LineFeature* lineFeature = tile.add_lf();
  *lineFeature->add_lines() = *line;
  // The line assigned above is a deep copy of the road's polyline. `line` still belongs to the
  // road, and later changes to one do not affect the other.
  lineFeature->set_name("Rail");
  lineFeature->set_maintype(map::LINE_TYPE_6);
  lineFeature->set_subtype("s");
  lineFeature->set_featureid(10);
  lineFeature->add_names()->set_language("en");

  map::PointFeature* point = tile.add_pf();
  point->add_latlon(-5);
  point->add_latlon(6);
  point->set_maintype(map::POINT_TYPE_9);
  point->set_subtype("s");
  point->set_name("Town");
  point->set_fontsize(14);
  point->set_country("US");
  // A repeated field of signed values, given one negative and one positive entry.
  point->add_rdnameori(-90);
  point->add_rdnameori(45);
  point->set_fontstyle(map::FONT_STYLE_3);
  point->mutable_spline()->add_latlon(3);
  // The largest value first and a small one after it, so that the end of the long varint must be
  // found correctly to read the second.
  point->add_pfeatureid(std::numeric_limits<std::uint64_t>::max());
  point->add_pfeatureid(2);
  point->set_featureid(11);
  point->add_pointnames()->set_alias("t");
  point->set_landmarkicon("icon");

  // The first call creates the list and the second one returns it, so the version and the
  // reference end up in the same BuildingBlockList.
  tile.mutable_buildingblocklist()->set_version(2);
  map::BuildingBlockRef* ref = tile.mutable_buildingblocklist()->add_blockrefs();
  ref->set_depth(14);
  ref->set_col(100);
  ref->set_row(200);
  tile.set_dataversion("v42");

  const map::VectorMapTile parsed = RoundTrip(tile);
  const map::RoadFeature& parsedRoad = parsed.rf(0);
  EXPECT_EQ(parsedRoad.featureid(), (std::uint64_t(1) << 40) + 7);
  // Value and presence are checked together: 0 shows that the default did not take over, and
  // has_roaddirection() that the zero really arrived.
  EXPECT_EQ(parsedRoad.roaddirection(), 0);
  EXPECT_TRUE(parsedRoad.has_roaddirection());
  EXPECT_EQ(parsedRoad.lines(0).latlon(3), -200);
  EXPECT_EQ(parsedRoad.lines(0).tfcidright(0).endidx(), 1u);
  EXPECT_EQ(parsed.pf(0).pfeatureid(0), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(parsed.pf(0).rdnameori(0), -90);
  EXPECT_EQ(parsed.buildingblocklist().blockrefs(0).row(), 200u);
  EXPECT_EQ(parsed.dataversion(), "v42");

  map::VectorMapRequest request;
  request.set_zoomlevel(12);
  request.set_x(1);
  request.set_y(2);
  request.mutable_context()->mutable_user_context()->set_secure_token("t");
  // RoundTrip cannot be used for this request because it expects Ok, so its steps are written out
  // here with the other result.
  const std::string requestBytes = request.SerializePartialAsString();
  map::VectorMapRequest parsedRequest;
  // The context lacks its required application part.
  EXPECT_NE(KxProtoParse(parsedRequest, requestBytes.data(), requestBytes.size()), KxProtoParse_Ok);
  // A refused message still holds all that was read. Equal bytes show that the required-field
  // check comes after reading and takes nothing away.
  EXPECT_EQ(parsedRequest.SerializePartialAsString(), requestBytes);

  map::VectorTrafficTile trafficTile;
  trafficTile.add_tmcids(7);
  // 4000000000 is above 2147483647, the highest signed 32-bit value, so it would turn negative in
  // a signed field.
  trafficTile.add_tmcids(4000000000u);
  EXPECT_EQ(RoundTrip(trafficTile).tmcids(1), 4000000000u);

  map::BigTileConfig config;
  // Adds one level and then returns to it by index, so there is a single ZoomLevel holding both
  // fields.
  config.add_zoomlevel()->set_level(3);
  config.mutable_zoomlevel(0)->set_power(2);
  EXPECT_EQ(RoundTrip(config).zoomlevel(0).power(), 2);
}

TEST(MessageSchemaRoundTrip, BuildingMessages) {
  bld::BuildingBlock block;
  block.set_version(3);
  bld::BuildingModel* model = block.add_models();
  model->set_lat(47.5);
  model->set_lon(8.25);
  model->set_elevation(400.0);
  model->set_imagetype(bld::IMAGE_TYPE_1);
  model->set_vertextype(bld::VERTEX_TYPE_2);
  // The values go into a flat list of floats, so the size checked below is the number of floats,
  // 6, and not the number of vertices.
  for (float v : {0.f, 1.f, 2.f, 3.f, 4.f, 5.f}) model->add_vertexxyz(v);
  for (float v : {0.25f, 0.75f}) model->add_vertexst(v);
  // The first colour has its top bit set, which an unsigned field must keep; the second is small,
  // so the two take different lengths as varints.
  for (std::uint32_t v : {0xFF0000FFu, 1u}) model->add_vertexcolor(v);
  model->add_vertexindex(1);
  model->set_texture("roof.png");
  bld::BuildingFootprint* footprint = block.add_footprints();
  footprint->set_lat(1.0);
  footprint->set_lon(2.0);
  footprint->set_elevation(3.0);
  footprint->set_height(30.0);
  // The footprint has a vertex list of its own, separate from the model's, and it must carry
  // negative floats.
  footprint->add_vertexxy(-1.5f);
  footprint->add_vertexcolor(5);
  const bld::BuildingBlock parsed = RoundTrip(block);
  EXPECT_EQ(parsed.models(0).vertexxyz_size(), 6);
  EXPECT_EQ(parsed.models(0).vertexcolor(0), 0xFF0000FFu);
  // Compares the enumeration with its integer value, which is the highest valid one for this type.
  EXPECT_EQ(parsed.models(0).vertextype(), 2);
  EXPECT_EQ(parsed.footprints(0).height(), 30.0);

  bld::BuildingBlockList list;
  list.set_version(1);
  list.add_blockrefs()->set_depth(1);
  // The reference added above is reached again by index, so all three fields belong to one entry.
  list.mutable_blockrefs(0)->set_col(2);
  list.mutable_blockrefs(0)->set_row(3);
  EXPECT_EQ(RoundTrip(list).blockrefs(0).row(), 3u);

  bld::BuildingQuadTrees trees;
  trees.set_version(1.5);
  trees.set_zoom(12);
  trees.add_xy(5);
  trees.add_xy(6);
  bld::BuildingQuadTree* root = trees.add_quadtrees();
  root->mutable_child00()->add_buildingrefs()->set_depth(1);
  // Calling the mutable accessor is enough to make the child present, though it stays empty. On
  // the wire it is a tag followed by the length 0, and a parser that ignored it would lose a node
  // of the tree.
  root->mutable_child01();
  root->mutable_child10();
  // Two levels down, with references only at the lower one; the node in between holds nothing but
  // its child.
  root->mutable_child11()->mutable_child11()->add_buildingrefs()->set_row(9);
  const bld::BuildingQuadTrees parsedTrees = RoundTrip(trees);
  EXPECT_EQ(parsedTrees.version(), 1.5);
  // has_child01() is the only trace of an empty child, since its getter would return an empty node
  // in either case.
  EXPECT_TRUE(parsedTrees.quadtrees(0).has_child01());
  EXPECT_EQ(parsedTrees.quadtrees(0).child11().child11().buildingrefs(0).row(), 9u);
}

TEST(MessageSchemaRoundTrip, ModelDataMessages) {
  mdl::Data data;
  // Negative and beyond 32 bits at once, so neither the sign nor the upper half may be lost.
  data.set_id(-(std::int64_t(1) << 50));
  data.set_lat(1);
  data.set_lon(2);
  data.set_precision(3);
  data.set_level(4);
  data.set_datatype(5);
  data.set_imagetype(6);
  // The vertex count and image size are ordinary fields. The parse does not compare them with the
  // one vertex and the five image bytes that follow, so a reader must not use them as bounds
  // without checking.
  data.set_cntvertex(10);
  data.set_sizeimage(4);
  // The length 5 is given because the last byte is a NUL, at which a plain literal would stop
  // after four. A bytes field has to carry zero bytes unchanged.
  data.set_image(std::string("\x89PNG\0", 5));
  mdl::Vertex* vertex = data.add_vertices();
  vertex->set_x(1.f);
  vertex->set_y(2.f);
  vertex->set_z(3.f);
  vertex->set_s(0.5f);
  vertex->set_t(0.25f);
  // Zeros are set explicitly, so these fields are present in the output and take part in the byte
  // comparison.
  vertex->set_nx(0.f);
  vertex->set_ny(0.f);
  vertex->set_nz(1.f);
  const mdl::Data parsed = RoundTrip(data);
  EXPECT_EQ(parsed.image().size(), 5u);
  EXPECT_EQ(parsed.vertices(0).t(), 0.25f);
  EXPECT_EQ(parsed.id(), -(std::int64_t(1) << 50));
}

TEST(MessageSchema, CopiedFeatureOutlivesItsTile) {
  // Held by a pointer so that the tile can be destroyed in the middle of the test while the copies
  // live on.
  auto tile = std::make_unique<map::VectorMapTile>();
  map::RoadFeature* road = tile->add_rf();
  road->set_roadname("Main");
  road->add_lines()->add_latlon(5);
  // Copy construction and assignment are separate generated functions, so both are tried.
  const map::RoadFeature copy(*road);
  map::RoadFeature assigned;
  assigned = *road;
  // This also frees the road, so `road` dangles from here on and must not be used again.
  tile.reset();
  EXPECT_EQ(copy.roadname(), "Main");
  // The coordinate lies two levels below the copied road, so reading it shows that the nested
  // messages were copied and not shared.
  EXPECT_EQ(copy.lines(0).latlon(0), 5);
  EXPECT_EQ(assigned.lines(0).latlon(0), 5);
}

TEST(MessageSchema, MergeCombinesAndCopyReplaces) {
  map::PointFeature a;
  a.add_latlon(1);
  a.set_name("a");
  a.mutable_spline()->add_latlon(1);
  map::PointFeature b;
  b.add_latlon(2);
  b.set_fontsize(3);
  b.mutable_spline()->add_latlon(2);
  // A merge appends repeated fields, overwrites single ones that the source has set, leaves the
  // others alone and merges sub-messages by the same rules. So latlon grows to two entries, the
  // name stays and the font size becomes 3.
  a.MergeFrom(b);
  EXPECT_EQ(a.latlon_size(), 2);
  EXPECT_EQ(a.name(), "a");
  EXPECT_EQ(a.fontsize(), 3);
  EXPECT_EQ(a.spline().latlon_size(), 2);
  // A copy clears the target before merging. The source has no name, so the old one is gone, and
  // latlon has one entry instead of three.
  a.CopyFrom(b);
  EXPECT_FALSE(a.has_name());
  EXPECT_EQ(a.latlon_size(), 1);
  // Clearing also removes the presence of sub-messages, so the spline counts as absent and not
  // merely as empty.
  a.Clear();
  EXPECT_FALSE(a.has_spline());
  EXPECT_EQ(a.latlon_size(), 0);
}
