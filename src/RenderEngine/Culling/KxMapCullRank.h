#pragma once
// The order in which a view's placement ranks two cull objects that compete
// for one place, or for one of a name's few copies: the higher priority
// first; among equal priorities, by what each object is. Tile objects come
// before objects of no tile, ordered by tile (level, row, then column
// counted from half a world away from the camera) and by place in the
// tile's lists. Objects of no tile (the host's) go by the id the host gave
// them, then by where they stand (west to east, then south to north); a
// group icon goes as the member it stands on, after that member. Only
// objects alike in all of that (made again for one place) go in the order
// they were made. The settled choice thus follows what the objects are,
// not which tile arrived, which object was listed or showed first; and the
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

 private:
  // Level and row, wrapped column, then the place in the tile's lists;
  // objects of no tile after every tile's, by id, then x and y of where
  // they stand.
  using Key = std::tuple<uint64_t, uint64_t, uint64_t, uint64_t, double, double>;

 public:
  // What an object ranks by as it stands now (the priority negated): of two,
  // the smaller ranks first. Objects sorted by rank are sorted by these,
  // taken once, as a host may move its objects meanwhile.
  using Standing = std::tuple<float, Key, bool, uint64_t>;
  Standing StandingOf(const KxMapCullObject& object) const;
  // a ranks before b: it wins where the two compete. A strict weak order;
  // two objects rank alike only when they are the same.
  bool Before(const KxMapCullObject& a, const KxMapCullObject& b) const {
    return &a != &b && StandingOf(a) < StandingOf(b);
  }

 private:
  Key KeyOf(const KxMapCullObject& object) const;
  // The object a group icon ranks as: the member it stands on; any other
  // object itself.
  static const KxMapCullObject& RankedAs(const KxMapCullObject& object);

  // Where a tile's column stands in its row, as the render sets order it.
  KxMapRenderOrder m_columns;
};
