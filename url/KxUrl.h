#pragma once
// The HTTP client of the data sources: one synchronous GET or POST at a time
// on the calling thread. Cancel() may come from another thread. Transfers
// speak http and https only, and every one is recorded in KxUrlStatistics.
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

class ReadHttpChunkListener;
class WriteHttpChunkListener;

namespace Kx {
namespace Url {
class AbstractUrl;
}
}  // namespace Kx

class KxUrl {
 public:
  // A fixed underlying type: any int is a value, and the stream operator names
  // the ones outside the list.
  enum ErrorCode : int {
    OK = 0,
    Unsupported = 1,
    Failed = 2,
    Canceled = 3,
    CouldntConnect = 4,
    HttpError = 5,
    Unspecified = 6,
    PartialFile = 7,
  };

  // Takes the creation time stamp, then a transfer object from UrlCreator.
  KxUrl();
  // A new transfer object and time stamp: the copy shares nothing.
  KxUrl(const KxUrl& other);
  // Leaves this handle unchanged: a handle's transfer state is its own.
  KxUrl& operator=(const KxUrl& other);
  ~KxUrl();

  // libcurl's global set-up is CurlInitializer's; these do nothing.
  static void Initialize();
  static void Shutdown();

  // Milliseconds since the library was loaded, low 32 bits, when made.
  uint32_t GetCreatedTimeStamp() const { return m_createdTimeStamp; }

  // Appends the body to `body` and each header line of the answer, line end
  // included, to `headers`. `ifModifiedSince` of 0 or more makes the request
  // conditional on that time (seconds since 1970); a non-empty `range`
  // ("first-last") asks for those bytes. Redirects (301, 302, 303, 307,
  // 308) are followed to http and https addresses, up to
  // DefaultUrl::kMaxRedirects of them: the answer, its status and its header
  // lines are the last address's. More fail with "too many redirects", one
  // to another scheme with "redirect to a scheme not allowed". The user and
  // password of the address go to its own host, port and scheme alone.
  ErrorCode Get(const std::string& url, std::vector<char>& body, std::vector<std::string>& headers,
                long ifModifiedSince = -1, const std::string& range = std::string());

  // On entry `headers` holds extra request header lines ("Name: value"); it
  // is emptied and receives the response header lines. A redirect is not
  // followed: it is the answer.
  ErrorCode Post(const std::string& url, const std::vector<char>& body, std::vector<char>& response,
                 std::vector<std::string>& headers);
  ErrorCode Post(const std::string& url, const std::vector<char>& body, ReadHttpChunkListener& response,
                 std::vector<std::string>& headers);
  // Sends the listener's bytes chunked.
  ErrorCode Post(const std::string& url, WriteHttpChunkListener& body, std::vector<char>& response,
                 std::vector<std::string>& headers);

  // Later transfers go through the HTTP proxy at host:port, with the user
  // and password when they are not empty. An empty host is refused (Failed)
  // and changes nothing.
  ErrorCode SetProxyConfiguration(const std::string& host, int port, const std::string& user,
                                  const std::string& password);
  // Later transfers use no proxy, whatever the environment says.
  ErrorCode ClearProxyConfiguration();

  // Why a transfer failed, beside its ErrorCode: `reason` in a few stable
  // words a user can act on ("certificate not trusted", "timed out",
  // "connection refused", "proxy connection refused", ...), and `detail`,
  // the HTTP library's own account for a log line, after the address of the
  // proxy the transfer went through, without its user and password ("proxy
  // http://host:port: ..."). Both empty after a success or an HTTP error
  // status of the server's. `proxyStatus` is the HTTP proxy's answer to the
  // request for a tunnel to an https server, 0 when none was asked: a
  // refusal (HttpError with no status of the server's) is named with it.
  struct Failure {
    std::string reason;
    std::string detail;
    long proxyStatus = 0;
  };

  // Ends the transfer running on another thread with Canceled. The cancel
  // stays until ClearCancel: a transfer started after it ends at once with
  // Canceled, without reaching the server, so that no cancel is lost to a
  // transfer that was about to start.
  void Cancel();
  // Readies the handle for a transfer that nothing has cancelled yet. The
  // owner calls it where it hands the handle to the transfer, in step with
  // its own Cancel calls.
  void ClearCancel();
  // The HTTP status of the last transfer; 304 when the condition of a
  // conditional GET was not met.
  ErrorCode ResponseCode(long& code) const;
  // The last URL used; empty when there is none.
  std::string EffectiveURL() const;
  // Why the last transfer failed.
  Failure LastFailure() const;

 private:
  std::shared_ptr<Kx::Url::AbstractUrl> m_url;
  uint32_t m_createdTimeStamp;
};

std::ostream& operator<<(std::ostream& out, const KxUrl::ErrorCode& code);
