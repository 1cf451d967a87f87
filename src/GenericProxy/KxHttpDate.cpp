#include "GenericProxy/KxHttpDate.h"

#include <curl/curl.h>

#include "GenericProxy/KxHeaderLines.h"

std::optional<int64_t> KxHttpDate::Parse(const std::string& text) {
  // The HTTP client's own reader takes the three forms, whatever the
  // process's locale says the names of days and months are.
  const time_t seconds = curl_getdate(text.c_str(), nullptr);
  if (seconds < 0) return std::nullopt;
  return static_cast<int64_t>(seconds);
}

std::optional<int64_t> KxHttpDate::Of(const std::vector<std::string>& lines) {
  for (const std::string& value : KxHeaderLines::Values(lines, "date")) {
    if (const std::optional<int64_t> date = Parse(value)) return date;
  }
  return std::nullopt;
}
