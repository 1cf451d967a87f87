#pragma once
// The tiles a piece of queued work is done for (a render package, a texture
// fetch or upload), or none. A view waits for the work of no tile, and for
// the work of tiles only while it needs one of them: data that arrives late
// for tiles it no longer draws changes nothing it shows.
//
// Work that several tiles come to share (a texture fetched by path, which
// the buildings of many tiles may use) has a joinable owner: copies share
// one list, and a tile that asks for the work later joins it.
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class KxMapTile;

class KxMapTileOwner {
 public:
  // Which tiles a view needs.
  using Needed = std::function<bool(const KxMapTile&)>;

  // Work of no tile.
  KxMapTileOwner() = default;
  // Work of that tile; none is needed once the tile is gone.
  explicit KxMapTileOwner(std::weak_ptr<const KxMapTile> tile);

  // A joinable owner, of `first`'s tiles (of no tile when `first` is).
  static KxMapTileOwner Joinable(const KxMapTileOwner& first);
  // Any thread: a joinable owner also owns `other`'s tiles; work that a
  // caller of no tile joins is of no tile from then on. Nothing for an
  // owner that is not joinable.
  void Join(const KxMapTileOwner& other) const;

  // Whether a view that needs the tiles `needed` names waits for the work.
  bool Concerns(const Needed& needed) const;

 private:
  struct Joined {
    std::mutex mutex;
    bool ofNoTile = false;
    std::vector<std::weak_ptr<const KxMapTile>> tiles;
  };

  // The owner's tiles, or false when it is of no tile.
  bool Tiles(std::vector<std::weak_ptr<const KxMapTile>>& tiles) const;

  std::weak_ptr<const KxMapTile> m_tile;
  bool m_forTile = false;
  std::shared_ptr<Joined> m_joined;  // set for a joinable owner
};
