#pragma once
// An icon that stands for a cluster of colliding icons. The cull system owns
// it and refills the members, on the frame thread, whenever a pick finds the
// group, so holders of the result see the cluster as it was at that pick.
#include <memory>
#include <vector>

#include "RenderEngine/IKxMapEngine.h"

class KxMapPickableGroupIcon : public IKxMapEngine::Pickable {
 public:
  using Members = std::vector<std::shared_ptr<const IKxMapEngine::Pickable> >;

  KxMapPickableGroupIcon() : Pickable(0) {}

  // The group shares ownership of its members, in insertion order.
  void AddPickable(const std::shared_ptr<const IKxMapEngine::Pickable>& pickable) { m_members.push_back(pickable); }
  void ClearMembers() { m_members.clear(); }
  const Members& GetMembers() const { return m_members; }

  void ExpandGroup() { m_expanded = true; }
  void CollapseGroup() { m_expanded = false; }
  bool Expanded() const { return m_expanded; }

 private:
  Members m_members;
  bool m_expanded = false;
};
