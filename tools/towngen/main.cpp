// velmara_towngen --out <folder>
//
// Writes the synthetic town into <folder>: every vector tile of the town's
// box at each of its quad levels as <folder>/vector/<level>/<row>/<column>
// (the row counted from the north, as tile URLs have it), the imagery and
// heightmaps of support/TownImagery.h, and <folder>/manifest.json with the box, the levels, what each tile holds and a
// route along the streets. The output is the same on every run.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "RenderEngine/Proxy/KxMapTileId.h"
#include "foundation/Math/GlobalGrid.h"
#include "support/TownManifest.h"
#include "support/TownImagery.h"
#include "towngen/ImageryMaker.h"
#include "towngen/TownPlan.h"
#include "towngen/VectorTileMaker.h"

namespace fs = std::filesystem;
using namespace Kx::Tools;

namespace {

const uint32_t kBaseTileSize = 256;
const char* const kVectorFolder = "vector";

TownPoint ToTown(const GeoPoint& p) { return {p.lat, p.lon}; }

bool WriteFile(const fs::path& path, const std::string& bytes) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  out.close();
  return bool(out);
}

// Writes the vector tiles of every level that touch the box.
bool WriteVectorTiles(const TownPlan& plan, const fs::path& folder, TownManifest* manifest) {
  const Kx::math::Point3<double> sw = Kx::math::latLonToGlobal(plan.southWest.lat, plan.southWest.lon, 0.0);
  const Kx::math::Point3<double> ne = Kx::math::latLonToGlobal(plan.northEast.lat, plan.northEast.lon, 0.0);
  const VectorTileMaker maker(plan);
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
        entry.path = std::string(kVectorFolder) + "/" + std::to_string(level) + "/" + std::to_string(id.IndexY()) +
                     "/" + std::to_string(id.IndexX());
        const std::string bytes = MapMessageWriter::Serialize(maker.Make(id, &entry));
        if (!WriteFile(folder / entry.path, bytes)) {
          std::cerr << "velmara_towngen: cannot write " << (folder / entry.path) << "\n";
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
  fs::remove_all(folder / kTownImageryFolder, ec);
  fs::remove_all(folder / kTownHeightmapFolder, ec);

  const TownPlan plan = TownPlan::Make();
  TownManifest manifest;
  manifest.dataVersion = plan.dataVersion;
  manifest.centre = ToTown(plan.centre);
  manifest.southWest = ToTown(plan.southWest);
  manifest.northEast = ToTown(plan.northEast);
  manifest.vectorFolder = kVectorFolder;
  for (const GeoPoint& p : plan.route) manifest.route.push_back(ToTown(p));
  if (!WriteVectorTiles(plan, folder, &manifest)) return 1;

  std::string error;
  size_t imageryFiles = 0;
  if (!WriteTownImagery(plan, folder.string(), &imageryFiles, &error)) {
    std::cerr << "velmara_towngen: " << error << "\n";
    return 1;
  }
  if (!SaveTownManifest(folder.string(), manifest, &error)) {
    std::cerr << "velmara_towngen: " << error << "\n";
    return 1;
  }
  std::cout << "velmara_towngen: " << manifest.tiles.size() << " vector tiles and " << imageryFiles
            << " imagery files in " << folder << "\n";
  return 0;
}
