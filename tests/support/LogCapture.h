#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "foundation/PlatformLog.h"

namespace Kx {
namespace Test {

// Captures every platform log line while it lives.
class LogCapture {
 public:
  struct Line {
    int priority;
    std::string tag;
    std::string text;
  };

  LogCapture();
  ~LogCapture();

  std::vector<Line> Lines() const;
  std::vector<std::string> Texts() const;
  // True when some captured text contains `fragment`.
  bool Contains(const std::string& fragment) const;
  // How many captured texts contain `fragment`.
  size_t Count(const std::string& fragment) const;
  void Clear();

 private:
  mutable std::mutex m_mutex;
  std::vector<Line> m_lines;
  Foundation::PlatformLog::Sink m_previous;
};

}  // namespace Test
}  // namespace Kx
