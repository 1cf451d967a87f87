// Parsing hand-made wire bytes: both encodings of repeated scalars, dropped
// enumeration values, skipped fields, malformed input and missing required
// fields.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "KxBuildingModelProto.pb.h"
#include "KxMapModelData.pb.h"
#include "map.traffic.pb.h"
#include "map.vector.pb.h"
#include "proto/KxProtoParse.h"
#include "services.pb.h"
#include "support/ProtoWire.h"

namespace map = com::koramex::proto::map;
namespace bld = KxBuildingModelProto;
namespace mdl = KxMapModelData;
using namespace com::koramex::proto;
using Kx::Test::ProtoWire;

namespace {

// Checks KxProtoParse against wire bytes built by hand, so that encodings a serialiser would not
// produce can be tried too. A test composes fields with ProtoWire, or writes raw bytes, and passes
// them through a Parse overload; the ProtoWire one forwards to the string one, which calls
// KxProtoParse. The result code is checked first, then the fields left in the message. The three
// results used are Ok, Malformed and MissingRequired, and the last two both leave behind what was
// read.
eKxProtoParseResult Parse(google::protobuf::MessageLite& message, const std::string& bytes) {
  return KxProtoParse(message, bytes.data(), bytes.size());
}

eKxProtoParseResult Parse(google::protobuf::MessageLite& message, const ProtoWire& wire) {
  return Parse(message, wire.Bytes());
}

// Copies a repeated field into a vector, so that one EXPECT_EQ compares length, order and values
// together.
template <typename Field>
std::vector<typename Field::value_type> ToVector(const Field& field) {
  return {field.begin(), field.end()};
}

// A BuildingQuadTree whose child00 chain is `depth` messages deep.
std::string NestedQuadTree(int depth) {
  // Built from the inside out: each pass wraps the bytes so far as field 1 of a new parent. Depth
  // 0 gives no bytes, depth 1 gives 0a 00 and depth 2 gives 0a 02 0a 00. The root itself is not
  // counted in `depth`.
  ProtoWire node;
  for (int i = 0; i < depth; ++i) {
    ProtoWire parent;
    parent.MessageField(1, node);
    node = parent;
  }
  return node.Bytes();
}

}  // namespace

TEST(KxProtoParse, EmptyInputGivesEmptyRootMessages) {
  map::VectorMapTile tile;
  // Called directly because the helpers would pass a std::string's data(), which is not null. A
  // null pointer with size 0 must count as an empty message.
  EXPECT_EQ(KxProtoParse(tile, nullptr, 0), KxProtoParse_Ok);
  EXPECT_EQ(tile.rf_size(), 0);
  EXPECT_FALSE(tile.has_buildingblocklist());
  // Reading an absent sub-message is allowed and yields an empty default one; it does not make
  // has_buildingblocklist() true.
  EXPECT_EQ(tile.buildingblocklist().blockrefs_size(), 0);

  map::TrafficResponse response;
  EXPECT_EQ(Parse(response, std::string()), KxProtoParse_Ok);
  EXPECT_FALSE(response.has_status());
  EXPECT_FALSE(response.has_tile_id());
  EXPECT_FALSE(response.has_dictionary());

  bld::BuildingBlock block;
  EXPECT_EQ(Parse(block, std::string()), KxProtoParse_Ok);
  EXPECT_EQ(block.version(), 0);
  EXPECT_EQ(block.models_size(), 0);

  mdl::Data data;
  EXPECT_EQ(Parse(data, std::string()), KxProtoParse_Ok);
  EXPECT_FALSE(data.has_image());
}

TEST(KxProtoParse, ParsingClearsTheMessageFirst) {
  map::VectorMapTile tile;
  tile.set_dataversion("old");
  tile.add_rf();
  // The input holds field 6 only, so the road added above can vanish only if the message is
  // cleared before reading.
  EXPECT_EQ(Parse(tile, ProtoWire().BytesField(6, "new")), KxProtoParse_Ok);
  EXPECT_EQ(tile.dataversion(), "new");
  EXPECT_EQ(tile.rf_size(), 0);
}

