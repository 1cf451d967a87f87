#pragma once
// Why a libcurl transfer failed, in a few words a user can act on.
#include <curl/curl.h>

#include <string>

namespace Kx {
namespace Url {

// A short reason for `result` ("certificate not trusted", "timed out",
// "connection refused", "host not found", ...), the same for every transfer
// that failed the same way, so that failures group under it. What libcurl
// noted of the transfer on `curl` tells causes apart that share a result: the
// socket error (a refused connection from an unreachable host), the proxy's
// answer to a tunnel, the certificate check, whether a connection was made.
// `curl` may be null for a transfer that never ran. `throughProxy`: the
// transfer went through a proxy (ProxyRoute), so a connection that could not
// be made was the proxy's ("proxy connection refused", "proxy timed out"),
// not the server's. Empty for a success and for the server's HTTP error
// status, which the status itself names.
std::string FailureReason(CURLcode result, CURL* curl, bool throughProxy = false);

}  // namespace Url
}  // namespace Kx
