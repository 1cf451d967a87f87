// The message writer produces messages that parse back to its input.
#include <gtest/gtest.h>

#include "proto/KxProtoParse.h"
#include "mapwriter/MapMessageWriter.h"

namespace map = com::koramex::proto::map;
namespace bld = KxBuildingModelProto;
namespace W = Kx::Tools::MapMessageWriter;
using com::koramex::proto::KxProtoParse;
using com::koramex::proto::KxProtoParse_Ok;

// The first point is stored whole and the next as its difference from it: 37.0001 less 37.0 is 100
// millionths of a degree, and -122.0002 less -122.0 is -200.
TEST(MapMessageWriter, CoordinatesAreDeltaCodedMicroDegrees) {
  const std::vector<W::GeoPoint> points = {{37.0, -122.0}, {37.0001, -122.0002}};
  const std::vector<std::int32_t> encoded = W::EncodeLatLon(points);
  EXPECT_EQ(encoded, (std::vector<std::int32_t>{37000000, -122000000, 100, -200}));
  const std::vector<W::GeoPoint> decoded = W::DecodeLatLon(encoded);
  // Asserted, not expected, because the lines below index the second point.
  ASSERT_EQ(decoded.size(), 2u);
  EXPECT_DOUBLE_EQ(decoded[1].lat, 37.0001);
  EXPECT_DOUBLE_EQ(decoded[1].lon, -122.0002);
}

// Each of the three messages is serialized and parsed into a fresh object, so the values checked
// come from the bytes alone. The parse is asserted, as the indexed reads after it need the
// elements to be there.
TEST(MapMessageWriter, BuildsTilesResponsesAndBlocks) {
  map::VectorMapTile tile;
  *tile.add_rf() = W::MakeRoad(3, {{1.0, 2.0}, {1.5, 2.5}}, "Main");
  *tile.add_af() = W::MakeArea(4, {{{0, 0}, {0, 1}, {1, 1}}}, "Park");
  *tile.add_lf() = W::MakeLine(2, {{0, 0}, {1, 0}});
  *tile.add_pf() = W::MakePoint(5, {48.0, 11.0}, "Town");
  W::AddBuildingBlockRef(tile, 14, 7, 9);
  const std::string tileBytes = W::Serialize(tile);
  map::VectorMapTile parsedTile;
  ASSERT_EQ(KxProtoParse(parsedTile, tileBytes.data(), tileBytes.size()), KxProtoParse_Ok);
  EXPECT_EQ(parsedTile.rf(0).roadtype(), 3);
  EXPECT_EQ(parsedTile.rf(0).roadname(), "Main");
  // Counts are of numbers, not points: the road's two points give four, and the area's ring of
  // three gives six, so no closing point is added.
  EXPECT_EQ(parsedTile.rf(0).lines(0).latlon_size(), 4);
  EXPECT_EQ(parsedTile.af(0).rings(0).latlon_size(), 6);
  EXPECT_EQ(parsedTile.pf(0).latlon(0), 48000000);
  // The second of the three numbers given to AddBuildingBlockRef comes back as the column.
  EXPECT_EQ(parsedTile.buildingblocklist().blockrefs(0).col(), 7u);

  map::TrafficResponse response;
  *response.add_traffic_flow() = W::MakeTrafficFlow("T1", 10.0, 2, 20.0);
  *response.add_traffic_incident() = W::MakeTrafficIncident({"T1"}, 3, {37.5, -122.5}, "crash");
  W::AddTrafficLevel(response, 2, "slow");
  const std::string trafficBytes = W::Serialize(response);
  map::TrafficResponse parsedResponse;
  ASSERT_EQ(KxProtoParse(parsedResponse, trafficBytes.data(), trafficBytes.size()), KxProtoParse_Ok);
  EXPECT_EQ(parsedResponse.traffic_incident(0).incident_severity(), 3);
  // An incident's place stays in plain degrees, unlike the road and point coordinates above. Exact
  // comparison works because -122.5 has an exact binary form.
  EXPECT_EQ(parsedResponse.traffic_incident(0).incident_location().lon(), -122.5);
  EXPECT_EQ(parsedResponse.dictionary().level_pairs(0).traffic_level_id(), 2);

  bld::BuildingBlock block;
  *block.add_models() = W::MakeTexturedModel({47.0, 8.0}, {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2},
                                             {0, 0, 1, 0, 0, 1}, "wall");
  *block.add_models() = W::MakeColouredModel({47.0, 8.0}, {0, 0, 0}, {0}, {0xFF, 0});
  *block.add_footprints() = W::MakeFootprint({47.0, 8.0}, 25.0, {0, 0, 1, 0, 1, 1});
  const std::string blockBytes = W::Serialize(block);
  bld::BuildingBlock parsedBlock;
  ASSERT_EQ(KxProtoParse(parsedBlock, blockBytes.data(), blockBytes.size()), KxProtoParse_Ok);
  EXPECT_EQ(parsedBlock.models(0).texture(), "wall");
  // Models keep the order they were added: index 0 is the textured one, with two texture numbers
  // for each of its three vertices, and index 1 the coloured one.
  EXPECT_EQ(parsedBlock.models(0).vertexst_size(), 6);
  EXPECT_EQ(parsedBlock.models(1).vertexcolor(0), 0xFFu);
  EXPECT_EQ(parsedBlock.footprints(0).height(), 25.0);
}