TEST(KxProtoParse, CoordinateListsReadPackedAndUnpackedAlike) {
  const std::vector<std::int32_t> expected = {37000000, -122000000, 100, -200};
  ProtoWire packed;
  // These are zigzag values: 100 travels as 200 and -200 as 399. Packed puts them all behind one
  // tag and length, while the unpacked form repeats the tag for each value.
  packed.PackedSInt32(1, {37000000, -122000000, 100, -200});
  ProtoWire single;
  for (std::int32_t v : expected) single.SInt32Field(1, v);
  ProtoWire mixed;
  // A parser must accept both forms within one message and append in wire order, whichever form
  // comes first.
  mixed.SInt32Field(1, 37000000).PackedSInt32(1, {-122000000, 100}).SInt32Field(1, -200);

  // The coordinate list is field 1 in all three message types, so the same bytes serve for each of
  // them.
  for (const ProtoWire* wire : {&packed, &single, &mixed}) {
    map::Polyline line;
    ASSERT_EQ(Parse(line, *wire), KxProtoParse_Ok);
    EXPECT_EQ(ToVector(line.latlon()), expected);
    map::Polygon ring;
    ASSERT_EQ(Parse(ring, *wire), KxProtoParse_Ok);
    EXPECT_EQ(ToVector(ring.latlon()), expected);
    map::PointFeature point;
    ASSERT_EQ(Parse(point, *wire), KxProtoParse_Ok);
    EXPECT_EQ(ToVector(point.latlon()), expected);
  }
}

TEST(KxProtoParse, OtherRepeatedScalarsReadEitherEncoding) {
  // pFeatureID and xy are declared unpacked, the vertex arrays packed.
  map::PointFeature point;
  // 1 << 40 does not fit in 32 bits, so a narrowed read would give 0 for the second value.
  ASSERT_EQ(Parse(point, ProtoWire().PackedVarint(14, {1, 1ull << 40})), KxProtoParse_Ok);
  EXPECT_EQ(ToVector(point.pfeatureid()), (std::vector<std::uint64_t>{1, 1ull << 40}));
  // `point` is reused: were it not cleared by the parse, four values would be found here instead
  // of two.
  ASSERT_EQ(Parse(point, ProtoWire().VarintField(14, 1).VarintField(14, 1ull << 40)), KxProtoParse_Ok);
  EXPECT_EQ(ToVector(point.pfeatureid()), (std::vector<std::uint64_t>{1, 1ull << 40}));

  bld::BuildingQuadTrees trees;
  ASSERT_EQ(Parse(trees, ProtoWire().PackedVarint(3, {5, 6}).VarintField(3, 7)), KxProtoParse_Ok);
  EXPECT_EQ(ToVector(trees.xy()), (std::vector<std::uint32_t>{5, 6, 7}));

  bld::BuildingModel model;
  // The reverse of the cases above: a field declared packed arrives as two single floats and then
  // a packed run of one.
  ASSERT_EQ(Parse(model, ProtoWire().FloatField(6, 1.5f).FloatField(6, -2.f).PackedFloat(6, {3.f})),
            KxProtoParse_Ok);
  EXPECT_EQ(ToVector(model.vertexxyz()), (std::vector<float>{1.5f, -2.f, 3.f}));
}

TEST(KxProtoParse, OutOfRangeEnumValuesAreDropped) {
  map::RoadFeature road;
  // Field 9 is the road direction, valid from 0 to 4, and field 2 the road type, valid up to 15,
  // so 7 and 16 are each one case outside. The parse still returns Ok, and the getters fall back
  // to the defaults.
  ASSERT_EQ(Parse(road, ProtoWire().VarintField(9, 7).VarintField(2, 16)), KxProtoParse_Ok);
  EXPECT_FALSE(road.has_roaddirection());
  EXPECT_EQ(road.roaddirection(), 4);
  EXPECT_FALSE(road.has_roadtype());
  EXPECT_FALSE(road.has_roadfunctionclass());
  EXPECT_EQ(road.roadfunctionclass(), 1);

  // A dropped value leaves an earlier valid one in place.
  ASSERT_EQ(Parse(road, ProtoWire().VarintField(9, 2).VarintField(9, 5)), KxProtoParse_Ok);
  EXPECT_TRUE(road.has_roaddirection());
  EXPECT_EQ(road.roaddirection(), 2);

  bld::BuildingModel model;
  ASSERT_EQ(Parse(model, ProtoWire().VarintField(4, 2)), KxProtoParse_Ok);
  EXPECT_FALSE(model.has_imagetype());
  EXPECT_EQ(model.imagetype(), 0);

  // 0 lies in the gap between the valid severities -1 and 1, and 5 lies just past the highest, so
  // a plain range check from -1 to 4 would wrongly accept the 0.
  for (std::int32_t severity : {0, 5}) {
    map::TrafficIncident incident;
    ASSERT_EQ(Parse(incident, ProtoWire().Int32Field(3, severity)), KxProtoParse_Ok);
    EXPECT_FALSE(incident.has_incident_severity()) << severity;
    EXPECT_EQ(incident.incident_severity(), -1);
  }

  // A required enumeration dropped this way leaves its message uninitialised.
  com::koramex::proto::NetworkContext network;
  EXPECT_EQ(Parse(network, ProtoWire().VarintField(10, 13)), KxProtoParse_MissingRequired);
  // The getter still returns its default of 10, so the value alone does not show that the field
  // was dropped; the result code does.
  EXPECT_EQ(network.connection_type(), 10);
}

