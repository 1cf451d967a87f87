#include "foundation/Topic.h"

#include <cassert>
#include <ostream>

namespace Kx {
namespace Foundation {

// Constant-initialised: valid before any unit's static constructor runs.
Topic::StatusMap* Topic::statusMapPtr = nullptr;
Topic* Topic::defaultTopic = nullptr;
std::atomic<LogLevel> Topic::defaultLogLevel{LogLevel_Disabled};
std::mutex* mutexPtr = nullptr;

namespace {

// Makes the registry on the first call from any thread or unit's static
// constructor; every later call only checks that it exists.
void Ensure() {
  // A function-local static is made once, by whichever thread or unit's
  // static constructor gets here first; the others wait for it. The registry
  // is never destroyed.
  static const bool made = [] {
    mutexPtr = new std::mutex;
    Topic::statusMapPtr = new Topic::StatusMap;
    // "default" is entered directly: GetIter would come back here.
    Topic::defaultTopic = new Topic(Topic::statusMapPtr->emplace("default", LogLevel_Warning).first);
    Topic::defaultLogLevel.store(LogLevel_Warning);
    return true;
  }();
  (void)made;
}

}  // namespace

Topic::Topic(const char* name) : m_entry(GetIter(name)) {}

Topic::Topic() : m_entry(GetIter(nullptr)) {}

Topic::StatusMap::iterator Topic::GetIter(const char* name) {
  const std::string key = name ? name : "default";
  Ensure();
  std::lock_guard<std::mutex> lock(*mutexPtr);
  auto it = statusMapPtr->find(key);
  if (it != statusMapPtr->end()) return it;
  auto result = statusMapPtr->emplace(key, defaultLogLevel.load());
  assert(result.second);
  return result.first;
}

void Topic::SetAllLevels(LogLevel level) {
  Ensure();
  // Stored before the lock: a name registered meanwhile gets the old or new level.
  defaultLogLevel.store(level);
  std::lock_guard<std::mutex> lock(*mutexPtr);
  for (auto& entry : *statusMapPtr) entry.second.Set(level);
}

std::list<Topic> Topic::GetTopics() {
  Ensure();
  std::list<Topic> topics;
  std::lock_guard<std::mutex> lock(*mutexPtr);
  for (auto it = statusMapPtr->begin(); it != statusMapPtr->end(); ++it) topics.emplace_back(it);
  return topics;
}

void Topic::Init(bool up) {
  if (up) Ensure();
}

Topic* Topic::GetDefaultTopic() {
  Ensure();
  return defaultTopic;
}

bool IsEnabled(LogLevel level) { return Topic::GetDefaultTopic()->IsEnabled(level); }

}  // namespace Foundation
}  // namespace Kx

std::ostream& operator<<(std::ostream& os, Kx::Foundation::LogLevel level) {
  using namespace Kx::Foundation;
  switch (level) {
    case LogLevel_Disabled: return os << "LogLevel_Disabled";
    case LogLevel_Error: return os << "LogLevel_Error";
    case LogLevel_Warning: return os << "LogLevel_Warning";
    case LogLevel_Info: return os << "LogLevel_Info";
    case LogLevel_Verbose: return os << "LogLevel_Verbose";
  }
  return os << "Unknown Log Level";
}
