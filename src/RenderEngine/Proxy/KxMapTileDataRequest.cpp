#include "RenderEngine/Proxy/KxMapTileDataRequest.h"

#include <cassert>

#include "RenderEngine/Engine/KxMapTile.h"

void KxMapTileDataRequest::SetTileStateFor(const std::weak_ptr<KxMapTile>& tile, eTileDataType kind,
                                           eKxMapRequestResult result) const {
  SetTileStateFor(tile, kind, result, ServerRefused());
}

void KxMapTileDataRequest::SetTileStateFor(const std::weak_ptr<KxMapTile>& tile, eTileDataType kind,
                                           eKxMapRequestResult result, bool refusedByServer) {
  const std::shared_ptr<KxMapTile> locked = tile.lock();
  if (!locked) return;
  switch (result) {
    case eKxMapRequestResult_Complete:
      locked->SetTileDataState(kind, KxMapTile::eState_Loaded);
      break;
    case eKxMapRequestResult_NotFound:
      locked->SetTileDataState(kind, KxMapTile::eState_NotFound);
      break;
    case eKxMapRequestResult_Fail:
      locked->SetTileDataFailed(kind, refusedByServer);
      break;
    default:
      assert(false && "a completion carries Complete, Fail or NotFound");
      break;
  }
}
