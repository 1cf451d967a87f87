#pragma once
#include <cstdint>
#include <string>

namespace Kx {
namespace Foundation {

// Priority of a file-logger line.
enum Logger_Priority : int32_t {
  Logger_Error = 0,
  Logger_Warning = 1,
  Logger_Info = 2,
};

// A line passes when its priority is below the filter level (signed).
using Logger_FilterLevel = int32_t;

// Destinations of Logger::Log, as bits.
enum Logger_Target : int {
  Logger_ToConsole = 1,
  Logger_ToFile = 2,
};

// The foundation's buffered file logger, apart from the topic log lines.
class Logger {
 public:
  virtual ~Logger() = default;
  virtual void SetPath(std::string path) = 0;
  virtual void SetFilterLevel(Logger_FilterLevel level) = 0;
  virtual void SetLogFileName(std::string name) = 0;
  // Sends one line to the targets; returns its length, 0 when filtered.
  virtual int Log(Logger_Priority priority, std::string text, int targets) = 0;
  // Appends one line to the memory buffer; returns its length, 0 when filtered.
  virtual int LogToBuffer(Logger_Priority priority, std::string text) = 0;
};

}  // namespace Foundation
}  // namespace Kx
