// Seeds: for each cache file and source an intact row of what the service
// sends (a vector tile naming a landmark block, a traffic tile, a JPEG photo,
// a 16-bit heightmap PNG, a landmark block), and rows left expired, with a
// wrong checksum, without data and not persistent.
#include <png.h>

#include "FuzzSeeds.h"
#include "support/ImageFixtures.h"
#include "support/MapMessageWriter.h"

namespace {

namespace W = Kx::Test::MapMessageWriter;
namespace pb = com::koramex::proto::map;
using Kx::Test::Bytes;

// The first byte chooses the source, in the target's order; the second how
// the row was left.
enum Source : uint8_t { kVector, kTraffic, kImagery, kHeightmap, kLandmark };
enum Damage : uint8_t { kIntact = 0, kExpired = 1, kWrongCrc = 2, kNoData = 8, kTransient = 16 };

Kx::Fuzz::Seed Row(const std::string& name, Source source, Damage damage, const std::string& data) {
  Bytes seed{source, damage};
  seed.insert(seed.end(), data.begin(), data.end());
  return {name, seed};
}

Kx::Fuzz::Seed Row(const std::string& name, Source source, Damage damage, const Bytes& data) {
  return Row(name, source, damage, std::string(data.begin(), data.end()));
}

std::vector<Kx::Fuzz::Seed> MakeSeeds() {
  pb::VectorMapTile tile;
  *tile.add_rf() = W::MakeRoad(2, {{43.5, -31.3}, {43.51, -31.29}}, "Main");
  *tile.add_af() = W::MakeArea(1, {{{43.5, -31.3}, {43.5, -31.29}, {43.51, -31.29}}}, "Park");
  W::AddBuildingBlockRef(tile, 14, 8800, 5700);
  const std::string vector = W::Serialize(tile);

  pb::TrafficResponse traffic;
  W::AddTrafficLevel(traffic, 3, "CONGESTED");
  *traffic.add_traffic_flow() = W::MakeTrafficFlow("T1", 9.0, 3, 30.0);
  *traffic.add_traffic_incident() = W::MakeTrafficIncident({"T1"}, 2, {43.5, -31.3}, "Two cars");

  Kx::Test::PngImageSpec heightmap;
  heightmap.width = heightmap.height = 8;
  heightmap.colorType = PNG_COLOR_TYPE_GRAY;
  heightmap.bitDepth = 16;
  heightmap.rows.assign(8 * 8 * 2, 0x12);

  KxBuildingModelProto::BuildingBlock block;
  *block.add_models() = W::MakeColouredModel({43.5, -31.25}, {0, 0, 0, 10, 0, 0, 0, 10, 5}, {2, 1, 0},
                                             {1, 2, 3, 4, 5, 6});

  const Bytes photo = Kx::Test::MakeJpeg(16, 16, 3, Bytes(16 * 16 * 3, 0x80), 75);
  return {
      Row("vector", kVector, kIntact, vector),
      Row("vector-expired", kVector, kExpired, vector),
      Row("traffic", kTraffic, kIntact, W::Serialize(traffic)),
      Row("traffic-no-data", kTraffic, kNoData, W::Serialize(traffic)),
      Row("imagery", kImagery, kIntact, photo),
      Row("imagery-wrong-crc", kImagery, kWrongCrc, photo),
      Row("heightmap", kHeightmap, kIntact, Kx::Test::MakePng(heightmap)),
      Row("landmark", kLandmark, kIntact, W::Serialize(block)),
      Row("landmark-transient", kLandmark, kTransient, W::Serialize(block)),
  };
}

}  // namespace

VELMARA_FUZZ_SEEDS(cachedtile, MakeSeeds);
