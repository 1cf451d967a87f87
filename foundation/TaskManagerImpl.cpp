/*
 * Admits tasks to a thread pool under one limit per priority, so that lower priorities cannot fill
 * every place. A new task goes through m_timer if it has a delay, then ExecuteTask hands it to the
 * pool or puts it in the wait list of its priority. When a run ends, TaskCompleted lowers
 * m_activeCount and CheckQueueState may start one waiting task. Starts and count changes happen
 * under m_stateMutex, which is taken before a wait list's mutex, not after it.
 */
#include "foundation/TaskManagerImpl.h"

#include <chrono>
#include <iostream>
#include <thread>

#include "foundation/PeriodicalTask.h"
#include "foundation/TaskImpl.h"
#include "foundation/TaskWrapper.h"
#include "foundation/WatchDog.h"

namespace Kx {
namespace Foundation {

namespace {
// The singleton's handle. The holder itself is never destroyed, so tasks
// that complete while the instance goes away at exit still find it (empty).
struct InstanceHolder {
  std::mutex mutex;
  std::shared_ptr<TaskManagerImpl> instance;
};

InstanceHolder& Holder() {
  static InstanceHolder* holder = new InstanceHolder;
  return *holder;
}

void ReleaseInstance() {
  std::shared_ptr<TaskManagerImpl> last;
  {
    std::lock_guard<std::mutex> lock(Holder().mutex);
    last.swap(Holder().instance);
  }
  // Destroyed here, outside the lock: its workers still report completions.
}
}  // namespace

std::shared_ptr<TaskManagerImpl> TaskManagerImpl::GetInstance() {
  static std::once_flag once;
  std::call_once(once, [] {
    auto instance = std::make_shared<TaskManagerImpl>(12);
    {
      std::lock_guard<std::mutex> lock(Holder().mutex);
      Holder().instance = std::move(instance);
    }
    // The once flag is used up by now, so no second instance is built: after ReleaseInstance,
    // GetInstance returns an empty handle and callers must test for it.
    std::atexit(ReleaseInstance);
  });
  std::lock_guard<std::mutex> lock(Holder().mutex);
  return Holder().instance;
}

TaskManagerImpl::TaskManagerImpl(unsigned threadCount)
    : m_watchDog(std::make_shared<WatchDog>()), m_threadPool(std::make_shared<Pool>(threadCount)) {
  SetLimits(threadCount);
  std::cout << "TaskManagerImpl(" << threadCount << ")"
            << "threadpool size=" << m_threadPool->size() << ", Active=" << m_threadPool->active()
            << "High Limit=" << threadCount << "Medium Limit=" << m_limits[TaskPriority_Medium]
            << "Low Limit=" << m_limits[TaskPriority_Low] << std::endl;
}

// Tasks still in the wait lists are dropped without running, while ShutDown waits for those
// already in the pool. The timer is stopped before the members go, because its callbacks carry a
// raw this.
TaskManagerImpl::~TaskManagerImpl() {
  std::cout << "TaskManagerImpl::~TaskManagerImpl" << std::endl;
  for (unsigned p = 0; p < TaskPriorityCount; ++p) {
    std::lock_guard<std::mutex> lock(m_waitListMutexes[p]);
    m_waitLists[p].clear();
  }
  m_timer.Stop();
  ShutDown();
}

void TaskManagerImpl::SetLimits(unsigned size) {
  // Computed in double and truncated: 12 * 0.8 gives 9.
  m_limits[TaskPriority_High] = size;
  m_limits[TaskPriority_Medium] = static_cast<uint32_t>(0.8 * size);
  m_limits[TaskPriority_Low] = static_cast<uint32_t>(0.5 * size);
}

void TaskManagerImpl::Trace(const std::ostringstream& line) { Trace(line.str()); }

void TaskManagerImpl::Trace(const std::string& line) { m_watchDog->OutputTraceString(line); }

std::shared_ptr<Task> TaskManagerImpl::RunTask(const std::string& location, unsigned line,
                                               std::function<void()> func, unsigned delay,
                                               TaskPriority priority, bool isPeriodical) {
  std::ostringstream trace;
  trace << "[ TaskManager ] RunTask at <" << location << "> line: " << line
        << " prio: " << static_cast<int>(priority) << " IsPeriodical: " << (isPeriodical ? 1 : 0)
        << " delay = " << delay;
  Trace(trace);
  TrackInfo trackInfo;
  trackInfo.m_location = location;
  trackInfo.m_line = line;
  std::shared_ptr<TaskImpl> task;
  if (isPeriodical) {
    task = std::make_shared<PeriodicalTask>(std::move(func), priority, m_watchDog, trackInfo, delay);
  } else {
    task = std::make_shared<TaskImpl>(std::move(func), priority, m_watchDog, trackInfo);
  }
  return RunTask(delay, task);
}

std::shared_ptr<Task> TaskManagerImpl::RunTask(const std::string& location, unsigned line,
                                               const std::shared_ptr<Task>& task, unsigned delay) {
  std::ostringstream trace;
  trace << "[ TaskManager ] RunTask at <" << location << "> line: " << line << " delay: " << delay;
  Trace(trace);
  // A null handle fails this cast as well and ends in the same nullptr. The copy below is built as
  // a plain TaskImpl, so even a PeriodicalTask yields a task that runs once.
  const auto original = std::dynamic_pointer_cast<TaskImpl>(task);
  if (!original) return nullptr;  // nothing this manager could run
  TrackInfo trackInfo;
  trackInfo.m_location = location;
  trackInfo.m_line = line;
  return RunTask(delay, std::make_shared<TaskImpl>(*original, trackInfo));
}

// Both public overloads end here, and PeriodicalTask::Run comes back here after each run with its
// period as the delay. A period of 0 therefore goes straight to ExecuteTask again.
std::shared_ptr<Task> TaskManagerImpl::RunTask(unsigned delay,
                                               const std::shared_ptr<TaskImpl>& task) {
  std::ostringstream trace;
  trace << "[ TaskManager ] RunTask delay" << delay;
  Trace(trace);
  if (delay == 0) {
    ExecuteTask(task);
  } else {
    // The callback shares ownership, so the task lives on until it fires even if the client drops
    // its handle. The task is also passed separately as the key by which Remove cancels the entry.
    m_timer.Schedule([this, task] { ExecuteTask(task); }, delay, task);
  }
  return task;
}

// Callers hold m_stateMutex. False means that the pool is gone or refused the task, and then the
// count stays as it was.
bool TaskManagerImpl::HandToPool(const std::shared_ptr<TaskImpl>& task) {
  if (!m_threadPool) return false;
  // Recorded before the hand-over: a worker may run the task at once.
  task->StartupSchedule();
  if (!m_threadPool->schedule(TaskWrapper(task))) return false;
  // Counting after the hand-over is in time: a worker that finishes at once blocks in
  // TaskCompleted on m_stateMutex until the caller lets go, so the decrement cannot come first.
  ++m_activeCount;
  return true;
}

void TaskManagerImpl::ExecuteTask(const std::shared_ptr<TaskImpl>& task) {
  if (!task) {
    std::ostringstream trace;
    trace << "[ TaskManager ] task is error!!! task refcount = " << task.use_count();
    Trace(trace);
    return;
  }
  // Read once, so the range check, the limit and the list agree even if a client changes the value
  // through GetPriority meanwhile.
  const int priority = task->GetPriority();
  const bool valid = priority >= 0 && priority < static_cast<int>(TaskPriorityCount);
  {
    std::ostringstream trace;
    // A priority without a list has no limit: it never starts.
    trace << "[ TaskManager ] ExecuteTask taskPrio=" << priority
          << ", TaskPriorityCount=" << TaskPriorityCount << ", m_activeCount=" << m_activeCount
          << ", limit=" << (valid ? m_limits[priority].load() : 0u);
    Trace(trace);
  }
  if (!valid) return;
  std::lock_guard<std::mutex> state(m_stateMutex);
  // With a size of 12 the limits are 12 for High, 9 for Medium and 6 for Low. At six active tasks
  // a Low one waits while a Medium one still starts; at nine only High starts.
  if (m_activeCount < m_limits[priority]) {
    Trace(HandToPool(task) ? "[ TaskManager ] push task into thread pool success"
                           : "[ TaskManager ] push task into thread pool fail");
  } else {
    std::lock_guard<std::mutex> list(m_waitListMutexes[priority]);
    m_waitLists[priority].push_back(task);
    Trace("[ TaskManager ] push task into wait queue");
  }
}

void TaskManagerImpl::TaskCompleted() {
  {
    std::lock_guard<std::mutex> state(m_stateMutex);
    // A completion that no start counted (from another manager's task)
    // must not wrap the count.
    if (m_activeCount > 0) --m_activeCount;
  }
  // Called after the block above has released m_stateMutex, since CheckQueueState locks it again
  // and a std::mutex cannot be locked twice by one thread.
  CheckQueueState();
}

void TaskManagerImpl::CheckQueueState() {
  for (unsigned p = 0; p < TaskPriorityCount; ++p) {
    std::lock_guard<std::mutex> state(m_stateMutex);
    // After ShutDown nothing starts: waiting tasks stay in their lists.
    if (!m_threadPool) break;
    // A reached limit rules out this list only; another priority may have a higher one, so the
    // scan goes on.
    if (!(m_activeCount < m_limits[p])) continue;
    std::shared_ptr<TaskImpl> task;
    {
      std::lock_guard<std::mutex> list(m_waitListMutexes[p]);
      if (m_waitLists[p].empty()) continue;
      task = std::move(m_waitLists[p].front());
      m_waitLists[p].pop_front();
    }
    HandToPool(task);
    Trace("[ TaskManager ] push task into thread pool from wait queue");
    // One completion frees one place, so at most one waiting task starts per call.
    break;
  }
  Trace("[ TaskManager ] CheckQueueState completed");
}

void TaskManagerImpl::Remove(const std::shared_ptr<Task>& task) {
  if (!task) {
    Trace("[ TaskManager ] Remove task fail");
    return;
  }
  // Cancelled before the search, so a task that leaves the timer or a list in the meantime no
  // longer calls its function. One already in the pool is found nowhere below and traces a
  // failure, yet it is still disabled.
  if (auto impl = std::dynamic_pointer_cast<TaskImpl>(task)) impl->Cancel();
  bool removed = m_timer.Cancel(task);
  // Each list is tried, not just the one for the task's present priority, because that may have
  // changed since the task was queued.
  for (unsigned p = 0; !removed && p < TaskPriorityCount; ++p) {
    removed = RemoveTaskInList(static_cast<TaskPriority>(p), task);
  }
  Trace(removed ? "[ TaskManager ] Remove task success" : "[ TaskManager ] Remove task fail");
}

bool TaskManagerImpl::RemoveTaskInList(TaskPriority priority, const std::shared_ptr<Task>& task) {
  if (priority < 0 || priority >= static_cast<int>(TaskPriorityCount)) return false;
  std::lock_guard<std::mutex> list(m_waitListMutexes[priority]);
  auto& waiting = m_waitLists[priority];
  for (auto it = waiting.begin(); it != waiting.end(); ++it) {
    if (it->get() == task.get()) {
      waiting.erase(it);
      return true;
    }
  }
  return false;
}

void TaskManagerImpl::Resize(unsigned size) {
  std::lock_guard<std::mutex> state(m_stateMutex);
  if (!m_threadPool || m_threadPool->size() == size) return;
  SetLimits(size);
  auto sizes = [this, size](const char* outcome) {
    std::ostringstream trace;
    trace << "[ TaskManager ] Resize " << outcome << " new size = " << size
          << " and thread pool size = " << m_threadPool->size()
          << ", actives = " << m_threadPool->active();
    Trace(trace);
  };
  // Up to five tries, 50 ms apart, with m_stateMutex held throughout: until this returns, no task
  // is admitted and finishing workers wait in TaskCompleted.
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (m_threadPool->size_controller().resize(size)) {
      sizes("success");
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  sizes("fail");
}

void TaskManagerImpl::SetLogger(const std::shared_ptr<Logger>& logger) {
  m_watchDog->SetLogger(logger);
}

void TaskManagerImpl::ShutDown() {
  Trace("TaskManagerImpl::ShutDown");
  std::shared_ptr<Pool> pool;
  {
    std::lock_guard<std::mutex> state(m_stateMutex);
    // Emptying m_threadPool under the lock makes HandToPool refuse tasks and CheckQueueState stop
    // from here on. The wait itself must come after the lock is released, because finishing tasks
    // need m_stateMutex in TaskCompleted. A second call, such as the destructor's after a
    // client's, swaps out an empty handle and has nothing to wait for.
    pool.swap(m_threadPool);
  }
  // The last handle: waits until the pool has run every queued task, then
  // joins its workers.
  pool.reset();
}

}  // namespace Foundation
}  // namespace Kx
