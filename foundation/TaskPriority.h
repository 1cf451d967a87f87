#pragma once
#include <cstdint>

namespace Kx {
namespace Foundation {

// A task's priority; it indexes the task manager's wait lists and limits.
enum TaskPriority : int32_t {
  TaskPriority_High = 0,
  TaskPriority_Medium = 1,
  TaskPriority_Low = 2,
};

constexpr unsigned TaskPriorityCount = 3;

}  // namespace Foundation
}  // namespace Kx
