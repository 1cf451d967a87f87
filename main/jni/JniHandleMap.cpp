/*
 * Keeps every entry behind one lock: adding and removing take it exclusively, while look-ups share
 * it. Lookup returns a shared_ptr copy, so the object stays alive after the lock is released.
 */
#include "main/jni/JniHandleMap.h"

#include <mutex>
#include <shared_mutex>

JniHandleMap& JniHandleMap::Global() {
  static JniHandleMap* const map = new JniHandleMap;
  return *map;
}

long long JniHandleMap::Add(eJniHandleKind kind, std::shared_ptr<void> object) {
  std::unique_lock<JniSharedMutex> lock(m_mutex);
  const long long handle = m_nextHandle++;
  m_objects.emplace(handle, Entry{kind, std::move(object)});
  return handle;
}

std::shared_ptr<void> JniHandleMap::Lookup(eJniHandleKind kind, long long handle) const {
  std::shared_lock<JniSharedMutex> lock(m_mutex);
  const auto found = m_objects.find(handle);
  if (found == m_objects.end() || found->second.kind != kind) return nullptr;
  return found->second.object;
}

// Lookup has already released the lock when this throws. An entry stored with an empty pointer
// fails here just as an unknown handle does.
std::shared_ptr<void> JniHandleMap::Require(eJniHandleKind kind, long long handle) const {
  std::shared_ptr<void> object = Lookup(kind, handle);
  if (!object) throw jni_exception();
  return object;
}

std::shared_ptr<void> JniHandleMap::Remove(eJniHandleKind kind, long long handle) {
  std::unique_lock<JniSharedMutex> lock(m_mutex);
  const auto found = m_objects.find(handle);
  if (found == m_objects.end() || found->second.kind != kind) return nullptr;
  // Moved out before the erase, so erasing the entry cannot run the object's destructor under the
  // lock.
  std::shared_ptr<void> object = std::move(found->second.object);
  m_objects.erase(found);
  return object;
}
