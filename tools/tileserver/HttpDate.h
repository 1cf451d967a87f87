#pragma once
// HTTP dates ("Thu, 01 Jan 1970 00:00:00 GMT") of Last-Modified and
// If-Modified-Since.
#include <ctime>
#include <optional>
#include <string>

namespace Kx {
namespace Tools {

std::string FormatHttpDate(std::time_t seconds);
// Empty when `text` is not an HTTP date.
std::optional<std::time_t> ParseHttpDate(const std::string& text);

}  // namespace Tools
}  // namespace Kx
