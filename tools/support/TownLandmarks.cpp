/*
 * Works out which landmark blocks the tiles of a town manifest refer to, and serves the folder
 * that holds them. Each tile of the landmark level maps to the block of its parent quad;
 * duplicates are dropped, the rest sorted, and the two ends marked as the broken and the missing
 * block. The marks depend on the sorted order, so they are set last.
 */
#include "support/TownLandmarks.h"

#include <algorithm>
#include <tuple>

#include "tileserver/TileServer.h"

namespace Kx {
namespace Tools {

std::string TownLandmarkBlock::Path() const {
  return "block/" + std::to_string(depth) + "/" + std::to_string(row) + "/" + std::to_string(column) + ".bin";
}

bool TownLandmarkBlockOf(const TownTile& tile, TownLandmarkBlock* block) {
  if (tile.level != kTownLandmarkLevel) return false;
  block->depth = int(kTownLandmarkDepth);
  // The shift drops the lowest bit, so tiles with x 10 and 11 both give column 5.
  block->column = int(tile.x >> 1);
  block->row = int(tile.y >> 1);
  block->state = TownLandmarkBlock::eState_Ok;
  return true;
}

std::vector<TownLandmarkBlock> TownLandmarkBlocks(const TownManifest& manifest) {
  std::vector<TownLandmarkBlock> blocks;
  // Depth is left out of the key because TownLandmarkBlockOf gives every block the same one.
  const auto key = [](const TownLandmarkBlock& b) { return std::make_tuple(b.column, b.row); };
  for (const TownTile& tile : manifest.tiles) {
    TownLandmarkBlock block;
    if (!TownLandmarkBlockOf(tile, &block)) continue;
    if (std::none_of(blocks.begin(), blocks.end(), [&](const TownLandmarkBlock& b) { return key(b) == key(block); }))
      blocks.push_back(block);
  }
  std::sort(blocks.begin(), blocks.end(),
            [&](const TownLandmarkBlock& a, const TownLandmarkBlock& b) { return key(a) < key(b); });
  // With fewer than three blocks, marking both ends would leave no good block, so all of them stay
  // eState_Ok.
  if (blocks.size() >= 3) {
    blocks.front().state = TownLandmarkBlock::eState_Unparsable;
    blocks.back().state = TownLandmarkBlock::eState_Missing;
  }
  return blocks;
}

std::string ServeTownLandmarks(TileServer& server, const std::string& townFolder) {
  server.ServeFolder("/landmark/", townFolder + "/" + kTownLandmarkFolder);
  return server.Url("/landmark");
}

}  // namespace Tools
}  // namespace Kx
