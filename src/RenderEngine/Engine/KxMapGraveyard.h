#pragma once
// Parks engine objects that own GPU resources (deleted views' canvases, tiles
// dropped from tile caches, deleted render-buffer objects) until nothing else
// holds them, so that the rendering thread destroys them when it prunes.
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>

class KxMapGraveyard {
 public:
  KxMapGraveyard() = default;
  KxMapGraveyard(const KxMapGraveyard&) = delete;
  KxMapGraveyard& operator=(const KxMapGraveyard&) = delete;

  // Any thread. Parks the object once, however often it is inserted; an empty
  // pointer is refused with an error. Returns the number of objects held.
  size_t Insert(const std::shared_ptr<void>& object);
  // Rendering thread. Destroys, on this thread, the objects only the graveyard
  // still holds, and logs the size when it differs from the last size logged
  // by any graveyard of the process. Returns the number of objects held.
  size_t Prune();
  // Drops every parked object whether or not others still hold it, so that
  // objects which hold this graveyard themselves do not keep each other alive
  // once their engine is gone. Destructors run on this thread, outside the lock.
  void ReleaseAll();

  // The size last logged by Prune, process-wide; the largest value before the
  // first prune, so that the first prune of a process always logs.
  static uint32_t LastLoggedSize();

 private:
  using Objects = std::set<std::shared_ptr<void>, std::owner_less<std::shared_ptr<void>>>;

  std::mutex m_lock;
  Objects m_objects;
};
