#pragma once
// An icon that stands for a cluster of colliding icons; a host reads the
// members of a picked group, with their layers, through GetMemberList().
// The cull system owns it and refills the members, on the frame thread or a
// host's picking thread, whenever a pick finds the group, so holders of the
// result see the cluster as it was at that pick. A refill replaces the whole
// list at once and every read copies it, so a host reading one pick's
// members while another thread picks never sees a list half made.
#include <memory>
#include <mutex>
#include <vector>

#include "RenderEngine/IKxMapEngine.h"

class KxMapPickableGroupIcon : public IKxMapEngine::Pickable {
 public:
  using Members = std::vector<std::shared_ptr<const IKxMapEngine::Pickable> >;
  // A member with the annotation layer its icon is drawn on.
  struct Member {
    std::shared_ptr<const IKxMapEngine::Pickable> pickable;
    eKxMapLayer layer = eKxMapLayer_NoLayer;
  };

  KxMapPickableGroupIcon() : Pickable(0) {}

  // The group shares ownership of its members, in insertion order.
  void AddPickable(const std::shared_ptr<const IKxMapEngine::Pickable>& pickable,
                   eKxMapLayer layer = eKxMapLayer_NoLayer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_members.push_back(Member{pickable, layer});
  }
  void ClearMembers() { SetMembers({}); }
  // Replaces the members with these, in their order.
  void SetMembers(std::vector<Member> members) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_members.swap(members);
  }
  Members GetMembers() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    Members pickables;
    for (const Member& member : m_members) pickables.push_back(member.pickable);
    return pickables;
  }
  // The members with their layers, as one list.
  std::vector<Member> GetMemberList() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_members;
  }

  void ExpandGroup() { m_expanded = true; }
  void CollapseGroup() { m_expanded = false; }
  bool Expanded() const { return m_expanded; }

 private:
  mutable std::mutex m_mutex;
  std::vector<Member> m_members;
  bool m_expanded = false;
};
