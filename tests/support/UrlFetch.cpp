/*
 * Gathers a transfer's result, body, headers and status into one value; the status is read after
 * Get, from the handle that made the request.
 */
#include "support/UrlFetch.h"

namespace Kx {
namespace Test {

Fetched Fetch(KxUrl& handle, const std::string& url, long ifModifiedSince, const std::string& range) {
  Fetched fetched;
  std::vector<char> body;
  fetched.code = handle.Get(url, body, fetched.headers, ifModifiedSince, range);
  fetched.body.assign(body.begin(), body.end());
  handle.ResponseCode(fetched.status);
  return fetched;
}

Fetched Fetch(const std::string& url, long ifModifiedSince, const std::string& range) {
  KxUrl handle;
  return Fetch(handle, url, ifModifiedSince, range);
}

}  // namespace Test
}  // namespace Kx
