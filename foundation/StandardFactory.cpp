/*
 * Forwards each getter to the base class body; the qualified call bypasses virtual dispatch, so it
 * reaches the default implementation instead of coming back to this override.
 */
#include "foundation/StandardFactory.h"

namespace Kx {
namespace Foundation {

std::shared_ptr<Logger> StandardFactory::GetLoggerObj() {
  return FoundationFactoryDelegate::GetLoggerObj();
}

std::shared_ptr<Time> StandardFactory::GetTimeObj() {
  return FoundationFactoryDelegate::GetTimeObj();
}

std::shared_ptr<SimpleFileSystem::Directory> StandardFactory::GetDirectoryObj(
    const std::string& path) {
  return FoundationFactoryDelegate::GetDirectoryObj(path);
}

std::shared_ptr<TaskManager> StandardFactory::GetTaskManagerObj() {
  return FoundationFactoryDelegate::GetTaskManagerObj();
}

}  // namespace Foundation
}  // namespace Kx
