#pragma once
#include <cstddef>
#include <deque>

namespace boost {
namespace threadpool {

// Pending tasks in submission order. Every call is made with the pool's
// monitor held.
template <typename Task>
class fifo_scheduler {
 public:
  using task_type = Task;

  bool push(const task_type& task) {
    m_queue.push_back(task);
    return true;
  }
  const task_type& top() const { return m_queue.front(); }
  void pop() { m_queue.pop_front(); }
  std::size_t size() const { return m_queue.size(); }
  bool empty() const { return m_queue.empty(); }
  void clear() {
    while (!empty()) pop();
  }

 private:
  std::deque<task_type> m_queue;
};

}  // namespace threadpool
}  // namespace boost
