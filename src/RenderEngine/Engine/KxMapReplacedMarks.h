#pragma once
// Where a cache's worker notes that the answer a tile's request was given
// from the cache has been replaced there (KxMapDataRequest::ReplacedHook).
// The hook holds this, never the tile: a worker that held the tile, even
// for a moment, might be the last to let go of it, and a tile goes on the
// rendering thread. The tile takes the marks in (KxMapTile::TakeReplaced).
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include "RenderEngine/Engine/KxTileDataTypes.h"

class KxMapReplacedMarks {
 public:
  using Mark = std::pair<eTileDataType, uint64_t>;  // the kind and its request's ticket

  // Kept until taken; past kMost the oldest goes. Any thread.
  static constexpr size_t kMost = 64;

  void Add(eTileDataType type, uint64_t ticket);
  // The marks since the last call, oldest first.
  std::vector<Mark> Take();

 private:
  std::mutex m_mutex;
  std::deque<Mark> m_marks;
};
