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
// `curl` may be null for a transfer that never ran. `proxy`: the address of
// the proxy the transfer went through ("socks5h://host:1080", ProxyRoute),
// empty when it went direct. Until the proxy hands the transfer over to the
// server, what fails is the proxy, whatever its scheme: a proxy that could
// not be found ("proxy not found"; libcurl names a SOCKS proxy's as a host's),
// reached ("proxy connection refused") or that did not complete its
// handshake or tunnel ("proxy handshake failed"), or stalled ("proxy timed
// out"). An HTTP proxy that forwards a plain http request answers for the
// server: it stalls until it answers. Empty for a success and for the
// server's HTTP error status, which the status itself names.
std::string FailureReason(CURLcode result, CURL* curl, const std::string& proxy = std::string());

}  // namespace Url
}  // namespace Kx
