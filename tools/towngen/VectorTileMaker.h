#pragma once
// Cuts the town plan into the vector tile of one tile id: lines cut and
// areas clipped at the tile's border, points in the tile that holds them
// (a road-name label in the tile that holds its middle), only the features
// the tile's level shows.
#include "map.vector.pb.h"
#include "support/TownManifest.h"
#include "towngen/TownPlan.h"

class KxMapTileId;

namespace Kx {
namespace Tools {

class VectorTileMaker {
 public:
  // Keeps a reference to the plan.
  explicit VectorTileMaker(const TownPlan& plan) : m_plan(plan) {}

  // The tile's message; `entry` receives the counts, traffic ids and names of
  // what it holds.
  com::koramex::proto::map::VectorMapTile Make(const KxMapTileId& id, TownTile* entry) const;

 private:
  const TownPlan& m_plan;
};

}  // namespace Tools
}  // namespace Kx
