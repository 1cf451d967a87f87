/*
 * Two flags under one mutex let the worker report its arrival and the test release it, in either
 * order. Neither flag is reset, so after LetGo a Hold returns at once.
 */
#include "support/HeldGate.h"

#include <chrono>

#include "support/TimeLimit.h"

namespace Kx {
namespace Test {

void HeldGate::Hold() {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_holding = true;
  m_changed.notify_all();
  m_changed.wait(lock, [this] { return m_letGo; });
}

bool HeldGate::WaitUntilHolding() {
  std::unique_lock<std::mutex> lock(m_mutex);
  return m_changed.wait_for(lock, TimeLimit(std::chrono::seconds(10)), [this] { return m_holding; });
}

void HeldGate::LetGo() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_letGo = true;
  m_changed.notify_all();
}

}  // namespace Test
}  // namespace Kx
