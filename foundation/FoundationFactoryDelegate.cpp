/*
 * Default bodies for the foundation's services: logger, time and directory requests each make a
 * new object, while the task manager request hands out the singleton.
 */
#include "foundation/FoundationFactoryDelegate.h"

#include "foundation/DirectoryStd.h"
#include "foundation/LoggerImpl.h"
#include "foundation/TaskManagerImpl.h"
#include "foundation/TimeStd.h"

namespace Kx {
namespace Foundation {

// A pure virtual can still have a body; a derived delegate reaches it by a qualified call.
std::shared_ptr<Logger> FoundationFactoryDelegate::GetLoggerObj() {
  return std::make_shared<LoggerImpl>();
}

std::shared_ptr<Time> FoundationFactoryDelegate::GetTimeObj() {
  return std::make_shared<TimeStd>();
}

std::shared_ptr<SimpleFileSystem::Directory> FoundationFactoryDelegate::GetDirectoryObj(
    const std::string& path) {
  return std::make_shared<DirectoryStd>(path);
}

std::shared_ptr<TaskManager> FoundationFactoryDelegate::GetTaskManagerObj() {
  return TaskManagerImpl::GetInstance();
}

}  // namespace Foundation
}  // namespace Kx
