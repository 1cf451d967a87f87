/*
 * Decides whether work concerns a view; a flag tells an expired tile from no tile at all.
 */
#include "RenderEngine/Engine/KxMapTileOwner.h"

#include <utility>

KxMapTileOwner::KxMapTileOwner(std::weak_ptr<const KxMapTile> tile) : m_tile(std::move(tile)), m_forTile(true) {}

bool KxMapTileOwner::Concerns(const Needed& needed) const {
  if (!m_forTile) return true;
  const std::shared_ptr<const KxMapTile> tile = m_tile.lock();
  return tile && needed(*tile);
}
