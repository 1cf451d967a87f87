#pragma once
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/Logger.h"

namespace Kx {
namespace Test {

// A logger that keeps the text of every Log call (trace lines of the task
// manager and watchdog), whatever its priority and targets.
class TraceCapture : public Foundation::Logger {
 public:
  void SetPath(std::string) override {}
  void SetFilterLevel(Foundation::Logger_FilterLevel) override {}
  void SetLogFileName(std::string) override {}
  int Log(Foundation::Logger_Priority priority, std::string text, int targets) override;
  int LogToBuffer(Foundation::Logger_Priority priority, std::string text) override;

  std::vector<std::string> Lines() const;
  // Lines containing `fragment`.
  size_t Count(const std::string& fragment) const;
  void Clear();
  // Waits until `Count(fragment)` reaches `count`; false after `timeout`.
  bool WaitForCount(const std::string& fragment, size_t count,
                    std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

 private:
  size_t CountLocked(const std::string& fragment) const;

  mutable std::mutex m_mutex;
  mutable std::condition_variable m_changed;
  std::vector<std::string> m_lines;
};

}  // namespace Test
}  // namespace Kx
