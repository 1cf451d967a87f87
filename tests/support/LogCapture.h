#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/PlatformLog.h"
#include "foundation/Topic.h"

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
  // Waits until `count` captured texts contain `fragment`, a worker's line
  // among them; false when the time runs out first.
  bool WaitFor(const std::string& fragment, size_t count = 1,
               std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  void Clear();

 private:
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_added;
  std::vector<Line> m_lines;
  Foundation::PlatformLog::Sink m_previous;
};

// Sets a topic's level while it lives, then restores the level it found.
class TopicLevelScope {
 public:
  TopicLevelScope(const char* topic, Foundation::LogLevel level) : m_topic(topic), m_previous(m_topic.GetLevel()) {
    m_topic.SetLevel(level);
  }
  ~TopicLevelScope() { m_topic.SetLevel(m_previous); }
  TopicLevelScope(const TopicLevelScope&) = delete;
  TopicLevelScope& operator=(const TopicLevelScope&) = delete;

 private:
  Foundation::Topic m_topic;
  Foundation::LogLevel m_previous;
};

}  // namespace Test
}  // namespace Kx
