#pragma once
#include <cstdint>
#include <functional>

namespace boost {
namespace threadpool {

using task_func = std::function<void()>;

// A task with a priority: the pool's priority scheduler runs the largest
// priority first. Only the priority takes part in the ordering.
class prio_task_func {
 public:
  prio_task_func(uint32_t priority, const task_func& function)
      : m_priority(priority), m_function(function) {}

  void operator()() const {
    if (m_function) m_function();
  }

  uint32_t priority() const { return m_priority; }

  bool operator<(const prio_task_func& rhs) const { return m_priority < rhs.m_priority; }

 private:
  uint32_t m_priority;
  task_func m_function;
};

}  // namespace threadpool
}  // namespace boost
