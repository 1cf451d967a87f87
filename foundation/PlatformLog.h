#pragma once
// The platform log: one line of text under a tag at a priority. On Android
// it is the system log (logcat); elsewhere each line goes to standard error
// as "<priority letter>/<tag>: <text>" ("E/Koramex Velmara: ..."). A host or
// a test may take the lines itself instead (SetSink).
#include <functional>
#include <string>

namespace Kx {
namespace Foundation {

// Priorities in the numbering of the device's system log.
enum PlatformLogPriority {
  PlatformLog_Unknown = 0,
  PlatformLog_Default = 1,
  PlatformLog_Verbose = 2,
  PlatformLog_Debug = 3,
  PlatformLog_Info = 4,
  PlatformLog_Warn = 5,
  PlatformLog_Error = 6,
  PlatformLog_Fatal = 7,
  PlatformLog_Silent = 8,
};

class PlatformLog {
 public:
  using Sink = std::function<void(int priority, const std::string& tag, const std::string& text)>;

  // Writes `text` verbatim (never read as a format). Returns 1 when written.
  static int Write(int priority, const char* tag, const char* text);

  // Replaces the platform log by `sink`, called on the logging thread, one
  // line at a time (an empty sink restores the platform log).
  // Returns the sink that was installed before.
  static Sink SetSink(Sink sink);
};

}  // namespace Foundation
}  // namespace Kx
