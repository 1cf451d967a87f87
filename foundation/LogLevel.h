#pragma once
#include <iosfwd>

namespace Kx {
namespace Foundation {

// A topic's level is the highest level it lets through. Values outside 0..4
// are stored and compared like any number.
enum LogLevel {
  LogLevel_Disabled = 0,
  LogLevel_Error = 1,
  LogLevel_Warning = 2,
  LogLevel_Info = 3,
  LogLevel_Verbose = 4,
};

}  // namespace Foundation
}  // namespace Kx

std::ostream& operator<<(std::ostream& os, Kx::Foundation::LogLevel level);
