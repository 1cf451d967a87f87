#pragma once
#include <memory>
#include <string>

namespace Kx {
namespace Foundation {

class Logger;
class Time;
class TaskManager;
namespace SimpleFileSystem {
class Directory;
}

// Makes the foundation's service objects. Every operation must be given by a
// delegate, but each has a default body that a delegate may call: a new
// LoggerImpl, a new TimeStd, a new DirectoryStd on `path`, the task manager
// singleton. Delegates are installed once and live until the process ends.
class FoundationFactoryDelegate {
 public:
  virtual std::shared_ptr<Logger> GetLoggerObj() = 0;
  virtual std::shared_ptr<Time> GetTimeObj() = 0;
  virtual std::shared_ptr<SimpleFileSystem::Directory> GetDirectoryObj(const std::string& path) = 0;
  virtual std::shared_ptr<TaskManager> GetTaskManagerObj() = 0;

 protected:
  // The factory never deletes its delegate.
  ~FoundationFactoryDelegate() = default;
};

}  // namespace Foundation
}  // namespace Kx
