#pragma once
#include "foundation/FoundationFactoryDelegate.h"

namespace Kx {
namespace Foundation {

// The delegate installed when the host installs none: the default bodies.
class StandardFactory : public FoundationFactoryDelegate {
 public:
  std::shared_ptr<Logger> GetLoggerObj() override;
  std::shared_ptr<Time> GetTimeObj() override;
  std::shared_ptr<SimpleFileSystem::Directory> GetDirectoryObj(const std::string& path) override;
  std::shared_ptr<TaskManager> GetTaskManagerObj() override;
};

}  // namespace Foundation
}  // namespace Kx
