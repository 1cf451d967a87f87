#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "foundation/Task.h"
#include "foundation/Time.h"

namespace Kx {
namespace Foundation {

// One pending timer entry: what to run, when (foundation milliseconds), and
// the task it belongs to (kept alive while pending, found by Cancel).
struct TimeTask {
  TimeTask() = default;
  TimeTask(std::function<void()> func, unsigned delay, std::shared_ptr<Task> task, Time& clock)
      : m_func(std::move(func)), m_dueTime(clock.timeInMs() + delay), m_task(std::move(task)) {}

  // The millisecond count wraps: two readings compare by their signed
  // difference, which holds while they are less than 2^31 ms apart.
  static bool IsEarlier(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) < 0; }
  // Due once the count has passed the due time.
  bool IsDueAt(uint32_t now) const { return IsEarlier(m_dueTime, now); }

  std::function<void()> m_func;
  uint32_t m_dueTime = 0;
  std::shared_ptr<Task> m_task;
};

}  // namespace Foundation
}  // namespace Kx