TEST(KxProtoParse, NegativeSeverityTravelsAsTenByteVarint) {
  ProtoWire wire;
  // An int32 is sign-extended to 64 bits on the wire, so -1 has all 64 bits set and needs ten
  // groups of seven bits.
  wire.Int32Field(3, -1);
  ASSERT_EQ(wire.Size(), 11u);  // one tag byte and ten varint bytes
  map::TrafficIncident incident;
  ASSERT_EQ(Parse(incident, wire), KxProtoParse_Ok);
  // The default is -1 as well, so only the presence flag proves that the value was read.
  EXPECT_TRUE(incident.has_incident_severity());
  EXPECT_EQ(incident.incident_severity(), -1);
}

TEST(KxProtoParse, UnexpectedFieldsAreSkipped) {
  ProtoWire group;
  // The varint 5 inside the group has field number 1, the same as the coordinate list, and 5
  // decodes by zigzag to -3. If the group's content leaked into the message, the list would read
  // -3 twice.
  group.Tag(99, ProtoWire::StartGroup).VarintField(1, 5).BytesField(2, "x").Tag(99, ProtoWire::EndGroup);
  struct Case {
    const char* what;
    ProtoWire skipped;
  };
  const std::vector<Case> cases = {
      {"undeclared varint", ProtoWire().VarintField(12, 300)},
      {"undeclared fixed64", ProtoWire().Fixed64Field(13, 1)},
      {"undeclared length", ProtoWire().BytesField(13, "abc")},
      {"undeclared group", group},
      {"undeclared fixed32", ProtoWire().Fixed32Field(12, 1)},
      {"string field as varint", ProtoWire().VarintField(4, 9)},
      {"enum field as fixed32", ProtoWire().Fixed32Field(2, 3)},
      {"message field as varint", ProtoWire().VarintField(9, 1)},
  };
  for (const Case& c : cases) {
    ProtoWire wire;
    // The odd field sits between known ones, so the parser must consume exactly its bytes to read
    // fields 5 and 1 correctly afterwards.
    wire.BytesField(4, "before").RawBytes(c.skipped.Bytes()).VarintField(5, 12).SInt32Field(1, -3);
    map::PointFeature point;
    ASSERT_EQ(Parse(point, wire), KxProtoParse_Ok) << c.what;
    EXPECT_EQ(point.name(), "before") << c.what;
    EXPECT_EQ(point.fontsize(), 12) << c.what;
    EXPECT_FALSE(point.has_maintype()) << c.what;
    EXPECT_FALSE(point.has_spline()) << c.what;
    EXPECT_EQ(ToVector(point.latlon()), std::vector<std::int32_t>{-3}) << c.what;
  }

  // Field 5 of LineFeature and 13 of TrafficIncident are not declared.
  map::LineFeature line;
  ASSERT_EQ(Parse(line, ProtoWire().BytesField(5, "x").BytesField(2, "n")), KxProtoParse_Ok);
  EXPECT_EQ(line.name(), "n");
  map::TrafficIncident incident;
  ASSERT_EQ(Parse(incident, ProtoWire().VarintField(13, 1).Int32Field(3, 2)), KxProtoParse_Ok);
  EXPECT_EQ(incident.incident_severity(), 2);

  // The double `version` is only read from a 64-bit field.
  bld::BuildingQuadTrees trees;
  ASSERT_EQ(Parse(trees, ProtoWire().VarintField(1, 3).VarintField(2, 4)), KxProtoParse_Ok);
  EXPECT_FALSE(trees.has_version());
  EXPECT_EQ(trees.zoom(), 4u);
}

