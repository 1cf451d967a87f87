#pragma once
#include <atomic>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "foundation/TimeTask.h"

namespace Kx {
namespace Foundation {

// Runs functions once after a delay, in due order, on a thread of its own.
class Timer {
 public:
  Timer();
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  // Adds an entry due `delay` ms from now, after entries due at the same time.
  void Schedule(std::function<void()> func, unsigned delay, const std::shared_ptr<Task>& task);
  // Erases the first pending entry of `task`; true if there was one.
  bool Cancel(const std::shared_ptr<Task>& task);
  // Drops all pending entries and ends the timer thread, waiting for it.
  void Stop();

  // Blocks until the front entry is due (and takes it) or the timer stops
  // (an entry without a function).
  TimeTask GetExpiredTask();
  void TimerProc();

 private:
  std::list<TimeTask> m_tasks;
  std::unique_ptr<std::thread> m_thread;
  std::mutex m_mutex;
  std::condition_variable m_condition;
  std::atomic<bool> m_stop{false};
  std::shared_ptr<Time> m_time;
};

}  // namespace Foundation
}  // namespace Kx
