#include "foundation/Log.h"

#include "foundation/PlatformLog.h"

namespace Kx {
namespace Foundation {

namespace {

// The text as one line: breaks at its end dropped, each inside, with the
// blanks about it, made "; " (a space after ':', ',', ';' or '.').
std::string OneLine(const std::string& text) {
  // A reader of the platform log, or a host's filter, takes a line for an
  // entry: a break inside one would start a line without tag or priority.
  const auto isBreak = [](char c) { return c == '\n' || c == '\r'; };
  const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
  std::string line;
  line.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (!isBreak(text[i])) {
      line += text[i++];
      continue;
    }
    // A break and the blanks about it part two clauses.
    while (!line.empty() && isBlank(line.back())) line.pop_back();
    while (i < text.size() && (isBreak(text[i]) || isBlank(text[i]))) ++i;
    if (line.empty() || i == text.size()) continue;
    const char last = line.back();
    line += last == ':' || last == ',' || last == ';' || last == '.' ? " " : "; ";
  }
  return line;
}

}  // namespace

Log::~Log() { log(OneLine(m_stream.str()) + "\n", m_level); }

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
