/*
 * Stops threads in the sqlite pause hook until Release or the time limit, and counts the waits of
 * the constructing thread without stopping it. The flags share one mutex and are not reset, so an
 * object serves one round of holding.
 */
#include "support/HeldLockWaits.h"

#include "GenericProxy/Cache/sqlite.h"

namespace Kx {
namespace Test {

HeldLockWaits::HeldLockWaits(std::chrono::milliseconds limit) : m_limit(limit) {
  sqlite::SetPauseHook([this] { Pause(); });
}

HeldLockWaits::~HeldLockWaits() {
  // Lets held threads go before the hook is taken away.
  Release();
  sqlite::SetPauseHook(nullptr);
}

void HeldLockWaits::Pause() {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (std::this_thread::get_id() == m_host) {
    ++m_hostWaits;
    return;
  }
  m_held = true;
  m_changed.notify_all();
  if (m_changed.wait_for(lock, m_limit, [this] { return m_released; })) return;
  // One wait that runs out ends the holding for all: the others wake, and later ones return
  // without stopping.
  m_heldThroughout = false;
  m_released = true;
  m_changed.notify_all();
}

bool HeldLockWaits::AnyHeld() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_held;
}

bool HeldLockWaits::WaitForOne(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(m_mutex);
  return m_changed.wait_for(lock, limit, [this] { return m_held; });
}

void HeldLockWaits::Release() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_released = true;
  m_changed.notify_all();
}

int HeldLockWaits::HostWaits() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_hostWaits;
}

bool HeldLockWaits::HeldThroughout() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_heldThroughout;
}

}  // namespace Test
}  // namespace Kx
