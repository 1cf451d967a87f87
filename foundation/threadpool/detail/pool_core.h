#pragma once
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

#include "foundation/threadpool/detail/wake_signal.h"
#include "foundation/threadpool/detail/worker_thread.h"

namespace boost {
namespace threadpool {
namespace detail {

// For tests: runs in every pool's worker before each task it takes, where a
// worker of a busy machine waits for a core. Set before any pool runs.
inline std::function<void()>& before_task_hook() {
  static std::function<void()> hook;
  return hook;
}

// The shared state of one pool: counts, pending tasks and the workers'
// events, all guarded by one recursive monitor. Tasks run with no lock held,
// so a task may schedule further tasks on its own pool.
//
// A worker with nothing to do sleeps on a wake signal, not on a condition
// of the monitor: scheduling a task takes the monitor for the push alone
// and then posts the signal, which never waits for anything (a condition's
// signal may wait for workers woken earlier that have yet to get a core).
// So the thread that queues work (the host's) never waits for a worker.
template <typename Task, template <typename> class SchedulingPolicy,
          template <typename> class SizePolicy, template <typename> class SizePolicyController,
          template <typename> class ShutdownPolicy>
class pool_core
    : public std::enable_shared_from_this<
          pool_core<Task, SchedulingPolicy, SizePolicy, SizePolicyController, ShutdownPolicy>> {
 public:
  using task_type = Task;
  using pool_type = pool_core;
  using scheduler_type = SchedulingPolicy<task_type>;
  using size_policy_type = SizePolicy<pool_type>;
  using size_controller_type = SizePolicyController<pool_type>;
  using shutdown_policy_type = ShutdownPolicy<pool_type>;
  using worker_type = worker_thread<pool_type>;

  pool_core() : m_size_policy(new size_policy_type(*this)) {}
  pool_core(const pool_core&) = delete;
  pool_core& operator=(const pool_core&) = delete;

  size_controller_type size_controller() {
    return size_controller_type(*m_size_policy, this->shared_from_this());
  }

  std::size_t size() const {
    lock_type lock(m_monitor);
    return m_worker_count;
  }
  std::size_t active() const {
    lock_type lock(m_monitor);
    return m_active_worker_count;
  }
  std::size_t pending() const {
    lock_type lock(m_monitor);
    return m_scheduler.size();
  }
  bool empty() const {
    lock_type lock(m_monitor);
    return m_scheduler.empty();
  }

  bool schedule(const task_type& task) {
    {
      lock_type lock(m_monitor);
      if (!m_scheduler.push(task)) return false;
      if (!wake_one()) return true;
    }
    m_wake.post();
    return true;
  }

  // For tests: runs in a worker woken for a task, before it takes the
  // monitor again (where a worker that has yet to get a core stands).
  static std::function<void()>& after_wake_hook() {
    static std::function<void()> hook;
    return hook;
  }

  void clear() {
    lock_type lock(m_monitor);
    m_scheduler.clear();
  }

  bool resize(std::size_t worker_count) {
    lock_type lock(m_monitor);
    if (m_terminate_all_workers) return false;
    m_target_worker_count = worker_count;
    if (staying_workers() <= m_target_worker_count) {
      while (staying_workers() < m_target_worker_count) {
        try {
          worker_type::create_and_attach(this->shared_from_this());
        } catch (const std::system_error&) {
          return false;
        }
        ++m_worker_count;
        ++m_active_worker_count;
      }
    } else {
      wake_all();
    }
    return true;
  }

  // Fetches and runs one task; false when the calling worker must end.
  bool execute_task() {
    std::optional<task_type> task;
    {
      lock_type lock(m_monitor);
      if (leave_if_surplus()) return false;
      while (m_scheduler.empty()) {
        if (leave_if_surplus()) return false;
        --m_active_worker_count;
        m_worker_idle_or_terminated_event.notify_all();
        ++m_sleeping;
        lock.unlock();
        m_wake.wait();
        if (after_wake_hook()) after_wake_hook()();
        lock.lock();
        --m_sleeping;
        --m_wakes_posted;
        ++m_active_worker_count;
      }
      task.emplace(m_scheduler.top());
      m_scheduler.pop();
    }
    if (before_task_hook()) before_task_hook()();
    (*task)();
    return true;
  }

  void worker_destructed(const std::shared_ptr<worker_type>& worker) {
    lock_type lock(m_monitor);
    --m_leaving_worker_count;  // only a worker that chose to leave ends normally
    count_out(worker);
  }

  void worker_died_unexpectedly(const std::shared_ptr<worker_type>& worker) {
    lock_type lock(m_monitor);
    count_out(worker);
    if (!m_terminate_all_workers) m_size_policy->worker_died_unexpectedly(m_worker_count);
  }

  void shutdown() { shutdown_policy_type::shutdown(*this); }

  // Waits until no task is pending and no worker is active. Queued tasks
  // that no worker is left to run (a pool of size 0, or whose threads failed
  // to start or were all resized away) run on the calling thread, so the
  // wait ends and no task is lost.
  void wait_until_drained() {
    lock_type lock(m_monitor);
    while (m_active_worker_count != 0 || !m_scheduler.empty()) {
      if (!m_scheduler.empty() && staying_workers() == 0) {
        task_type task = m_scheduler.top();
        m_scheduler.pop();
        lock.unlock();
        task();
        lock.lock();
        continue;
      }
      m_worker_idle_or_terminated_event.wait(lock);
    }
  }

  // Ends every worker and joins its thread.
  void terminate_all_workers() {
    std::vector<std::shared_ptr<worker_type>> terminated;
    {
      lock_type lock(m_monitor);
      m_terminate_all_workers = true;
      m_target_worker_count = 0;
      wake_all();
      while (m_worker_count != 0) m_worker_idle_or_terminated_event.wait(lock);
      terminated.swap(m_terminated_workers);
    }
    for (auto& worker : terminated) worker->join();
  }

 private:
  using lock_type = std::unique_lock<std::recursive_mutex>;

  // Under the monitor: counts one more wake for a sleeping worker none is
  // posted for yet; whether one is to be posted.
  bool wake_one() {
    if (m_wakes_posted >= m_sleeping) return false;
    ++m_wakes_posted;
    return true;
  }
  // Under the monitor: wakes every sleeping worker (to leave, or end).
  void wake_all() {
    while (wake_one()) m_wake.post();
  }

  // Workers that have not yet chosen to end.
  std::size_t staying_workers() const { return m_worker_count - m_leaving_worker_count; }

  // A worker above the target takes its leave here, counted at once, so
  // that exactly as many workers end as there are too many.
  bool leave_if_surplus() {
    if (staying_workers() <= m_target_worker_count) return false;
    ++m_leaving_worker_count;
    return true;
  }

  void count_out(const std::shared_ptr<worker_type>& worker) {
    --m_worker_count;
    --m_active_worker_count;
    m_worker_idle_or_terminated_event.notify_all();
    if (m_terminate_all_workers)
      m_terminated_workers.push_back(worker);  // joined by the shutdown
    else
      worker->detach();  // resized away or died while the pool runs on
  }

  std::size_t m_worker_count = 0;
  std::size_t m_target_worker_count = 0;
  std::size_t m_active_worker_count = 0;  // workers not waiting for a task
  std::size_t m_leaving_worker_count = 0;  // chose to end, not yet counted out
  scheduler_type m_scheduler;
  std::unique_ptr<size_policy_type> m_size_policy;
  bool m_terminate_all_workers = false;
  std::vector<std::shared_ptr<worker_type>> m_terminated_workers;
  // Workers asleep on the wake signal, and wakes posted that they have yet
  // to take.
  std::size_t m_sleeping = 0;
  std::size_t m_wakes_posted = 0;
  wake_signal m_wake;
  mutable std::recursive_mutex m_monitor;
  std::condition_variable_any m_worker_idle_or_terminated_event;
};

}  // namespace detail
}  // namespace threadpool
}  // namespace boost
