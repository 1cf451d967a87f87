#include "RenderEngine/Culling/KxMapCullRank.h"

#include "RenderEngine/Culling/KxMapCullObject.h"

KxMapCullRank::KxMapCullRank(double cameraX) : m_columns(cameraX) {}

KxMapCullRank::Place KxMapCullRank::PlaceOf(const KxMapCullObject& object) const {
  const KxMapCullObject::WalkPlace walk = object.GetWalkPlace();
  const auto& tile = object.IsTileSpecific();
  if (!tile) return {UINT64_MAX, UINT64_MAX, walk.second};
  // Columns as the renderers draw them: the wrap lies half a world from the
  // camera, whichever copy of the world it looks at.
  return {walk.first, m_columns.ColumnPlace(*tile), walk.second & 0xffffffffu};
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
