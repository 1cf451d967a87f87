#include "foundation/Topic.h"

#include <cassert>
#include <ostream>

#include "foundation/Init.h"

namespace Kx {
namespace Foundation {

Topic::StatusMap* Topic::statusMapPtr = nullptr;
Topic* Topic::defaultTopic = nullptr;
std::atomic<LogLevel> Topic::defaultLogLevel{LogLevel_Disabled};
std::mutex* mutexPtr = nullptr;

namespace {
// Keeps the registry up while the library is loaded, even in a program whose
// own units hold no topic.
Init s_registryInit(Topic::Init);
}  // namespace

Topic::Topic(const char* name) : m_entry(GetIter(name)) {}

Topic::Topic() : m_entry(GetIter(nullptr)) {}

Topic::StatusMap::iterator Topic::GetIter(const char* name) {
  const std::string key = name ? name : "default";
  assert(statusMapPtr);
  std::lock_guard<std::mutex> lock(*mutexPtr);
  auto it = statusMapPtr->find(key);
  if (it != statusMapPtr->end()) return it;
  auto result = statusMapPtr->emplace(key, defaultLogLevel.load());
  assert(result.second);
  return result.first;
}

void Topic::SetAllLevels(LogLevel level) {
  // Stored before the lock: a name registered meanwhile gets the old or new level.
  defaultLogLevel.store(level);
  std::lock_guard<std::mutex> lock(*mutexPtr);
  for (auto& entry : *statusMapPtr) entry.second.Set(level);
}

std::list<Topic> Topic::GetTopics() {
  std::list<Topic> topics;
  std::lock_guard<std::mutex> lock(*mutexPtr);
  for (auto it = statusMapPtr->begin(); it != statusMapPtr->end(); ++it) topics.emplace_back(it);
  return topics;
}

void Topic::Init(bool up) {
  if (up) {
    assert(mutexPtr == 0);
    mutexPtr = new std::mutex;
    assert(statusMapPtr == 0);
    statusMapPtr = new StatusMap;
    assert(defaultTopic == 0);
    defaultTopic = new Topic();
    SetAllLevels(LogLevel_Warning);
  } else {
    assert(defaultTopic);
    delete defaultTopic;
    defaultTopic = nullptr;
    assert(statusMapPtr);
    delete statusMapPtr;
    statusMapPtr = nullptr;
    assert(mutexPtr);
    delete mutexPtr;
    mutexPtr = nullptr;
  }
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
