#pragma once
#include <atomic>
#include <list>
#include <map>
#include <mutex>
#include <string>

#include "foundation/LogLevel.h"

namespace Kx {
namespace Foundation {

// A topic's level cell: one word read and written whole without a lock.
class TopicLevel {
 public:
  explicit TopicLevel(LogLevel level) : m_level(level) {}
  LogLevel Get() const { return m_level.load(std::memory_order_relaxed); }
  void Set(LogLevel level) { m_level.store(level, std::memory_order_relaxed); }

 private:
  std::atomic<LogLevel> m_level;
};

// A named log topic. All topics of one name share one level in the
// process-wide registry. The registry is made by its first use, whichever
// unit's statics run first, and lives until the process ends: worker threads
// and static destructors may log up to the very end.
class Topic {
 public:
  using StatusMap = std::map<std::string, TopicLevel>;

  explicit Topic(const char* name);
  Topic();
  explicit Topic(const StatusMap::iterator& entry) : m_entry(entry) {}

  static StatusMap::iterator GetIter(const char* name);

  bool IsEnabled(LogLevel level) const {
    return static_cast<int>(m_entry->second.Get()) >= static_cast<int>(level);
  }
  bool IsDisabled() const { return m_entry->second.Get() == LogLevel_Disabled; }
  LogLevel GetLevel() const { return m_entry->second.Get(); }
  void SetLevel(LogLevel level) { m_entry->second.Set(level); }
  const std::string& GetName() const { return m_entry->first; }

  static Topic* GetDefaultTopic();
  static void SetAllLevels(LogLevel level);
  static std::list<Topic> GetTopics();

  // The module function of the registry (see Kx::Foundation::Init): with
  // true it makes the registry if no use has made it yet; with false it does
  // nothing, since topics of other units may still be in use.
  static void Init(bool up);

  // Set once, by the registry's first use; never reset.
  static StatusMap* statusMapPtr;
  static Topic* defaultTopic;
  static std::atomic<LogLevel> defaultLogLevel;

 private:
  StatusMap::iterator m_entry;
};

extern std::mutex* mutexPtr;

bool IsEnabled(LogLevel level);

}  // namespace Foundation
}  // namespace Kx
