#pragma once
#include <cassert>
#include <memory>
#include <thread>

namespace boost {
namespace threadpool {
namespace detail {

// One worker: fetches and runs tasks of its pool until the pool lets it go.
// Its thread's function holds a reference to it, so it lives as long as the
// thread runs; it holds the pool's core alive in turn.
template <typename Pool>
class worker_thread : public std::enable_shared_from_this<worker_thread<Pool>> {
 public:
  explicit worker_thread(std::shared_ptr<Pool> pool) : m_pool(std::move(pool)) {
    assert(m_pool && "a worker needs a pool");
  }

  // Called with the pool's monitor held, so the worker cannot reach the pool
  // (and look at its thread) before its thread has been stored.
  // Throws std::system_error when no thread can be started.
  static void create_and_attach(const std::shared_ptr<Pool>& pool) {
    auto worker = std::make_shared<worker_thread>(pool);
    worker->m_thread = std::make_shared<std::thread>([worker] { worker->run(); });
  }

  void run() {
    // Reports the worker dead if a task lets an exception leave the loop.
    struct died_guard {
      worker_thread* worker;
      ~died_guard() {
        if (worker) worker->died_unexpectedly();
      }
    } guard{this};
    while (m_pool->execute_task()) {
    }
    guard.worker = nullptr;
    m_pool->worker_destructed(this->shared_from_this());
  }

  void died_unexpectedly() { m_pool->worker_died_unexpectedly(this->shared_from_this()); }

  void join() {
    if (m_thread->joinable()) m_thread->join();
  }
  void detach() {
    if (m_thread->joinable()) m_thread->detach();
  }

 private:
  std::shared_ptr<Pool> m_pool;
  std::shared_ptr<std::thread> m_thread;
};

}  // namespace detail
}  // namespace threadpool
}  // namespace boost
