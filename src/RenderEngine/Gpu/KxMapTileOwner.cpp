/*
 * Records which tiles a piece of work is for: none, one fixed at construction, or a shared list
 * that Join extends. Tiles are held weakly, so an owner does not keep one alive. The private Tiles
 * call reduces these forms to a list, or to false for work of no tile; Join reads the other owner
 * through it, and Concerns reads a shared list. A shared list once marked as of no tile stays so.
 */
#include "RenderEngine/Gpu/KxMapTileOwner.h"

#include <algorithm>
#include <utility>

KxMapTileOwner::KxMapTileOwner(std::weak_ptr<const KxMapTile> tile) : m_tile(std::move(tile)), m_forTile(true) {}

KxMapTileOwner KxMapTileOwner::Joinable(const KxMapTileOwner& first) {
  KxMapTileOwner owner;
  owner.m_joined = std::make_shared<Joined>();
  owner.Join(first);
  return owner;
}

bool KxMapTileOwner::Tiles(std::vector<std::weak_ptr<const KxMapTile>>& tiles) const {
  if (m_joined) {
    std::lock_guard<std::mutex> lock(m_joined->mutex);
    if (m_joined->ofNoTile) return false;
    tiles.insert(tiles.end(), m_joined->tiles.begin(), m_joined->tiles.end());
    return true;
  }
  if (!m_forTile) return false;
  tiles.push_back(m_tile);
  return true;
}

void KxMapTileOwner::Join(const KxMapTileOwner& other) const {
  if (!m_joined || other.m_joined == m_joined) return;
  std::vector<std::weak_ptr<const KxMapTile>> joining;
  // The other owner's tiles are copied before this owner's mutex is taken. The two mutexes are
  // thus not held together, and two owners joining each other on two threads cannot deadlock.
  const bool ofTiles = other.Tiles(joining);
  std::lock_guard<std::mutex> lock(m_joined->mutex);
  if (!ofTiles) {
    m_joined->ofNoTile = true;
    m_joined->tiles.clear();
    return;
  }
  if (m_joined->ofNoTile) return;
  std::vector<std::weak_ptr<const KxMapTile>>& tiles = m_joined->tiles;
  // Tiles gone since are dropped, so a texture many tiles come and go for
  // keeps a list of those alive.
  tiles.erase(std::remove_if(tiles.begin(), tiles.end(), [](const auto& tile) { return tile.expired(); }),
              tiles.end());
  for (const std::weak_ptr<const KxMapTile>& tile : joining) {
    // Neither pointer ordering before the other means both share one control block, so the same
    // tile is recognised without locking either pointer.
    const bool known = std::any_of(tiles.begin(), tiles.end(), [&tile](const auto& held) {
      return !held.owner_before(tile) && !tile.owner_before(held);
    });
    if (!known && !tile.expired()) tiles.push_back(tile);
  }
}

bool KxMapTileOwner::Concerns(const Needed& needed) const {
  const auto isNeeded = [&needed](const std::weak_ptr<const KxMapTile>& tile) {
    // The locked pointer keeps the tile alive while the view's test looks at it.
    const std::shared_ptr<const KxMapTile> held = tile.lock();
    return held && needed(*held);
  };
  if (!m_joined) return !m_forTile || isNeeded(m_tile);
  // The view's test runs outside the owner's lock.
  std::vector<std::weak_ptr<const KxMapTile>> tiles;
  if (!Tiles(tiles)) return true;
  return std::any_of(tiles.begin(), tiles.end(), isNeeded);
}
