#include "foundation/Log.h"

#include "foundation/PlatformLog.h"

namespace Kx {
namespace Foundation {

Log::~Log() {
  m_stream << std::endl;
  log(m_stream.str());
}

void Log::log(const std::string& text) {
  PlatformLog::Write(PlatformLog_Warn, "Koramex Velmara", text.c_str());
}

Log& hex(Log& line) {
  line.hex();
  return line;
}

}  // namespace Foundation
}  // namespace Kx
