#pragma once
#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

#include "foundation/TaskManager.h"
#include "foundation/Timer.h"
#include "foundation/threadpool/thread_pool.h"

namespace Kx {
namespace Foundation {

class TaskImpl;
class WatchDog;

// Runs tasks on a fixed pool of workers, at once or after a delay, once or
// periodically. A task starts only while fewer tasks are active than its
// priority's limit (all workers for High, 80 % for Medium, half for Low);
// otherwise it waits in its priority's list, and each completed task lets
// at most one waiting task start. Completions are reported to GetInstance(),
// so the singleton is the one manager to use.
class TaskManagerImpl : public TaskManager {
 public:
  using Pool = boost::threadpool::fifo_pool;

  // The process's manager, made with 12 workers on the first call; empty
  // once it is being released at process exit.
  static std::shared_ptr<TaskManagerImpl> GetInstance();

  explicit TaskManagerImpl(unsigned threadCount);
  virtual ~TaskManagerImpl();
  TaskManagerImpl(const TaskManagerImpl&) = delete;
  TaskManagerImpl& operator=(const TaskManagerImpl&) = delete;

  std::shared_ptr<Task> RunTask(const std::string& location, unsigned line,
                                std::function<void()> func, unsigned delay,
                                TaskPriority priority, bool isPeriodical) override;
  std::shared_ptr<Task> RunTask(const std::string& location, unsigned line,
                                const std::shared_ptr<Task>& task, unsigned delay) override;
  // Starts `task` now (delay 0, on the calling thread) or hands it to the timer.
  std::shared_ptr<Task> RunTask(unsigned delay, const std::shared_ptr<TaskImpl>& task);
  void Remove(const std::shared_ptr<Task>& task) override;
  void Resize(unsigned size) override;
  void SetLogger(const std::shared_ptr<Logger>& logger) override;
  void ShutDown() override;

  // The admission step: start the task in the pool or append it to its list.
  void ExecuteTask(const std::shared_ptr<TaskImpl>& task);
  // One run has ended: frees its place and lets at most one waiting task start.
  void TaskCompleted();
  // Moves at most one waiting task, highest priority first, into the pool.
  void CheckQueueState();
  bool RemoveTaskInList(TaskPriority priority, const std::shared_ptr<Task>& task);

 private:
  void SetLimits(unsigned size);
  // Hands `task` to the pool and counts it active; false when the pool is
  // gone. Called with m_stateMutex held.
  bool HandToPool(const std::shared_ptr<TaskImpl>& task);
  void Trace(const std::ostringstream& line);
  void Trace(const std::string& line);

  std::list<std::shared_ptr<TaskImpl>> m_waitLists[TaskPriorityCount];
  std::mutex m_waitListMutexes[TaskPriorityCount];
  std::atomic<uint32_t> m_limits[TaskPriorityCount];
  std::shared_ptr<WatchDog> m_watchDog;
  Timer m_timer;
  std::shared_ptr<Pool> m_threadPool;
  // Written under m_stateMutex; atomic so the traces may read it anywhere.
  std::atomic<uint32_t> m_activeCount{0};
  // Guards the count, the limits and the pool handle. Never taken shared,
  // so one exclusive mutex serves every step.
  std::mutex m_stateMutex;
};

}  // namespace Foundation
}  // namespace Kx
