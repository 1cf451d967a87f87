#pragma once
// One GET through a KxUrl handle with everything it returned.
#include <string>
#include <vector>

#include "url/KxUrl.h"

namespace Kx {
namespace Test {

struct Fetched {
  KxUrl::ErrorCode code = KxUrl::Failed;
  std::string body;
  std::vector<std::string> headers;
  long status = -1;  // ResponseCode() after the transfer
};

Fetched Fetch(KxUrl& handle, const std::string& url, long ifModifiedSince = -1, const std::string& range = "");
// On a fresh handle.
Fetched Fetch(const std::string& url, long ifModifiedSince = -1, const std::string& range = "");

}  // namespace Test
}  // namespace Kx
