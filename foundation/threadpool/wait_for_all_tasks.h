#pragma once

namespace boost {
namespace threadpool {

// Shutdown policy: every queued task runs before the workers end.
template <typename Pool>
class wait_for_all_tasks {
 public:
  static void shutdown(Pool& pool) {
    pool.wait_until_drained();
    pool.terminate_all_workers();
  }
};

}  // namespace threadpool
}  // namespace boost
