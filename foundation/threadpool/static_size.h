#pragma once
#include <cstddef>

namespace boost {
namespace threadpool {

// Size policy: the pool keeps the size it was given, and a worker that dies
// outside shutdown is replaced.
template <typename Pool>
class static_size {
 public:
  explicit static_size(Pool& pool) : m_pool(pool) {}

  static void init(Pool& pool, std::size_t workers) { pool.resize(workers); }

  bool resize(std::size_t workers) { return m_pool.resize(workers); }

  void worker_died_unexpectedly(std::size_t workers) { m_pool.resize(workers + 1); }

 private:
  Pool& m_pool;
};

}  // namespace threadpool
}  // namespace boost
