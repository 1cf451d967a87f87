/*
 * Replaces the platform log sink with one that stores each line under a mutex, and puts the
 * previous sink back on destruction. Nested captures must therefore end in reverse order. The
 * queries search a copy of the lines, while WaitFor sleeps until the sink signals a new one.
 */
#include "support/LogCapture.h"

namespace Kx {
namespace Test {

LogCapture::LogCapture() {
  m_previous = Foundation::PlatformLog::SetSink(
      [this](int priority, const std::string& tag, const std::string& text) {
        {
          std::lock_guard<std::mutex> lock(m_mutex);
          m_lines.push_back({priority, tag, text});
        }
        // Notified after the lock is released, so a woken waiter need not block on it.
        m_added.notify_all();
      });
}

LogCapture::~LogCapture() { Foundation::PlatformLog::SetSink(std::move(m_previous)); }

std::vector<LogCapture::Line> LogCapture::Lines() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_lines;
}

std::vector<std::string> LogCapture::Texts() const {
  std::vector<std::string> texts;
  for (const auto& line : Lines()) texts.push_back(line.text);
  return texts;
}

bool LogCapture::Contains(const std::string& fragment) const {
  for (const auto& line : Lines())
    if (line.text.find(fragment) != std::string::npos) return true;
  return false;
}

size_t LogCapture::Count(const std::string& fragment) const {
  size_t n = 0;
  // Adds one per matching line, even if the fragment occurs in it twice.
  for (const auto& line : Lines()) n += line.text.find(fragment) != std::string::npos;
  return n;
}

bool LogCapture::WaitFor(const std::string& fragment, size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(m_mutex);
  return m_added.wait_for(lock, timeout, [&] {
    // Counts m_lines directly because the lock is already held here; Count would lock the same
    // mutex again.
    size_t n = 0;
    for (const auto& line : m_lines) n += line.text.find(fragment) != std::string::npos;
    return n >= count;
  });
}

void LogCapture::Clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_lines.clear();
}

}  // namespace Test
}  // namespace Kx
