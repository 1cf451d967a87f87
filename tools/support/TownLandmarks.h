#pragma once
// The synthetic town's landmark blocks, as the town generator writes them and
// the loopback server serves them:
//   landmark/block/<depth>/<row>/<column>.bin  one BuildingBlock per block
//   landmark/tex/brick.png                     the textured buildings' image
// Every vector tile of kTownLandmarkLevel names the block of its quad at
// depth kTownLandmarkDepth (the tile's x and y halved), so the four tiles of
// a block share it. The first block, in column-then-row order, is written as
// bytes that do not parse; the last is not written (404).
//
// A block holds, about its cell's centre: one textured box (kTownBoxVertices
// index entries, texture kTownLandmarkTexture), two coloured boxes, a
// footprint of one ring and one of two rings (kTownFootprintRingPoints
// points each).
//
//   const std::string base = Kx::Tools::ServeTownLandmarks(server, Kx::Tools::TownFolder());
//   proxy->SetLandmarkBaseURL(base);
#include <cstdint>
#include <string>
#include <vector>

#include "support/TownManifest.h"

namespace Kx {
namespace Tools {

class TileServer;

const uint32_t kTownLandmarkLevel = 16;
const uint32_t kTownLandmarkDepth = 15;
const char* const kTownLandmarkFolder = "landmark";
// Joined to the base URL as it stands.
const char* const kTownLandmarkTexture = "/tex/brick.png";
const uint32_t kTownLandmarkTextureSize = 32;
const int kTownTexturedBuildings = 1;
const int kTownPlainBuildings = 2;
const int kTownBoxVertices = 36;
const int kTownFootprintRingPoints = 5;  // a closed square
const int kTownFootprintRings = 3;       // over the two footprints
// Box and footprint heights, metres.
const float kTownBoxHeight = 24.0f;
const float kTownFootprintHeight = 12.0f;
const float kTownHoledFootprintHeight = 18.0f;

struct TownLandmarkBlock {
  enum State { eState_Ok, eState_Unparsable, eState_Missing };
  int depth = 0;
  int column = 0;
  int row = 0;
  State state = eState_Ok;
  // "block/<depth>/<row>/<column>.bin", below the landmark folder.
  std::string Path() const;
};

// Whether the tile names a block, and which.
bool TownLandmarkBlockOf(const TownTile& tile, TownLandmarkBlock* block);
// Every block some tile names, column then row, with its state.
std::vector<TownLandmarkBlock> TownLandmarkBlocks(const TownManifest& manifest);

// Serves the landmark folder under /landmark and returns the landmark base
// URL (server.Url("/landmark")).
std::string ServeTownLandmarks(TileServer& server, const std::string& townFolder);

}  // namespace Tools
}  // namespace Kx
