#pragma once
#include <atomic>
#include <functional>
#include <memory>

#include "foundation/Task.h"
#include "foundation/TaskPriority.h"
#include "foundation/TrackInfo.h"

namespace Kx {
namespace Foundation {

class WatchDog;

// A task that runs its function once. Each run is traced through the
// manager's watchdog and reported to the task manager singleton when done.
class TaskImpl : public Task {
 public:
  TaskImpl(std::function<void()> func, TaskPriority priority,
           const std::shared_ptr<WatchDog>& watchDog, const TrackInfo& trackInfo);
  // A fresh, enabled copy of `other`'s function, priority and watchdog.
  TaskImpl(const TaskImpl& other, const TrackInfo& trackInfo);
  ~TaskImpl() override = default;
  TaskImpl& operator=(const TaskImpl&) = delete;

  virtual void Run();

  // From now on the function is not called; a run that has already passed
  // that test calls it anyway.
  void Cancel() { m_enabled.store(false); }
  bool IsEnabled() const { return m_enabled.load(); }
  std::function<void()> GetFunc() const { return m_func; }
  TaskPriority& GetPriority() { return *m_priority; }
  const TrackInfo& GetTrackInfo() const { return m_trackInfo; }
  // Records and traces the hand-over to the pool.
  void StartupSchedule();

 private:
  void CallFunc();

  std::function<void()> m_func;
  std::weak_ptr<WatchDog> m_watchDog;
  std::shared_ptr<TaskPriority> m_priority;
  TrackInfo m_trackInfo;
  std::atomic<bool> m_enabled{true};
};

}  // namespace Foundation
}  // namespace Kx
