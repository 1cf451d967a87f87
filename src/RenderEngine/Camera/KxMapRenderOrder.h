#pragma once
// The order of a render set's tiles, in which the renderers draw them and
// the placement walks them: coarser levels first, rows from the south, and
// in a row the columns west to east as the camera sees them, from the
// column half a world from the camera's. Beside the 180th meridian the
// tiles east of it come after those west of it, as anywhere else: where the
// pieces of a road from two tiles overlap, the same one lies on top.
#include "foundation/Math/QuadCoord.h"

class KxMapRenderOrder {
 public:
  // Columns from the world's west edge, as quad coordinates order them.
  KxMapRenderOrder() = default;
  // For a camera whose origin lies at global x `cameraX`.
  explicit KxMapRenderOrder(double cameraX);

  bool operator()(const Kx::math::QuadCoord& a, const Kx::math::QuadCoord& b) const;

 private:
  // Where the first column lies, a share of the world from its west edge.
  double m_first = 0.0;
};
