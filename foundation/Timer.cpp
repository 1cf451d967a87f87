#include "foundation/Timer.h"

#include <chrono>
#include <iostream>

#include "foundation/FoundationFactory.h"

namespace Kx {
namespace Foundation {

Timer::Timer() : m_time(FoundationFactory::GetTimeObj()) {
  m_thread = std::make_unique<std::thread>([this] { TimerProc(); });
}

Timer::~Timer() { Stop(); }

void Timer::Schedule(std::function<void()> func, unsigned delay,
                     const std::shared_ptr<Task>& task) {
  TimeTask entry(std::move(func), delay, task, *m_time);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_tasks.begin();
    while (it != m_tasks.end() && !TimeTask::IsEarlier(entry.m_dueTime, it->m_dueTime)) ++it;
    m_tasks.insert(it, std::move(entry));
  }
  m_condition.notify_one();
}

bool Timer::Cancel(const std::shared_ptr<Task>& task) {
  if (!task) return false;
  std::lock_guard<std::mutex> lock(m_mutex);
  for (auto it = m_tasks.begin(); it != m_tasks.end(); ++it) {
    if (it->m_task.get() == task.get()) {
      m_tasks.erase(it);
      return true;
    }
  }
  return false;
}

void Timer::Stop() {
  std::list<TimeTask> dropped;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stop.exchange(true)) return;
    dropped.swap(m_tasks);
  }
  m_condition.notify_one();
  if (m_thread && m_thread->joinable()) m_thread->join();
  // The entries (and the tasks they hold) go after the lock is released.
}

TimeTask Timer::GetExpiredTask() {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    if (m_stop) return TimeTask();
    if (m_tasks.empty()) {
      m_condition.wait(lock);
      continue;
    }
    const uint32_t now = m_time->timeInMs();
    if (m_tasks.front().IsDueAt(now)) {
      TimeTask entry = std::move(m_tasks.front());
      m_tasks.pop_front();
      return entry;
    }
    // Wait until the front falls due, at least 1 ms so that an entry due
    // right now is not polled; Schedule and Stop end the wait early.
    const int32_t remaining = static_cast<int32_t>(m_tasks.front().m_dueTime - now);
    m_condition.wait_for(lock, std::chrono::milliseconds(remaining > 0 ? remaining : 1));
  }
}

void Timer::TimerProc() {
  std::cout << "Start Timer Proc for TaskManager" << std::endl;
  while (!m_stop) {
    TimeTask entry = GetExpiredTask();
    if (entry.m_func) entry.m_func();
  }
  std::cout << "Finished Timer Proc for TaskManager" << std::endl;
}

}  // namespace Foundation
}  // namespace Kx
