/*
 * Holds shared references to objects until Prune finds that its own is the last one left, or
 * ReleaseAll lets go of them all. Objects enter through Insert, and the set is only touched under
 * the instance's lock, while the last logged size is one atomic shared by all instances.
 */
#include "RenderEngine/Engine/KxMapGraveyard.h"

#include <atomic>
#include <cassert>

#include "foundation/Log.h"

using Kx::Foundation::LogLevel_Error;
using Kx::Foundation::LogLevel_Info;
using Kx::Foundation::LogLevel_Verbose;
using Kx::Foundation::Topic;

KX_LOG_INIT();
namespace {

Topic s_topic("KxMapGraveyard");

// Written under the lock of whichever graveyard prunes, so atomic.
std::atomic<uint32_t> s_lastLoggedSize{UINT32_MAX};

}  // namespace

size_t KxMapGraveyard::Insert(const std::shared_ptr<void>& object) {
  if (!object) {
    KX_LOG(s_topic, LogLevel_Error) << "Refusing to insert an empty object into graveyard";
    std::lock_guard<std::mutex> lock(m_lock);
    return m_objects.size();
  }
  std::lock_guard<std::mutex> lock(m_lock);
  KX_LOG(s_topic, LogLevel_Verbose) << "Inserting tile:" << object.get() << " into graveyard";
  m_objects.insert(object);
  return m_objects.size();
}

size_t KxMapGraveyard::Prune() {
  std::lock_guard<std::mutex> lock(m_lock);
  for (auto it = m_objects.begin(); it != m_objects.end();) {
    assert(*it && "*it");
    // A count of 1 is the set's own reference, so erasing it runs the destructor right here; an
    // object with a count of 2 stays for a later call.
    if (it->use_count() == 1) {
      KX_LOG(s_topic, LogLevel_Info) << "Removing tile:" << it->get() << " from graveyard";
      it = m_objects.erase(it);
    } else {
      ++it;
    }
  }
  const uint32_t size = static_cast<uint32_t>(m_objects.size());
  if (size != s_lastLoggedSize.load()) {
    KX_LOG(s_topic, LogLevel_Info) << "Graveyard size:" << size;
    s_lastLoggedSize.store(size);
  }
  return m_objects.size();
}

void KxMapGraveyard::ReleaseAll() {
  // A destructor may park further objects meanwhile; they go in the next round.
  for (;;) {
    Objects released;
    {
      std::lock_guard<std::mutex> lock(m_lock);
      if (m_objects.empty()) return;
      // The swap leaves the set empty, and the lock ends with this block, before released destroys
      // the objects at the end of the round.
      released.swap(m_objects);
    }
  }
}

uint32_t KxMapGraveyard::LastLoggedSize() { return s_lastLoggedSize.load(); }
