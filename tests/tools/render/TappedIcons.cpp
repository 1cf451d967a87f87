/*
 * Sorts the hits of one nearest query into lone ids and one id set per group, which the lookup
 * then searches.
 */
#include "TappedIcons.h"

#include <memory>

#include "RenderEngine/KxMapPickableGroupIcon.h"
#include "render/RenderScene.h"

namespace Kx {
namespace Test {

bool TappedIcons::Finds(unsigned long long id) const {
  if (alone.count(id)) return true;
  for (const Ids& group : groups)
    if (group.count(id)) return true;
  return false;
}

TappedIcons TapIcons(Tools::SceneHost& host, int x, int row, float radius) {
  TappedIcons tapped;
  for (const auto& hit : host.Engine().GetNearest(host.View(), unsigned(x), unsigned(row), radius)) {
    // Groups are taken whatever their layer; a null pickable fails both this cast and the check
    // below, so it is skipped.
    if (auto group = std::dynamic_pointer_cast<const KxMapPickableGroupIcon>(hit.m_pickable)) {
      TappedIcons::Ids members;
      for (const auto& member : group->GetMembers()) members.insert(member->GetID());
      // Even a group without members adds its set, keeping one entry per group hit.
      tapped.groups.push_back(members);
    } else if (hit.m_pickable && hit.m_layer == 3) {
      tapped.alone.insert(hit.m_pickable->GetID());
    }
  }
  return tapped;
}

}  // namespace Test
}  // namespace Kx
