#include "render/TilesSettled.h"

#include <memory>

#include "RenderEngine/Camera/KxMapViewingAlgorithm.h"
#include "RenderEngine/Camera/ViewShowConfig.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Engine/KxMapTileCache.h"

namespace Kx {
namespace Tools {

namespace {

// A tile's raster layer has arrived, or will not come: its source has none
// or its download failed.
bool RasterSettled(const KxMapTile& tile, eTileDataType kind) {
  const KxMapTile::eState state = tile.GetTileDataState(kind);
  return state == KxMapTile::eState_Loaded || state == KxMapTile::eState_NotFound ||
         state == KxMapTile::eState_Failed;
}

}  // namespace

// A tilted view sees past the town's edge, where the server answers 404.
bool TilesSettled(const KxMapCanvas& canvas) {
  const KxMapTileCache& cache = *canvas.TileCache();
  const ViewShowConfigMask show = ViewShowHelper::toMask(canvas.GetViewShowConfig());
  const bool aerial = (show & eViewShowMask_Aerial) != 0;
  const bool terrain = ShowTerrain(show);
  for (const auto& entry : cache.Tiles()) {
    const KxMapTile& tile = *entry.second;
    switch (tile.GetTileDataState(eTileDataType_Vector)) {
      case KxMapTile::eState_NotFound:
      case KxMapTile::eState_Failed:
        continue;
      case KxMapTile::eState_Loaded:
        if (!tile.IsRenderable(kVectorCriteria)) return false;
        break;
      default:
        return false;
    }
    if (aerial && !RasterSettled(tile, eTileDataType_Aerial)) return false;
    if (terrain && !RasterSettled(tile, eTileDataType_Terrain)) return false;
  }
  return !cache.Tiles().empty();
}

bool TilesSettledButForRefusals(const KxMapCanvas& canvas) {
  const KxMapViewingAlgorithm& view = *canvas.ViewingAlgorithm();
  if (!view.LabelsFollowView()) return false;
  const KxMapTileCache& cache = *canvas.TileCache();
  for (const KxMapViewingAlgorithm::RequestedTile& requested : view.RequestedTiles()) {
    const KxMapDataWait& wait = requested.wait;
    const bool refused = wait.RefusedForGood() && !wait.awaitsMore;
    if (wait.awaits && !refused) return false;
    if (refused && (wait.failedKinds & (1u << eTileDataType_Vector))) continue;
    // Vector data that arrived is drawn once its roads and areas are built.
    const std::shared_ptr<KxMapTile> tile = cache.Get(requested.coord);
    if (!tile) return false;
    const KxMapTile::eState vector = tile->GetTileDataState(eTileDataType_Vector);
    if ((vector == KxMapTile::eState_Loaded || vector == KxMapTile::eState_Stale) &&
        !tile->IsRenderable(kVectorCriteria))
      return false;
  }
  return true;
}

}  // namespace Tools
}  // namespace Kx
