#pragma once
#include <algorithm>
#include <cstddef>
#include <vector>

namespace boost {
namespace threadpool {

// Pending tasks as a max-heap: top() is the task with the largest priority.
// Equal priorities leave in whatever order the heap yields. Every call is
// made with the pool's monitor held.
template <typename Task>
class prio_scheduler {
 public:
  using task_type = Task;

  bool push(const task_type& task) {
    m_heap.push_back(task);
    std::push_heap(m_heap.begin(), m_heap.end());
    return true;
  }
  const task_type& top() const { return m_heap.front(); }
  void pop() {
    std::pop_heap(m_heap.begin(), m_heap.end());
    m_heap.pop_back();
  }
  std::size_t size() const { return m_heap.size(); }
  bool empty() const { return m_heap.empty(); }
  void clear() {
    while (!empty()) pop();
  }

 private:
  std::vector<task_type> m_heap;
};

}  // namespace threadpool
}  // namespace boost
