#pragma once
// The tile a piece of queued work is done for (a render package, a texture
// upload), or none. A view waits for the work of no tile, and for the work
// of a tile only while it needs that tile: data that arrives late for a
// tile it no longer draws changes nothing it shows.
#include <functional>
#include <memory>

class KxMapTile;

class KxMapTileOwner {
 public:
  // Which tiles a view needs.
  using Needed = std::function<bool(const KxMapTile&)>;

  // Work of no tile.
  KxMapTileOwner() = default;
  // Work of that tile; none is needed once the tile is gone.
  explicit KxMapTileOwner(std::weak_ptr<const KxMapTile> tile);

  // Whether a view that needs the tiles `needed` names waits for the work.
  bool Concerns(const Needed& needed) const;

 private:
  std::weak_ptr<const KxMapTile> m_tile;
  bool m_forTile = false;
};
