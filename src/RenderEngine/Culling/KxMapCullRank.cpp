#include "RenderEngine/Culling/KxMapCullRank.h"

#include "RenderEngine/Culling/KxMapCullObject.h"

KxMapCullRank::KxMapCullRank(double cameraX) : m_columns(cameraX) {}

const KxMapCullObject& KxMapCullRank::RankedAs(const KxMapCullObject& object) {
  if (!object.IsGroupOf() || !object.Members()) return object;
  for (const auto& member : *object.Members()) {
    if (const auto lead = member.lock()) return *lead;
  }
  return object;
}

KxMapCullRank::Key KxMapCullRank::KeyOf(const KxMapCullObject& object) const {
  const auto& tile = object.IsTileSpecific();
  if (!tile) {
    const auto& pickable = object.GetPickable();
    const auto at = object.GetPositionDM5();
    return {UINT64_MAX, UINT64_MAX, UINT64_MAX, pickable ? uint64_t(pickable->GetID()) : UINT64_MAX, at[0], at[1]};
  }
  // Columns as the renderers draw them: the wrap lies half a world from the
  // camera, whichever copy of the world it looks at.
  const KxMapCullObject::WalkPlace walk = object.GetWalkPlace();
  return {walk.first, m_columns.ColumnPlace(*tile), walk.second & 0xffffffffu, 0, 0.0, 0.0};
}

KxMapCullRank::Standing KxMapCullRank::StandingOf(const KxMapCullObject& object) const {
  const KxMapCullObject& rankedAs = RankedAs(object);
  // A group icon after the member it stands on.
  return {-object.GetPriority(), KeyOf(rankedAs), &rankedAs != &object, object.MadeAs()};
}
