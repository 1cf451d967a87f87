/*
 * Completes requests as NotFound without adding images; a null request is ignored.
 */
#include "GenericProxy/Raster/NullTileProvider.h"

void NullTileProvider::GetTilesFor(const std::shared_ptr<KxMapRasterTileData>& data, int) {
  if (data) data->SetRequestResult(eKxMapRequestResult_NotFound);
}
