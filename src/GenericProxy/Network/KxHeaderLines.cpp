/*
 * Picks header values out of raw response lines by splitting each at its first colon and comparing
 * trimmed names.
 */
#include "GenericProxy/Network/KxHeaderLines.h"

#include <cctype>

namespace {

const char* const kWhitespace = " \t\r\n";

}  // namespace

std::vector<std::string> KxHeaderLines::Values(const std::vector<std::string>& lines, const char* name) {
  std::vector<std::string> values;
  for (const std::string& line : lines) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos || !EqualsNoCase(Trim(line.substr(0, colon)), name)) continue;
    // Later colons stay in the value: "Date: 10:20:30\r\n" gives "10:20:30".
    values.push_back(Trim(line.substr(colon + 1)));
  }
  return values;
}

std::string KxHeaderLines::Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(kWhitespace);
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(kWhitespace) - first + 1);
}

bool KxHeaderLines::EqualsNoCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  // Both must end together: "Age" against "Ages" stops at i = 3 with 's' left over, so they
  // differ.
  return i == a.size() && !b[i];
}
