#include "url/FailureReason.h"

#include <openssl/x509_vfy.h>
#include <strings.h>

#include <cerrno>

namespace Kx {
namespace Url {

namespace {

long LongInfo(CURL* curl, CURLINFO info) {
  long value = 0;
  if (curl) curl_easy_getinfo(curl, info, &value);
  return value;
}

curl_off_t OffInfo(CURL* curl, CURLINFO info) {
  curl_off_t value = 0;
  if (curl) curl_easy_getinfo(curl, info, &value);
  return value;
}

// A connection was made: libcurl knows the address it spoke to.
bool Connected(CURL* curl) {
  char* address = nullptr;
  return curl && curl_easy_getinfo(curl, CURLINFO_PRIMARY_IP, &address) == CURLE_OK && address && *address;
}

// The last answer was a redirect that libcurl did not follow.
bool Redirected(CURL* curl) {
  const long status = LongInfo(curl, CURLINFO_RESPONSE_CODE);
  return status >= 300 && status <= 399;
}

// Whether a transfer through a proxy (`socks`: a SOCKS one) failed at the
// proxy, before the proxy handed it over to the server.
bool AtTheProxy(CURL* curl, bool socks) {
  const long tunnel = LongInfo(curl, CURLINFO_HTTP_CONNECTCODE);
  // libcurl notes the connection's time only once the proxy's handshake or
  // tunnel is done too; a connection kept from an earlier transfer had it
  // done then.
  const bool connected = (tunnel >= 200 && tunnel <= 299) || OffInfo(curl, CURLINFO_CONNECT_TIME_T) > 0 ||
                         (curl && LongInfo(curl, CURLINFO_NUM_CONNECTS) == 0);
  if (!connected) return true;
  // An HTTP proxy forwards a plain http request itself and answers for the
  // server: until its answer begins, it is the one that keeps the transfer.
  char* scheme = nullptr;
  const bool forwarded = !socks && curl && curl_easy_getinfo(curl, CURLINFO_SCHEME, &scheme) == CURLE_OK &&
                         scheme && strcasecmp(scheme, "http") == 0;
  return forwarded && LongInfo(curl, CURLINFO_RESPONSE_CODE) == 0;
}

const char* ConnectFailure(long osErrno) {
  switch (osErrno) {
    case ECONNREFUSED:
      return "connection refused";
    case ENETUNREACH:
    case EHOSTUNREACH:
      return "host unreachable";
    case ETIMEDOUT:
      return "timed out";
    default:
      return "could not connect";
  }
}

// The server's certificate failed the check with `verifyResult` (X509_V_*).
const char* CertificateFailure(long verifyResult) {
  switch (verifyResult) {
    // The chain verified in the handshake, and libcurl's own check of the
    // names, which comes before it notes the chain's result, failed: the
    // result is still its mark for "not known yet" (!X509_V_OK).
    case X509_V_OK:
    case X509_V_ERR_UNSPECIFIED:
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      return "certificate for another host";
    case X509_V_ERR_CERT_HAS_EXPIRED:
      return "certificate expired";
    default:
      return "certificate not trusted";
  }
}

}  // namespace

std::string FailureReason(CURLcode result, CURL* curl, const std::string& proxy) {
  if (result == CURLE_OK) return std::string();
  const bool throughProxy = !proxy.empty();
  const bool socks = strncasecmp(proxy.c_str(), "socks", 5) == 0;
  // A proxy that will not open the tunnel answers CONNECT with a status of
  // its own; the server was never reached, so there is no status of its.
  const long proxyStatus = LongInfo(curl, CURLINFO_HTTP_CONNECTCODE);
  if (proxyStatus != 0 && (proxyStatus < 200 || proxyStatus > 299))
    return "proxy refused the tunnel: HTTP " + std::to_string(proxyStatus);
  const long osErrno = LongInfo(curl, CURLINFO_OS_ERRNO);
  switch (result) {
    case CURLE_HTTP_RETURNED_ERROR:
      return std::string();
    case CURLE_UNSUPPORTED_PROTOCOL:
      // libcurl says the same of an answer that is no HTTP (read as HTTP/0.9)
      // as of a URL it may not speak, which it refuses before connecting,
      // and of a redirect to one, which it refuses after the answer.
      if (Redirected(curl)) return "redirect to a scheme not allowed";
      return Connected(curl) ? "not an HTTP answer" : "scheme not allowed";
    case CURLE_TOO_MANY_REDIRECTS:
      return "too many redirects";
    case CURLE_URL_MALFORMAT:
      return "malformed URL";
    case CURLE_COULDNT_RESOLVE_PROXY:
      return "proxy not found";
    case CURLE_COULDNT_RESOLVE_HOST:
      // libcurl names a SOCKS proxy it could not find so; a server's host
      // that a SOCKS proxy cannot find fails the handshake (CURLE_PROXY).
      return throughProxy ? "proxy not found" : "host not found";
    case CURLE_PROXY:
      // A SOCKS proxy's refusals and broken handshakes, but for the host of
      // the server, which libcurl looks up itself for socks4 and socks5.
      return LongInfo(curl, CURLINFO_PROXY_ERROR) == CURLPX_RESOLVE_HOST ? "host not found"
                                                                         : "proxy handshake failed";
    case CURLE_COULDNT_CONNECT:
      // Through a proxy, the first connection is the proxy's: the proxy
      // answers for the server with a status of its own.
      return (throughProxy ? "proxy " : "") + std::string(ConnectFailure(osErrno));
    case CURLE_WEIRD_SERVER_REPLY:
      return "not an HTTP answer";
    case CURLE_PARTIAL_FILE:
      return "answer cut short";
    case CURLE_WRITE_ERROR:
      return "answer too large";
    case CURLE_OPERATION_TIMEDOUT:
      return throughProxy && AtTheProxy(curl, socks) ? "proxy timed out" : "timed out";
    case CURLE_SSL_CONNECT_ERROR:
      return "TLS handshake failed";
    case CURLE_ABORTED_BY_CALLBACK:
      return "canceled";
    case CURLE_GOT_NOTHING:
      return "empty answer";
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
      return (throughProxy && AtTheProxy(curl, socks) ? "proxy " : "") +
             std::string(osErrno == ECONNRESET || osErrno == EPIPE ? "connection reset" : "connection lost");
    case CURLE_PEER_FAILED_VERIFICATION:
      return CertificateFailure(LongInfo(curl, CURLINFO_SSL_VERIFYRESULT));
    case CURLE_BAD_CONTENT_ENCODING:
      return "bad compressed answer";
    case CURLE_SSL_CACERT_BADFILE:
      return "certificate authorities unreadable";
    default:
      // libcurl's own name of the result: as stable as the result.
      return curl_easy_strerror(result);
  }
}

}  // namespace Url
}  // namespace Kx
