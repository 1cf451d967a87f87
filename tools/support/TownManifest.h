#pragma once
// What the town generator wrote: the town's centre and box, its quad levels,
// the features of every vector tile (so tests can count what a tile must
// decode to) and a route along its streets. The generator saves it as
// manifest.json in the town's folder; tests and the render command load it.
//
//   Kx::Tools::TownManifest town;
//   std::string error;
//   if (!Kx::Tools::LoadTownManifest(Kx::Tools::TownFolder(), &town, &error)) ...;
//   server.ServeFolder("/" + town.vectorFolder + "/", folder + "/" + town.vectorFolder);
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Kx {
namespace Tools {

struct TownPoint {
  double lat = 0.0;
  double lon = 0.0;
};

// One vector tile as written. Counts are keyed by the feature's type code.
struct TownTile {
  uint32_t level = 0;
  // The quad coordinate: x eastwards, y northwards from the grid's south edge.
  uint32_t x = 0;
  uint32_t y = 0;
  // The file, relative to the town's folder: "<vector folder>/level/row/column",
  // the row counted from the north as tile URLs have it.
  std::string path;
  std::map<int, int> roads;   // polylines per road type
  std::map<int, int> areas;   // features per area type
  std::map<int, int> lines;   // polylines per line type
  std::map<int, int> points;  // features per point type
  int exits = 0;              // point type 2 features that are exits
  // Each traffic id on the tile's roads, once.
  std::vector<std::string> trafficIds;
  // Each name written on a feature of the tile, once, in UTF-8.
  std::vector<std::string> names;
  // The tile's traffic tile, relative to the town's folder:
  // "<traffic folder>/level/row/column"; empty when none was written (its
  // request is answered with 404).
  std::string trafficPath;
  // Written cut short inside its flows: the engine refuses it.
  bool trafficCut = false;
  // The flows a decoder reads from the traffic tile: traffic id to level
  // text (flows of a level the tile's dictionary lacks are not read); for a
  // tile cut short, those written before the cut.
  std::map<std::string, std::string> trafficFlows;
  int trafficIncidents = 0;
};

struct TownManifest {
  std::string dataVersion;
  TownPoint centre;
  TownPoint southWest;
  TownPoint northEast;
  std::vector<uint32_t> levels;
  // The folder of the vector tiles, relative to the town's folder.
  std::string vectorFolder;
  // The folder of the traffic tiles, relative to the town's folder; they are
  // served for the query form <base>?x=<column>&y=<row>&z=<level>.
  std::string trafficFolder;
  // The traffic id of the town's worst highway jam, which gets the speed
  // icon of every tile it is on.
  std::string trafficJam;
  std::vector<TownTile> tiles;
  // Along the streets, from start to finish.
  std::vector<TownPoint> route;
};

// The tile with the most features (roads, areas, lines and points); null
// for a manifest without tiles.
const TownTile* DensestTownTile(const TownManifest& manifest);

// False, with the reason in `error` when given, when `folder`/manifest.json is
// missing or not a manifest.
bool LoadTownManifest(const std::string& folder, TownManifest* manifest, std::string* error = nullptr);
bool SaveTownManifest(const std::string& folder, const TownManifest& manifest, std::string* error = nullptr);

}  // namespace Tools
}  // namespace Kx
