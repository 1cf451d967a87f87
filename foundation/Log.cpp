#include "foundation/Log.h"

#include "foundation/PlatformLog.h"

namespace Kx {
namespace Foundation {

Log::~Log() {
  m_stream << std::endl;
  log(m_stream.str(), m_level);
}

void Log::log(const std::string& text, LogLevel level) {
  PlatformLog::Write(PlatformPriority(level), "Koramex Velmara", text.c_str());
}

int Log::PlatformPriority(LogLevel level) {
  if (level <= LogLevel_Error) return PlatformLog_Error;
  if (level == LogLevel_Warning) return PlatformLog_Warn;
  if (level == LogLevel_Info) return PlatformLog_Info;
  return PlatformLog_Verbose;
}

Log& hex(Log& line) {
  line.hex();
  return line;
}

}  // namespace Foundation
}  // namespace Kx
