#pragma once
#include <cstddef>
#include <memory>

namespace boost {
namespace threadpool {

// Handle for changing a pool's worker count later. It keeps the pool's core
// (and with it the size policy) alive.
template <typename Pool>
class resize_controller {
 public:
  using size_policy_type = typename Pool::size_policy_type;

  resize_controller(size_policy_type& policy, std::shared_ptr<Pool> pool)
      : m_policy(&policy), m_pool(std::move(pool)) {}

  // False once shutdown has begun or when a worker thread cannot be started.
  bool resize(std::size_t workers) { return m_policy->resize(workers); }

 private:
  size_policy_type* m_policy;
  std::shared_ptr<Pool> m_pool;
};

}  // namespace threadpool
}  // namespace boost
