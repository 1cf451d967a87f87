/*
 * Collects log text under one mutex, so that threads can log while a test counts lines or sleeps
 * until enough have arrived.
 */
#include "support/TraceCapture.h"

namespace Kx {
namespace Test {

int TraceCapture::Log(Foundation::Logger_Priority, std::string text, int) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.push_back(text);
  }
  // Notifies after the lock is released, so a woken waiter need not block on the mutex.
  m_changed.notify_all();
  return static_cast<int>(text.size());
}

int TraceCapture::LogToBuffer(Foundation::Logger_Priority priority, std::string text) {
  return Log(priority, std::move(text), 0);
}

std::vector<std::string> TraceCapture::Lines() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_lines;
}

// The caller must hold m_mutex. A line with the fragment twice counts once.
size_t TraceCapture::CountLocked(const std::string& fragment) const {
  size_t count = 0;
  for (const auto& line : m_lines)
    if (line.find(fragment) != std::string::npos) ++count;
  return count;
}

size_t TraceCapture::Count(const std::string& fragment) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return CountLocked(fragment);
}

void TraceCapture::Clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_lines.clear();
}

// Lines logged before the call count too. The predicate runs with the lock held, so it uses
// CountLocked; Count would lock the mutex again.
bool TraceCapture::WaitForCount(const std::string& fragment, size_t count,
                                std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(m_mutex);
  return m_changed.wait_for(lock, timeout, [&] { return CountLocked(fragment) >= count; });
}

}  // namespace Test
}  // namespace Kx
