#pragma once
// A cull object as the key of a view's presentation map: the object, with
// its walking place (KxMapCullObject::GetWalkPlace) copied in when the key is
// made, so that the map orders its nodes without reaching into the objects.
// Keys order by walking place, then by object identity; a null object comes
// first.
#include <cstdint>
#include <memory>
#include <utility>

class KxMapCullObject;

class KxMapCullObjectKey : public std::shared_ptr<KxMapCullObject> {
 public:
  using Place = std::pair<uint64_t, uint64_t>;

  // Implicit, so that maps are searched with the object itself.
  KxMapCullObjectKey(std::shared_ptr<KxMapCullObject> object);  // NOLINT
  // No object, at a walking place: it comes before every key of that place,
  // so that a map's lower bound finds the first object there or after.
  static KxMapCullObjectKey At(const Place& place);

  const Place& WalkPlace() const { return m_place; }

  struct Less {
    bool operator()(const KxMapCullObjectKey& a, const KxMapCullObjectKey& b) const {
      if (a.m_place != b.m_place) return a.m_place < b.m_place;
      return a.get() < b.get();
    }
  };

 private:
  Place m_place{0, 0};
};
