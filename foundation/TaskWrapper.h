#pragma once
#include <memory>

#include "foundation/TaskImpl.h"

namespace Kx {
namespace Foundation {

// The pool's queue entry for a task: keeps the task alive until a worker has
// run it.
class TaskWrapper {
 public:
  explicit TaskWrapper(std::shared_ptr<TaskImpl> task) : m_task(std::move(task)) {}
  void operator()() const { m_task->Run(); }

 private:
  std::shared_ptr<TaskImpl> m_task;
};

}  // namespace Foundation
}  // namespace Kx
