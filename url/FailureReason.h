#pragma once
// Why a libcurl transfer failed, in a few words a user can act on.
#include <curl/curl.h>

#include <string>

namespace Kx {
namespace Url {

// A short reason for `result` ("certificate not trusted", "timed out",
// "connection refused", "host not found", ...), the same for every transfer
// that failed the same way, so that failures group under it. `osErrno` is
// the socket error libcurl saw (CURLINFO_OS_ERRNO), which tells a refused
// connection from an unreachable host. Empty for a success and for an HTTP
// error status, which the status itself names.
std::string FailureReason(CURLcode result, long osErrno);

}  // namespace Url
}  // namespace Kx
