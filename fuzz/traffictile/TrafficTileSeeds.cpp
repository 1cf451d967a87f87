// Seeds, each a vector tile and its traffic tile (a 16-bit length first): a
// traffic tile with every level, a speed-icon candidate, huge and negative
// speeds and every kind of incident written by the message writer over a
// road carrying its ids, and the town's traffic tiles with their vector
// tiles: a whole one and the one cut short.
#include "FuzzSeeds.h"
#include "support/MapMessageWriter.h"
#include "support/TownFolder.h"
#include "support/TownManifest.h"

namespace {

namespace W = Kx::Test::MapMessageWriter;
namespace pb = com::koramex::proto::map;

std::vector<uint8_t> Bytes(const google::protobuf::MessageLite& message) {
  const std::string bytes = W::Serialize(message);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::vector<uint8_t> TownTile(const std::string& path) {
  return Kx::Fuzz::FileBytes(Kx::Tools::TownFolder() + "/" + path);
}

std::vector<uint8_t> Pair(const std::vector<uint8_t>& vector, const std::vector<uint8_t>& traffic) {
  std::vector<uint8_t> seed{uint8_t(vector.size() & 0xFF), uint8_t(vector.size() >> 8)};
  seed.insert(seed.end(), vector.begin(), vector.end());
  seed.insert(seed.end(), traffic.begin(), traffic.end());
  return seed;
}

std::vector<Kx::Fuzz::Seed> MakeSeeds() {
  pb::TrafficResponse response;
  W::AddTrafficLevel(response, 1, "FREE_FLOW");
  W::AddTrafficLevel(response, 2, "SLOW_SPEED");
  W::AddTrafficLevel(response, 3, "CONGESTED");
  W::AddTrafficLevel(response, 4, "CLOSED");
  *response.add_traffic_flow() = W::MakeTrafficFlow("T1", 9.0, 3, 30.0);
  *response.add_traffic_flow() = W::MakeTrafficFlow("T2", 1e12, 2, 1e13);
  *response.add_traffic_flow() = W::MakeTrafficFlow("T3", -4.0, 3, 25.0);
  *response.add_traffic_flow() = W::MakeTrafficFlow("T4", 5.0, 9, 30.0);
  *response.add_traffic_incident() = W::MakeTrafficIncident({"T1"}, 2, {47.6, -122.3}, "Two cars");
  response.mutable_traffic_incident(0)->set_incident_type("Accident");
  *response.add_traffic_incident() = W::MakeTrafficIncident({}, -1, {47.6, -122.3});
  response.mutable_traffic_incident(1)->set_incident_type("Mobile CAMERA");
  *response.add_traffic_incident() = W::MakeTrafficIncident({}, 4, {47.6, -122.3});
  response.mutable_traffic_incident(2)->set_incident_type("speed trap");

  pb::VectorMapTile roads;
  *roads.add_rf() = W::MakeRoad(1, {{47.6, -122.3}, {47.61, -122.3}, {47.62, -122.31}}, "Highway");
  *roads.mutable_rf(0)->mutable_lines(0) = W::MakePolyline({{47.6, -122.3}, {47.61, -122.3}, {47.62, -122.31}},
                                                           {{"T1", 0, 2}, {"T3", 1, 2}}, {{"T2", 0, 1}});
  std::vector<Kx::Fuzz::Seed> seeds = {{"levels-flows-incidents", Pair(Bytes(roads), Bytes(response))}};
  Kx::Tools::TownManifest town;
  if (Kx::Tools::LoadTownManifest(Kx::Tools::TownFolder(), &town)) {
    bool whole = false;
    bool cut = false;
    for (const Kx::Tools::TownTile& tile : town.tiles) {
      if (tile.trafficPath.empty()) continue;
      if (!tile.trafficCut && !whole && tile.trafficFlows.count(town.trafficJam)) {
        seeds.push_back({"town-jam", Pair(TownTile(tile.path), TownTile(tile.trafficPath))});
        whole = true;
      } else if (tile.trafficCut && !cut) {
        seeds.push_back({"town-cut", Pair(TownTile(tile.path), TownTile(tile.trafficPath))});
        cut = true;
      }
    }
  }
  return seeds;
}

}  // namespace

VELMARA_FUZZ_SEEDS(traffictile, MakeSeeds);
