#pragma once
#include <ostream>
#include <sstream>
#include <string>

#include "foundation/Init.h"
#include "foundation/LogLevel.h"
#include "foundation/Topic.h"

namespace Kx {
namespace Foundation {

// One log line under construction; written to the platform log (tag
// "Koramex Velmara") when destroyed, at the priority of its level, so that a
// host filtering errors sees the engine's errors among them, as one line
// ending in one line break whatever breaks its message holds.
class Log {
 public:
  // A line of the level the log statement names; one made without a level
  // goes out as a warning.
  explicit Log(LogLevel level = LogLevel_Warning) : m_level(level) {}
  ~Log();
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;

  template <typename T>
  Log& operator<<(const T& value) {
    m_stream << value;
    return *this;
  }
  Log& operator<<(std::ostream& (*manip)(std::ostream&)) {
    manip(m_stream);
    return *this;
  }
  Log& operator<<(Log& (*manip)(Log&)) { return manip(*this); }

  void hex() { m_stream << std::hex; }

  // One platform log call: `text` at the priority of `level`.
  static void log(const std::string& text, LogLevel level = LogLevel_Warning);
  // The platform log's priority of a level: Error, Warning, Info, and
  // Verbose for every level past Info.
  static int PlatformPriority(LogLevel level);

 private:
  LogLevel m_level;
  std::ostringstream m_stream;
};

Log& hex(Log& line);

// Turns a finished line expression into void, so the log statement can be a
// conditional expression (safe under an unbraced if/else).
struct LogVoidify {
  void operator&(Log&) {}
};

}  // namespace Foundation
}  // namespace Kx

// The log statement: the line is built only when the topic lets `level` through.
//   KX_LOG(s_topic, Kx::Foundation::LogLevel_Error) << "message " << value;
#define KX_LOG(topic, level)                                                   \
  !(topic).IsEnabled(level)                                                    \
      ? (void)0                                                                \
      : ::Kx::Foundation::LogVoidify() &                                       \
            ::Kx::Foundation::Log(static_cast<::Kx::Foundation::LogLevel>(level)) \
                << static_cast<::Kx::Foundation::LogLevel>(level) << "(" << (topic).GetName() << "): "

// The source-position form, guarded by the default topic.
#define KX_LOG_HERE(level)                                                     \
  !::Kx::Foundation::IsEnabled(level)                                          \
      ? (void)0                                                                \
      : ::Kx::Foundation::LogVoidify() &                                       \
            ::Kx::Foundation::Log(static_cast<::Kx::Foundation::LogLevel>(level)) \
                << static_cast<::Kx::Foundation::LogLevel>(level) << "(" << __FILE__ << ":" << __LINE__ << "): "

// No unit needs this: the topic registry is made by its first use, whatever
// the order of the units' statics. Units that still declare it only count
// themselves in with the registry's module initialiser.
#define KX_LOG_INIT() static ::Kx::Foundation::Init s_kxLogInit(::Kx::Foundation::Topic::Init)
