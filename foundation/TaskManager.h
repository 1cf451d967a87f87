#pragma once
#include <functional>
#include <memory>
#include <string>

#include "foundation/Task.h"
#include "foundation/TaskPriority.h"

namespace Kx {
namespace Foundation {

class Logger;

// The task manager as clients see it. `location` and `line` name the place in
// the client's code that started a task; they appear in every trace about it.
class TaskManager {
 public:
  // Runs `func` after `delay` ms, once or (periodical) again `delay` ms after
  // each run ends.
  virtual std::shared_ptr<Task> RunTask(const std::string& location, unsigned line,
                                        std::function<void()> func, unsigned delay,
                                        TaskPriority priority, bool isPeriodical) = 0;
  // Runs a fresh one-shot copy of `task` after `delay` ms; returns the copy.
  virtual std::shared_ptr<Task> RunTask(const std::string& location, unsigned line,
                                        const std::shared_ptr<Task>& task, unsigned delay) = 0;
  // Cancels the task and takes it out of the timer or its wait list.
  virtual void Remove(const std::shared_ptr<Task>& task) = 0;
  // Changes the worker count and the admission limits.
  virtual void Resize(unsigned size) = 0;
  // Installs the logger that receives the trace lines.
  virtual void SetLogger(const std::shared_ptr<Logger>& logger) = 0;
  // Waits until the pool has run every task it holds, then ends its workers.
  virtual void ShutDown() = 0;

 protected:
  // Holders of the interface never destroy the manager.
  ~TaskManager() = default;
};

}  // namespace Foundation
}  // namespace Kx
