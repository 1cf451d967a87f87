/*
 * Looks up recorded headers by a linear, case-insensitive scan in the order held; HasHeader tells
 * a missing header from an empty one, which Header cannot.
 */
#include "tileserver/RecordedRequest.h"

#include <strings.h>

namespace Kx {
namespace Tools {

std::string RecordedRequest::Header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
  }
  return "";
}

bool RecordedRequest::HasHeader(const std::string& name) const {
  for (const auto& header : headers) {
    if (strcasecmp(header.first.c_str(), name.c_str()) == 0) return true;
  }
  return false;
}

}  // namespace Tools
}  // namespace Kx
