// velmara_towngen --out <folder>
//
// Writes the synthetic town into <folder>: every vector tile of the town's
// box at each of its quad levels as <folder>/vector/<level>/<row>/<column>
// (the row counted from the north, as tile URLs have it), its traffic tile as
// <folder>/traffic/<level>/<row>/<column> (one of them cut short, one left
// out), the imagery and heightmaps of support/TownImagery.h, the landmark
// blocks of support/TownLandmarks.h, and
// <folder>/manifest.json with the box, the levels, what each tile holds and a
// route along the streets. The output is the same on every run.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "RenderEngine/Proxy/KxMapTileId.h"
#include "foundation/Math/GlobalGrid.h"
#include "support/TownImagery.h"
#include "support/TownManifest.h"
#include "towngen/ImageryMaker.h"
#include "towngen/LandmarkMaker.h"
#include "towngen/TownFile.h"
#include "towngen/TownPlan.h"
#include "towngen/TrafficTileMaker.h"
#include "towngen/VectorTileMaker.h"

namespace fs = std::filesystem;
using namespace Kx::Tools;

namespace {

const uint32_t kBaseTileSize = 256;
const char* const kVectorFolder = "vector";
const char* const kTrafficFolder = "traffic";
// At this level the first traffic tile with flows is cut short and the
// second is left out.
const uint32_t kDamagedTrafficLevel = 12;

TownPoint ToTown(const GeoPoint& p) { return {p.lat, p.lon}; }

bool WriteFile(const fs::path& path, const std::string& bytes) { return WriteTownFile(path, bytes); }

// The tile path below `folder` of a tile id: level/row/column.
std::string TilePath(const char* folder, const KxMapTileId& id) {
  return std::string(folder) + "/" + std::to_string(id.GetLevel()) + "/" + std::to_string(id.IndexY()) + "/" +
         std::to_string(id.IndexX());
}

// Writes the tile's traffic tile, but for the two damaged ones.
bool WriteTrafficTile(const com::koramex::proto::map::VectorMapTile& tile, const KxMapTileId& id,
                      const fs::path& folder, int* damaged, TownTile* entry) {
  const com::koramex::proto::map::TrafficResponse traffic = TrafficTileMaker().Make(tile, entry);
  std::string bytes = TrafficTileMaker::Serialize(traffic);
  if (id.GetLevel() == kDamagedTrafficLevel && traffic.traffic_flow_size() >= 2 && *damaged < 2) {
    if (++*damaged == 2) {
      entry->trafficFlows.clear();
      entry->trafficIncidents = 0;
      return true;
    }
    bytes = TrafficTileMaker::SerializeCut(traffic, traffic.traffic_flow_size() / 2, entry);
  }
  entry->trafficPath = TilePath(kTrafficFolder, id);
  return WriteFile(folder / entry->trafficPath, bytes);
}

// Writes the vector and traffic tiles of every level that touch the box.
bool WriteTiles(const TownPlan& plan, const fs::path& folder, TownManifest* manifest) {
  const Kx::math::Point3<double> sw = Kx::math::latLonToGlobal(plan.southWest.lat, plan.southWest.lon, 0.0);
  const Kx::math::Point3<double> ne = Kx::math::latLonToGlobal(plan.northEast.lat, plan.northEast.lon, 0.0);
  const VectorTileMaker maker(plan);
  int damaged = 0;
  for (uint32_t level = plan.minLevel; level <= plan.maxLevel; ++level) {
    manifest->levels.push_back(level);
    const double size = Kx::math::grid::Size / double(1u << level);
    for (auto y = uint32_t(std::floor(sw[1] / size)); y <= uint32_t(std::floor(ne[1] / size)); ++y) {
      for (auto x = uint32_t(std::floor(sw[0] / size)); x <= uint32_t(std::floor(ne[0] / size)); ++x) {
        const KxMapTileId id(Kx::math::QuadCoord(x, y, level), kBaseTileSize);
        TownTile entry;
        entry.level = level;
        entry.x = x;
        entry.y = y;
        entry.path = TilePath(kVectorFolder, id);
        const com::koramex::proto::map::VectorMapTile tile = maker.Make(id, &entry);
        if (!WriteFile(folder / entry.path, MapMessageWriter::Serialize(tile)) ||
            !WriteTrafficTile(tile, id, folder, &damaged, &entry)) {
          std::cerr << "velmara_towngen: cannot write the tiles of " << (folder / entry.path) << "\n";
          return false;
        }
        manifest->tiles.push_back(std::move(entry));
      }
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::string(argv[1]) != "--out") {
    std::cerr << "usage: velmara_towngen --out <folder>\n";
    return 2;
  }
  const fs::path folder = argv[2];
  // Tiles of an earlier plan must not linger.
  std::error_code ec;
  fs::remove_all(folder / kVectorFolder, ec);
  fs::remove_all(folder / kTrafficFolder, ec);
  fs::remove_all(folder / kTownImageryFolder, ec);
  fs::remove_all(folder / kTownHeightmapFolder, ec);
  fs::remove_all(folder / kTownLandmarkFolder, ec);

  const TownPlan plan = TownPlan::Make();
  TownManifest manifest;
  manifest.dataVersion = plan.dataVersion;
  manifest.centre = ToTown(plan.centre);
  manifest.southWest = ToTown(plan.southWest);
  manifest.northEast = ToTown(plan.northEast);
  manifest.vectorFolder = kVectorFolder;
  manifest.trafficFolder = kTrafficFolder;
  manifest.trafficJam = TrafficTileMaker::kJam;
  for (const GeoPoint& p : plan.route) manifest.route.push_back(ToTown(p));
  if (!WriteTiles(plan, folder, &manifest)) return 1;

  std::string error;
  size_t imageryFiles = 0;
  if (!WriteTownImagery(plan, folder.string(), &imageryFiles, &error)) {
    std::cerr << "velmara_towngen: " << error << "\n";
    return 1;
  }
  size_t landmarkFiles = 0;
  if (!WriteTownLandmarks(manifest, folder.string(), &landmarkFiles, &error)) {
    std::cerr << "velmara_towngen: " << error << "\n";
    return 1;
  }
  if (!SaveTownManifest(folder.string(), manifest, &error)) {
    std::cerr << "velmara_towngen: " << error << "\n";
    return 1;
  }
  std::cout << "velmara_towngen: " << manifest.tiles.size() << " vector and traffic tiles and " << imageryFiles
            << " imagery files and " << landmarkFiles << " landmark files in " << folder << "\n";
  return 0;
}
