// Seeds: a tile with every kind of feature written by the message writer,
// and the sparsest and densest tiles of the synthetic town.
#include "FuzzSeeds.h"
#include "support/MapMessageWriter.h"
#include "support/TownFolder.h"
#include "support/TownManifest.h"

namespace {

namespace W = Kx::Test::MapMessageWriter;
namespace pb = com::koramex::proto::map;

// The copy goes by iterators, not as a C string, so the zero bytes that a binary message may hold
// stay in the seed.
std::vector<uint8_t> Bytes(const google::protobuf::MessageLite& message) {
  const std::string bytes = W::Serialize(message);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// The path is relative to the town folder, as the manifest's tile entries give it.
std::vector<uint8_t> TownTile(const std::string& path) {
  return Kx::Fuzz::FileBytes(Kx::Tools::TownFolder() + "/" + path);
}

std::vector<Kx::Fuzz::Seed> MakeSeeds() {
  pb::VectorMapTile tile;
  *tile.add_rf() = W::MakeRoad(2, {{1.0, 2.0}, {1.5, 2.5}, {1.6, 2.4}}, "Main");
  *tile.mutable_rf(0)->mutable_lines(0) =
      W::MakePolyline({{1.0, 2.0}, {1.5, 2.5}, {1.6, 2.4}}, {{"T1", 0, 2}}, {{"T2", 1, 2}});
  *tile.add_af() = W::MakeArea(1, {{{0, 0}, {0, 1}, {1, 1}}, {{0.2, 0.2}, {0.2, 0.3}, {0.3, 0.3}}}, "Mall");
  // Index 0 is the area added just above; an area added before that one would take this subtype
  // instead.
  tile.mutable_af(0)->set_subtype("2000124");
  *tile.add_lf() = W::MakeLine(2, {{0, 0}, {1, 0}}, "Metro");
  tile.mutable_lf(0)->set_subtype("86010001");
  *tile.add_pf() = W::MakeRoadLabel("s", "Οδός", {{1.0, 2.0}, {1.1, 2.1}});
  // Built as a local and copied into the tile below, so its fields must be set before that
  // assignment.
  pb::PointFeature shield = W::MakePoint(2, {1.0, 2.0}, "101");
  shield.set_subtype("f.a");
  shield.set_country("US");
  *tile.add_pf() = shield;
  *tile.add_pf() = W::MakePoint(3, std::vector<W::GeoPoint>{{1.0, 2.0}, {1.1, 2.1}});
  pb::PointFeature poi = W::MakePoint(6, {5.0, 6.0}, "Kiosk");
  poi.set_subtype("7311");
  *tile.add_pf() = poi;
  *tile.add_pf() = W::MakePoint(8, {5.0, 6.0}, "12");
  W::AddBuildingBlockRef(tile, 14, 8800, 5700);
  tile.set_dataversion("1");

  // This seed needs no file, so the list has an entry even when the town cannot be loaded.
  std::vector<Kx::Fuzz::Seed> seeds = {{"features", Bytes(tile)}};
  Kx::Tools::TownManifest town;
  // The load is tested first, then the emptiness, because front() needs at least one tile.
  if (Kx::Tools::LoadTownManifest(Kx::Tools::TownFolder(), &town) && !town.tiles.empty()) {
    // The first tile is taken without comparing, so the name holds only while the manifest lists a
    // sparse one first.
    seeds.push_back({"town-sparse", TownTile(town.tiles.front().path)});
    seeds.push_back({"town-dense", TownTile(Kx::Tools::DensestTownTile(town)->path)});
  }
  return seeds;
}

}  // namespace

VELMARA_FUZZ_SEEDS(vectortile, MakeSeeds);