TEST(KxProtoParse, RepeatedOccurrencesOverwriteOrMerge) {
  map::PointFeature point;
  ProtoWire wire;
  // Field 4 is a string, where the last occurrence wins. Field 9 is a message, where occurrences
  // merge, so its repeated fields are appended one after the other.
  wire.BytesField(4, "first")
      .MessageField(9, ProtoWire().SInt32Field(1, 1).MessageField(2, ProtoWire().BytesField(1, "A")))
      .BytesField(4, "second")
      .MessageField(9, ProtoWire().SInt32Field(1, 2).MessageField(2, ProtoWire().BytesField(1, "B")));
  ASSERT_EQ(Parse(point, wire), KxProtoParse_Ok);
  EXPECT_EQ(point.name(), "second");
  EXPECT_EQ(ToVector(point.spline().latlon()), (std::vector<std::int32_t>{1, 2}));
  ASSERT_EQ(point.spline().tfcidright_size(), 2);
  EXPECT_EQ(point.spline().tfcidright(1).trafficid(), "B");
}

TEST(KxProtoParse, LargeAndBooleanScalarsKeepTheirValues) {
  map::RoadFeature road;
  // Cut to 32 bits this value would read as 5.
  ASSERT_EQ(Parse(road, ProtoWire().VarintField(15, (1ull << 32) + 5)), KxProtoParse_Ok);
  EXPECT_EQ(road.featureid(), (1ull << 32) + 5);
  map::TrafficIncident incident;
  // A bool is true for any non-zero varint, not just for 1.
  ASSERT_EQ(Parse(incident, ProtoWire().VarintField(12, 2)), KxProtoParse_Ok);
  EXPECT_TRUE(incident.is_blocking());
}

TEST(KxProtoParse, MalformedInputFails) {
  const ProtoWire good = ProtoWire().BytesField(4, "road").VarintField(9, 2);
  // 0x48 is the tag of field 9 as a varint. Ten bytes are enough for 64 bits, so a tenth byte that
  // still asks for another one must be refused.
  const std::string overlong = "\x48" + std::string(10, '\x80') + std::string(1, '\0');
  // A sub-message of 3 bytes whose string claims 10.
  const std::string pastLimit = std::string("\x0a\x03\x22\x0a", 4) + "ab";
  struct Case {
    const char* what;
    std::string bytes;
  };
  // A tag is the field number shifted left by three, plus the wire type: 0x22 is field 4 with a
  // length, 0x0a field 1 with a length and 0x0c field 1 as end-group. "\x22\x05" "ab" is split
  // because a and b are hex digits and would otherwise join the escape.
  const std::vector<Case> cases = {
      {"wire type 6", good.Bytes() + "\x26"},
      {"wire type 7", good.Bytes() + "\x27"},
      {"cut inside a varint", good.Bytes() + "\x48\x80"},
      {"cut inside a length", good.Bytes() + "\x22\x85"},
      {"cut inside a string", good.Bytes() + "\x22\x05" "ab"},
      {"cut inside a sub-message", good.Bytes() + "\x0a\x06\x22\x02x"},
      {"varint of eleven bytes", overlong},
      {"length past the enclosing message", pastLimit},
      {"end-group tag at top level", good.Bytes() + "\x0c"},
      {"end-group tag before the end", good.Bytes() + "\x0c\x48\x01"},
      {"zero tag before the end", good.Bytes() + std::string(1, '\0') + "\x48\x01"},
      {"end-group tag inside a sub-message", good.Bytes() + "\x0a\x01\x0c"},
  };
  for (const Case& c : cases) {
    map::RoadFeature road;
    EXPECT_EQ(Parse(road, c.bytes), KxProtoParse_Malformed) << c.what;
    EXPECT_FALSE(KxProtoParseFromArray(road, c.bytes.data(), c.bytes.size())) << c.what;
  }

  // What was read before the fault stays in the message.
  map::RoadFeature road;
  // `good` is complete before the bad tag, so both of its fields must have been stored by then.
  ASSERT_EQ(Parse(road, good.Bytes() + "\x27"), KxProtoParse_Malformed);
  EXPECT_EQ(road.roadname(), "road");
  EXPECT_EQ(road.roaddirection(), 2);
}

TEST(KxProtoParse, NestingIsLimitedTo64Messages) {
  bld::BuildingQuadTree tree;
  EXPECT_EQ(Parse(tree, NestedQuadTree(kKxProtoRecursionLimit)), KxProtoParse_Ok);
  const bld::BuildingQuadTree* node = &tree;
  int depth = 0;
  // Counts the levels through has_child00(), since child00() alone returns a default instance for
  // ever once the chain ends.
  while (node->has_child00()) {
    node = &node->child00();
    ++depth;
  }
  EXPECT_EQ(depth, kKxProtoRecursionLimit);
  // One level more than the limit makes the whole parse fail rather than drop the deepest node.
  EXPECT_EQ(Parse(tree, NestedQuadTree(kKxProtoRecursionLimit + 1)), KxProtoParse_Malformed);
  EXPECT_EQ(Parse(tree, NestedQuadTree(70)), KxProtoParse_Malformed);
}

