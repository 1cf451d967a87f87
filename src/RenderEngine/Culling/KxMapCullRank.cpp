#include "RenderEngine/Culling/KxMapCullRank.h"

#include <algorithm>
#include <cmath>

#include "RenderEngine/Culling/KxMapCullObject.h"
#include "foundation/Math/GlobalGrid.h"

KxMapCullRank::KxMapCullRank(double cameraX) {
  const double fraction = cameraX / Kx::math::grid::Size;
  m_cameraFraction = std::isfinite(fraction) ? fraction - std::floor(fraction) : 0.5;
}

KxMapCullRank::Place KxMapCullRank::PlaceOf(const KxMapCullObject& object) const {
  const KxMapCullObject::WalkPlace walk = object.GetWalkPlace();
  const auto& tile = object.IsTileSpecific();
  if (!tile) return {UINT64_MAX, UINT64_MAX, walk.second};
  uint64_t column = tile->x;
  const uint64_t span = tile->span;
  if (span > 1) {
    // The camera's column sits in the middle: the wrap lies half a world
    // from it, whichever copy of the world it looks at.
    const uint64_t camera = std::min<uint64_t>(static_cast<uint64_t>(m_cameraFraction * double(span)), span - 1);
    column = (column % span + span - camera + span / 2) % span;
  }
  return {walk.first, column, walk.second & 0xffffffffu};
}

bool KxMapCullRank::Before(const KxMapCullObject& a, const KxMapCullObject& b) const {
  const float pa = a.GetPriority();
  const float pb = b.GetPriority();
  if (pa != pb) return pa > pb;
  if (&a == &b) return false;
  const Place placeA = PlaceOf(a);
  const Place placeB = PlaceOf(b);
  if (placeA != placeB) return placeA < placeB;
  return a.MadeAs() < b.MadeAs();
}
