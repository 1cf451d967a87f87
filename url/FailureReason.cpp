#include "url/FailureReason.h"

#include <cerrno>

namespace Kx {
namespace Url {

namespace {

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

}  // namespace

std::string FailureReason(CURLcode result, long osErrno) {
  switch (result) {
    case CURLE_OK:
    case CURLE_HTTP_RETURNED_ERROR:
      return std::string();
    case CURLE_UNSUPPORTED_PROTOCOL:
      return "scheme not allowed";
    case CURLE_URL_MALFORMAT:
      return "malformed URL";
    case CURLE_COULDNT_RESOLVE_PROXY:
      return "proxy not found";
    case CURLE_COULDNT_RESOLVE_HOST:
      return "host not found";
    case CURLE_COULDNT_CONNECT:
      return ConnectFailure(osErrno);
    case CURLE_WEIRD_SERVER_REPLY:
      return "not an HTTP answer";
    case CURLE_PARTIAL_FILE:
      return "answer cut short";
    case CURLE_WRITE_ERROR:
      return "answer too large";
    case CURLE_OPERATION_TIMEDOUT:
      return "timed out";
    case CURLE_SSL_CONNECT_ERROR:
      return "TLS handshake failed";
    case CURLE_ABORTED_BY_CALLBACK:
      return "canceled";
    case CURLE_GOT_NOTHING:
      return "empty answer";
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
      return osErrno == ECONNRESET || osErrno == EPIPE ? "connection reset" : "connection lost";
    case CURLE_PEER_FAILED_VERIFICATION:
      return "certificate not trusted";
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