TEST(KxProtoParse, InputIsLimitedTo64MiB) {
  // Field 10 (image): one tag byte and a four-byte length.
  std::string atLimit = ProtoWire().Tag(10, ProtoWire::Length).RawVarint(kKxProtoTotalBytesLimit - 5).Bytes();
  // The five header bytes are checked first because the payload length above was computed from
  // them: 67108864 - 5 bytes of image plus 5 bytes of header make exactly 64 MiB.
  ASSERT_EQ(atLimit.size(), 5u);
  atLimit.resize(kKxProtoTotalBytesLimit, 'x');
  mdl::Data data;
  EXPECT_EQ(Parse(data, atLimit), KxProtoParse_Ok);
  EXPECT_EQ(data.image().size(), kKxProtoTotalBytesLimit - 5);

  // The length is raised by one together with the total, so these bytes are well formed and only
  // the size limit can refuse them.
  std::string overLimit = ProtoWire().Tag(10, ProtoWire::Length).RawVarint(kKxProtoTotalBytesLimit - 4).Bytes();
  overLimit.resize(kKxProtoTotalBytesLimit + 1, 'x');
  EXPECT_EQ(Parse(data, overLimit), KxProtoParse_Malformed);
}

TEST(KxProtoParse, MissingRequiredFieldIsReportedAfterEveryFieldIsRead) {
  // An incident located by latitude only, followed by a flow.
  ProtoWire incident;
  // The location holds a latitude but no longitude, and that gap lies two messages below the
  // response.
  incident.BytesField(5, "crash").MessageField(4, ProtoWire().DoubleField(1, 37.5));
  ProtoWire wire;
  wire.MessageField(3, incident).MessageField(2, ProtoWire().BytesField(1, "T9"));
  map::TrafficResponse response;
  // The flow comes after the incomplete incident on the wire, so finding it below shows that
  // required fields are checked at the end and not while reading.
  EXPECT_EQ(Parse(response, wire), KxProtoParse_MissingRequired);
  EXPECT_FALSE(KxProtoParseFromArray(response, wire.Bytes().data(), wire.Size()));
  ASSERT_EQ(response.traffic_incident_size(), 1);
  EXPECT_EQ(response.traffic_incident(0).description(), "crash");
  EXPECT_EQ(response.traffic_incident(0).incident_location().lat(), 37.5);
  EXPECT_EQ(response.traffic_incident(0).incident_location().lon(), 0.0);
  ASSERT_EQ(response.traffic_flow_size(), 1);
  EXPECT_EQ(response.traffic_flow(0).traffic_id(), "T9");

  // A status without its code.
  EXPECT_EQ(Parse(response, ProtoWire().MessageField(1, ProtoWire().BytesField(20, "m"))),
            KxProtoParse_MissingRequired);
  // A code of 0 that is present on the wire satisfies the requirement; what counts is presence,
  // not the value.
  EXPECT_EQ(Parse(response, ProtoWire().MessageField(1, ProtoWire().VarintField(10, 0))), KxProtoParse_Ok);

  // A vertex without z still arrives, reading z as 0.
  ProtoWire blob;
  // Two vertices, the second with fields 1 and 2 only. It must keep its place in the list instead
  // of being dropped.
  blob.VarintField(8, 10)
      .MessageField(11, ProtoWire().FloatField(1, 1.f).FloatField(2, 2.f).FloatField(3, 3.f))
      .MessageField(11, ProtoWire().FloatField(1, 4.f).FloatField(2, 5.f));
  mdl::Data data;
  EXPECT_EQ(Parse(data, blob), KxProtoParse_MissingRequired);
  ASSERT_EQ(data.vertices_size(), 2);
  EXPECT_EQ(data.vertices(1).y(), 5.f);
  EXPECT_EQ(data.vertices(1).z(), 0.f);

  // `type` reads TRAFFIC_IDS while absent, yet is required.
  map::TrafficRequest request;
  EXPECT_EQ(Parse(request, ProtoWire().BytesField(5, "ds")), KxProtoParse_MissingRequired);
  EXPECT_EQ(request.type(), map::TrafficRequest::TRAFFIC_IDS);
}
