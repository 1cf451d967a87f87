#pragma once
#include <cstddef>
#include <memory>
#include <string>

#include "foundation/FoundationFactoryDelegate.h"

namespace Kx {
namespace Foundation {

// The process-wide source of the foundation's services. The host may install
// a delegate of its own once, before the first request; otherwise the first
// request installs the standard one.
class FoundationFactory {
 public:
  // True when `delegate` (not null) became the delegate; false once one is
  // installed. The factory keeps the pointer and never deletes it.
  static bool LoadFactoryDelegate(FoundationFactoryDelegate* delegate);

  static std::shared_ptr<Logger> GetLoggerObj();
  static std::shared_ptr<Time> GetTimeObj();
  static std::shared_ptr<SimpleFileSystem::Directory> GetDirectoryObj(const std::string& path);
  static std::shared_ptr<TaskManager> GetTaskManagerObj();
};

// Installs the standard delegate if none is installed.
void CheckDelegate();
// Makes the standard delegate the installed one; called under the
// installation lock.
FoundationFactoryDelegate* CreateStandardFactory();
// The crash log's bound in bytes.
constexpr size_t kCrashLogLimit = 16 * 1024;
// Appends "<text> errorCode:<code>" and a newline to the crash log,
// "FoundationCrashLog" in the data cache directory: a failure of the
// factory's lock. A line that would take the file past kCrashLogLimit
// starts it again. Silent when the file cannot be opened.
void writeBufferToFile(const char* text, int code);

}  // namespace Foundation
}  // namespace Kx
