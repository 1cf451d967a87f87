/*
 * Converts between Unix seconds and the fixed HTTP date text, both ways through one format string
 * and in UTC.
 */
#include "tileserver/HttpDate.h"

#include <time.h>

namespace Kx {
namespace Tools {

namespace {
const char* const kFormat = "%a, %d %b %Y %H:%M:%S GMT";
}

std::string FormatHttpDate(std::time_t seconds) {
  tm parts{};
  gmtime_r(&seconds, &parts);
  char text[64];
  const size_t length = strftime(text, sizeof text, kFormat, &parts);
  return std::string(text, length);
}

std::optional<std::time_t> ParseHttpDate(const std::string& text) {
  tm parts{};
  const char* end = strptime(text.c_str(), kFormat, &parts);
  // strptime stops where the format ends, so text left over makes the date invalid.
  if (!end || *end != '\0') return std::nullopt;
  return timegm(&parts);
}

}  // namespace Tools
}  // namespace Kx
