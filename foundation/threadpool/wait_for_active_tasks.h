#pragma once

namespace boost {
namespace threadpool {

// Shutdown policy: queued tasks are dropped; only the running ones finish.
template <typename Pool>
class wait_for_active_tasks {
 public:
  static void shutdown(Pool& pool) {
    pool.clear();
    pool.wait_until_drained();
    pool.terminate_all_workers();
  }
};

}  // namespace threadpool
}  // namespace boost
