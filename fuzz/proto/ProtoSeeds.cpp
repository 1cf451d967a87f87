// Seeds: each root message with every kind of content, written by the
// tests' message writer.
#include "FuzzSeeds.h"
#include "KxMapModelData.pb.h"
#include "support/ImageFixtures.h"
#include "support/MapMessageWriter.h"

namespace {

namespace W = Kx::Test::MapMessageWriter;

// Serializes the finished message and copies the whole string, so zero bytes inside the wire
// format stay in the seed. A message must be filled completely before it is passed, as later
// changes to it do not reach the seed.
Kx::Fuzz::Seed Message(const std::string& name, const google::protobuf::MessageLite& message) {
  const std::string bytes = W::Serialize(message);
  return {name, std::vector<uint8_t>(bytes.begin(), bytes.end())};
}

std::vector<Kx::Fuzz::Seed> MakeSeeds() {
  com::koramex::proto::map::VectorMapTile tile;
  *tile.add_rf() = W::MakeRoad(3, {{1.0, 2.0}, {1.5, 2.5}, {1.6, 2.4}}, "Main");
  // CopyFrom replaces the whole line that MakeRoad built, so the same three points are given
  // again, now with the T1 and T2 entries beside them. mutable_lines(0) needs that line to exist
  // already.
  tile.mutable_rf(0)->mutable_lines(0)->CopyFrom(
      W::MakePolyline({{1.0, 2.0}, {1.5, 2.5}, {1.6, 2.4}}, {{"T1", 0, 2}}, {{"T2", 1, 2}}));
  *tile.add_af() = W::MakeArea(4, {{{0, 0}, {0, 1}, {1, 1}}, {{0.2, 0.2}, {0.2, 0.3}, {0.3, 0.3}}}, "Park");
  *tile.add_lf() = W::MakeLine(2, {{0, 0}, {1, 0}}, "River");
  *tile.add_pf() = W::MakePoint(5, {48.0, 11.0}, "Town");
  W::AddBuildingBlockRef(tile, 14, 8800, 5700);
  tile.set_dataversion("1");

  // The flow and the incident use the ids T1 and T2 that the road's line above carries.
  com::koramex::proto::map::TrafficResponse traffic;
  *traffic.add_traffic_flow() = W::MakeTrafficFlow("T1", 10.0, 2, 20.0);
  *traffic.add_traffic_incident() = W::MakeTrafficIncident({"T1", "T2"}, 3, {48.1, 11.2}, "Roadworks");
  W::AddTrafficLevel(traffic, 2, "CONGESTED");

  KxBuildingModelProto::BuildingBlock block;
  block.set_version(1);
  *block.add_models() = W::MakeColouredModel({47.0, 8.0}, {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2},
                                             {0xFF0000FF, 0, 0x00FF00FF, 0, 0x0000FFFF, 0});
  *block.add_models() = W::MakeTexturedModel({47.0, 8.0}, {0, 0, 0, 1, 0, 0, 0, 1, 5}, {0, 1, 2},
                                             {0, 0, 1, 0, 0, 1}, "wall.png");
  *block.add_footprints() = W::MakeFootprint({47.0, 8.0}, 12.5, {0, 0, 10, 0, 10, 10, 0, 10});

  KxMapModelData::Data model;
  model.set_id(7);
  model.set_lat(48000000);
  model.set_lon(11000000);
  // The points zigzag because y is i % 2: (0, 0), (1, 1), (2, 0), so the three are not on one
  // line.
  for (int i = 0; i < 3; ++i) {
    KxMapModelData::Vertex* vertex = model.add_vertices();
    vertex->set_x(float(i));
    vertex->set_y(float(i % 2));
    vertex->set_z(1.0f);
    vertex->set_s(0.5f);
    vertex->set_t(0.25f);
  }
  const Kx::Test::Bytes image = Kx::Test::MakeBmp(2, 1, Kx::Test::Bytes(8, 0x80));
  model.set_image(std::string(image.begin(), image.end()));
  // Protobuf does not derive these counts from the content: they are set by hand to match the
  // three vertices and the image bytes added above, and must change with them.
  model.set_cntvertex(3);
  model.set_sizeimage(int(image.size()));

  return {Message("vector-tile", tile), Message("traffic", traffic), Message("building-block", block),
          Message("model-data", model)};
}

}  // namespace

VELMARA_FUZZ_SEEDS(proto, MakeSeeds);
