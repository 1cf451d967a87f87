#pragma once
// The order in which a view's placement ranks two cull objects that compete
// for one place, or for one of a name's few copies: the higher priority
// first; among equal priorities, tile objects before objects of no tile,
// tile objects by tile (level, row, then column counted from half a world
// away from the camera) and by place in the tile's lists, objects of no tile
// in the order they were made. The settled choice thus follows what the
// objects are, not which tile arrived or which object showed first; and the
// columns wrap where the camera never looks, so that the order beside the
// 180th meridian is the order anywhere else.
#include <cstdint>
#include <tuple>

#include "RenderEngine/Camera/KxMapRenderOrder.h"

class KxMapCullObject;

class KxMapCullRank {
 public:
  // Columns from the world's west edge, as for a camera at Greenwich.
  KxMapCullRank() = default;
  // Around a camera at global x `cameraX` (any copy of the world).
  explicit KxMapCullRank(double cameraX);

  // a ranks before b: it wins where the two compete. A strict weak order;
  // two objects rank alike only when they are the same.
  bool Before(const KxMapCullObject& a, const KxMapCullObject& b) const;

 private:
  // Level and row, wrapped column, then the place in the tile's lists;
  // objects of no tile after every tile's.
  using Place = std::tuple<uint64_t, uint64_t, uint64_t>;
  Place PlaceOf(const KxMapCullObject& object) const;

  // Where a tile's column stands in its row, as the render sets order it.
  KxMapRenderOrder m_columns;
};
