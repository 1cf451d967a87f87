#pragma once
#include <cstddef>
#include <memory>

#include "foundation/threadpool/detail/pool_core.h"
#include "foundation/threadpool/fifo_scheduler.h"
#include "foundation/threadpool/prio_scheduler.h"
#include "foundation/threadpool/prio_task_func.h"
#include "foundation/threadpool/resize_controller.h"
#include "foundation/threadpool/static_size.h"
#include "foundation/threadpool/wait_for_active_tasks.h"
#include "foundation/threadpool/wait_for_all_tasks.h"

namespace boost {
namespace threadpool {

// A pool of worker threads that run scheduled tasks. Copies of the handle
// share one pool; the last copy destroyed shuts the pool down by its shutdown
// policy, blocking until every worker thread has ended.
template <typename Task = prio_task_func, template <typename> class SchedulingPolicy = prio_scheduler,
          template <typename> class SizePolicy = static_size,
          template <typename> class SizePolicyController = resize_controller,
          template <typename> class ShutdownPolicy = wait_for_all_tasks>
class thread_pool {
 public:
  using pool_core_type =
      detail::pool_core<Task, SchedulingPolicy, SizePolicy, SizePolicyController, ShutdownPolicy>;

  using task_type = Task;
  using size_controller_type = typename pool_core_type::size_controller_type;

  // Fewer workers than asked for (even none) start if threads cannot be made.
  explicit thread_pool(std::size_t initial_threads = 0)
      : m_core(std::make_shared<pool_core_type>()),
        m_shutdown_controller(static_cast<void*>(nullptr),
                              [core = m_core](void*) { core->shutdown(); }) {
    pool_core_type::size_policy_type::init(*m_core, initial_threads);
  }

  bool schedule(const task_type& task) { return m_core->schedule(task); }
  // Drops every pending task; running tasks are not affected.
  void clear() { m_core->clear(); }

  size_controller_type size_controller() { return m_core->size_controller(); }
  std::size_t size() const { return m_core->size(); }
  std::size_t active() const { return m_core->active(); }
  std::size_t pending() const { return m_core->pending(); }
  bool empty() const { return m_core->empty(); }

 private:
  std::shared_ptr<pool_core_type> m_core;
  std::shared_ptr<void> m_shutdown_controller;
};

using prio_pool =
    thread_pool<prio_task_func, prio_scheduler, static_size, resize_controller, wait_for_all_tasks>;
using fifo_pool =
    thread_pool<task_func, fifo_scheduler, static_size, resize_controller, wait_for_all_tasks>;

}  // namespace threadpool
}  // namespace boost
