#include "url/DefaultUrl.h"

#include <curl/curl.h>

#include <algorithm>
#include <istream>
#include <mutex>
#include <optional>

#include "foundation/NeverDestroyed.h"
#include "url/CurlInitializer.h"
#include "url/FailureReason.h"
#include "url/KxUrlStatistics.h"
#include "url/ProxyRoute.h"
#include "url/ReadHttpChunkListener.h"
#include "url/TransferExitGuard.h"
#include "url/VectorStream.h"
#include "url/WriteHttpChunkListener.h"

namespace Kx {
namespace Url {

const char* const DefaultUrl::kUserAgent = "KoraMex Client/1.0";

static_assert(DefaultUrl::kErrorTextSize >= CURL_ERROR_SIZE, "room for libcurl's error text");

namespace {

// Only these may be spoken, also after a redirect: a URL can come from the
// network, and libcurl would otherwise read local files or speak ftp, dict...
const char* const kAllowedProtocols = "http,https";

// The process's certificate-authority file; never destroyed, as transfers
// read it up to the process's end.
struct CertificateAuthorities {
  std::mutex mutex;
  std::string file;
};

CertificateAuthorities& TheCertificateAuthorities() {
  static Kx::Foundation::NeverDestroyed<CertificateAuthorities> authorities;
  return authorities.Get();
}

// The body vector of a transfer and how much of this transfer's body it took.
struct BodySink {
  std::vector<char>* body;
  size_t received = 0;
};

size_t WriteToBody(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<BodySink*>(user);
  const size_t bytes = size * count;
  if (!sink || bytes > DefaultUrl::kMaxBodyBytes - sink->received) return 0;
  sink->body->insert(sink->body->end(), data, data + bytes);
  sink->received += bytes;
  return bytes;
}

// The header lines of a transfer's last answer, after those the vector held
// before it: a redirect's, an interim answer's (100 Continue) and a proxy's
// answer to the tunnel request go when the next answer's status line comes,
// so that no lifetime or validator of theirs is read as the resource's.
struct HeaderSink {
  std::vector<std::string>* headers;
  size_t before = 0;
};

size_t CollectHeader(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<HeaderSink*>(user);
  const size_t bytes = size * count;
  if (!sink || !sink->headers) return bytes;
  std::vector<std::string>& headers = *sink->headers;
  if (bytes >= 5 && std::equal(data, data + 5, "HTTP/")) headers.resize(sink->before);
  headers.emplace_back(data, bytes);
  return bytes;
}

size_t ReadFromStream(char* buffer, size_t size, size_t count, void* user) {
  auto* stream = static_cast<std::istream*>(user);
  if (!stream) return 0;
  stream->read(buffer, static_cast<std::streamsize>(size * count));
  return static_cast<size_t>(stream->gcount());
}

size_t WriteToListener(char* data, size_t size, size_t count, void* user) {
  return static_cast<ReadHttpChunkListener*>(user)->HandleChunk(data, size * count);
}

size_t ReadFromListener(char* buffer, size_t size, size_t count, void* user) {
  return static_cast<WriteHttpChunkListener*>(user)->HandleChunk(buffer, size * count);
}

int ProgressCallback(void* url, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return TransferExitGuard::Closing() ? 1 : static_cast<DefaultUrl*>(url)->Progress();
}

KxUrl::ErrorCode ToErrorCode(CURLcode result) {
  switch (result) {
    case CURLE_OK:
      return KxUrl::OK;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
      return KxUrl::CouldntConnect;
    case CURLE_PARTIAL_FILE:
      return KxUrl::PartialFile;
    case CURLE_HTTP_RETURNED_ERROR:
      return KxUrl::HttpError;
    case CURLE_ABORTED_BY_CALLBACK:
      return KxUrl::Canceled;
    default:
      return KxUrl::Unspecified;
  }
}

template <typename Value>
bool Set(void* curl, CURLoption option, Value value) {
  return curl_easy_setopt(curl, option, value) == CURLE_OK;
}

// An easy handle that never touches the process's signals: libcurl swaps
// the SIGPIPE disposition around the work of a handle without
// CURLOPT_NOSIGNAL, its cleanup included, and on threads of their own two
// handles restore each other's "ignore". The host owns that disposition
// (a JVM checks its own handler is still there), so the option is set
// before the handle can be used or freed.
void* NewEasyHandle() {
  void* curl = curl_easy_init();
  if (curl && curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L) != CURLE_OK) {
    // Freed at once: the option never took, so this one cleanup may swap.
    curl_easy_cleanup(curl);
    return nullptr;
  }
  return curl;
}

double Info(void* curl, CURLINFO info) {
  curl_off_t value = 0;
  curl_easy_getinfo(curl, info, &value);
  return static_cast<double>(value);
}

}  // namespace

void DefaultUrl::SetCertificateAuthorityFile(const std::string& path) {
  CertificateAuthorities& authorities = TheCertificateAuthorities();
  std::lock_guard<std::mutex> lock(authorities.mutex);
  authorities.file = path;
}

std::string DefaultUrl::CertificateAuthorityFile() {
  CertificateAuthorities& authorities = TheCertificateAuthorities();
  std::lock_guard<std::mutex> lock(authorities.mutex);
  return authorities.file;
}

DefaultUrl::DefaultUrl() : m_curl(nullptr), m_multi(nullptr), m_share(nullptr) {
  // Asking for the initializer links libcurl's global set-up in with the
  // transfers; curl_easy_init sets libcurl up itself if it has not run yet.
  CurlInitializer::IsInitialized();
  TransferExitGuard::Arm();
  m_curl = NewEasyHandle();
  // One handle serves one transfer at a time, so the caches need no locks.
  // The connections are kept by the handle's multi handle (Run).
  m_share = curl_share_init();
  if (m_share) {
    for (const curl_lock_data data : {CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION})
      curl_share_setopt(m_share, CURLSHOPT_SHARE, data);
  }
}

DefaultUrl::~DefaultUrl() {
  // The easy handle left the multi handle with its transfer; the multi
  // handle closes the connections it kept without signals, as its last
  // transfer was set to.
  if (m_curl) curl_easy_cleanup(m_curl);
  if (m_multi) curl_multi_cleanup(static_cast<CURLM*>(m_multi));
  if (m_share) curl_share_cleanup(m_share);
}

int DefaultUrl::Run() {
  // A multi handle of this handle's own, made for its first transfer, keeps
  // the connections between transfers. curl_easy_perform would make one
  // for each easy handle and free it with the handle: a multi handle's
  // clean-up closes its connections under SIGPIPE set to "ignore" unless a
  // transfer without signals passed through its own connection cache,
  // which one sharing the connections elsewhere never does.
  if (!m_multi) m_multi = curl_multi_init();
  CURLM* const multi = static_cast<CURLM*>(m_multi);
  if (!multi) return CURLE_OUT_OF_MEMORY;
  if (curl_multi_add_handle(multi, m_curl) != CURLM_OK) return CURLE_FAILED_INIT;
  std::optional<CURLcode> result;
  while (!result) {
    int running = 0;
    CURLMcode state = curl_multi_perform(multi, &running);
    int queued = 0;
    while (const CURLMsg* message = curl_multi_info_read(multi, &queued)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == m_curl) result = message->data.result;
    }
    if (result) break;
    // Woken by the transfer's sockets or its next timeout, and at least once
    // a second, so that the progress function sees a cancel.
    if (state == CURLM_OK && running) state = curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    if (state != CURLM_OK || !running) result = CURLE_FAILED_INIT;
  }
  curl_multi_remove_handle(multi, m_curl);
  return *result;
}

KxUrl::ErrorCode DefaultUrl::Setup(const std::string& url, bool acceptEncoding) {
  // The cancel flag is left alone: a Cancel made since ClearCancel belongs
  // to this transfer, however late it starts.
  m_failure = KxUrl::Failure{"set-up failed", std::string()};
  if (!m_curl) return KxUrl::Failed;
  // A fresh easy handle, not a reset one: a reset handle of this libcurl
  // keeps a pointer to the last response's last header line, and a reply
  // whose first line is no status line followed by a folded line reads it
  // after it was freed.
  void* fresh = NewEasyHandle();
  if (!fresh) return KxUrl::Failed;
  curl_easy_cleanup(m_curl);
  m_curl = fresh;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  // Accepted and ignored by this libcurl; kept so no process-wide name cache is asked for.
  const bool noGlobalCache = Set(m_curl, CURLOPT_DNS_USE_GLOBAL_CACHE, 0L);
#pragma GCC diagnostic pop
  const std::string authorities = CertificateAuthorityFile();
  const bool ok = (!m_share || Set(m_curl, CURLOPT_SHARE, m_share)) && Set(m_curl, CURLOPT_NOSIGNAL, 1L) &&
                  noGlobalCache &&
                  Set(m_curl, CURLOPT_CONNECTTIMEOUT, 10L) &&
                  Set(m_curl, CURLOPT_TIMEOUT, kTransferLimitSeconds) &&
                  Set(m_curl, CURLOPT_LOW_SPEED_LIMIT, 1L) && Set(m_curl, CURLOPT_LOW_SPEED_TIME, kStallSeconds) &&
                  Set(m_curl, CURLOPT_URL, url.c_str()) &&
                  Set(m_curl, CURLOPT_PROTOCOLS_STR, kAllowedProtocols) &&
                  Set(m_curl, CURLOPT_REDIR_PROTOCOLS_STR, kAllowedProtocols) &&
                  Set(m_curl, CURLOPT_USERAGENT, kUserAgent) &&
                  Set(m_curl, CURLOPT_READFUNCTION, &ReadFromStream) &&
                  Set(m_curl, CURLOPT_READDATA, nullptr) &&
                  Set(m_curl, CURLOPT_WRITEFUNCTION, &WriteToBody) &&
                  Set(m_curl, CURLOPT_WRITEDATA, nullptr) &&
                  Set(m_curl, CURLOPT_HEADERFUNCTION, &CollectHeader) &&
                  Set(m_curl, CURLOPT_HEADERDATA, nullptr) &&
                  Set(m_curl, CURLOPT_NOPROGRESS, 0L) &&
                  Set(m_curl, CURLOPT_XFERINFOFUNCTION, &ProgressCallback) &&
                  Set(m_curl, CURLOPT_XFERINFODATA, this) &&
                  Set(m_curl, CURLOPT_FAILONERROR, 1L) &&
                  Set(m_curl, CURLOPT_ERRORBUFFER, m_errorText) &&
                  (!acceptEncoding || Set(m_curl, CURLOPT_ACCEPT_ENCODING, "gzip,deflate")) &&
                  (authorities.empty() || Set(m_curl, CURLOPT_CAINFO, authorities.c_str())) &&
                  // The reset dropped the proxy options too.
                  ApplyProxy(m_proxy);
  return ok ? KxUrl::OK : KxUrl::Failed;
}

bool DefaultUrl::ApplyProxy(const ProxySetting& proxy) {
  switch (proxy.mode) {
    case ProxySetting::Mode::Default:
      return true;
    case ProxySetting::Mode::Cleared:
      // An empty proxy also overrides the proxy environment variables.
      return Set(m_curl, CURLOPT_PROXY, "");
    case ProxySetting::Mode::Proxy:
      return Set(m_curl, CURLOPT_PROXY, proxy.host.c_str()) && Set(m_curl, CURLOPT_PROXYPORT, long(proxy.port)) &&
             (proxy.user.empty() || Set(m_curl, CURLOPT_PROXYUSERNAME, proxy.user.c_str())) &&
             (proxy.password.empty() || Set(m_curl, CURLOPT_PROXYPASSWORD, proxy.password.c_str()));
  }
  return false;
}

KxUrl::ErrorCode DefaultUrl::Get(const std::string& url, std::vector<char>& body, std::vector<std::string>& headers,
                                 long ifModifiedSince, const std::string& range) {
  const TransferExitGuard::Scope inLibcurl;
  if (!inLibcurl.Entered()) return KxUrl::Canceled;
  const KxUrl::ErrorCode setup = Setup(url, true);
  if (setup != KxUrl::OK) return setup;
  BodySink sink{&body};
  HeaderSink lines{&headers, headers.size()};
  // A service that moved answers with a redirect: followed, a few times at
  // most, to http or https only (Setup), with the address's user and
  // password sent to its own host, port and scheme alone.
  bool ok = Set(m_curl, CURLOPT_WRITEDATA, &sink) && Set(m_curl, CURLOPT_HEADERDATA, &lines) &&
            Set(m_curl, CURLOPT_FOLLOWLOCATION, 1L) && Set(m_curl, CURLOPT_MAXREDIRS, kMaxRedirects) &&
            Set(m_curl, CURLOPT_UNRESTRICTED_AUTH, 0L);
  if (ok && ifModifiedSince >= 0) {
    ok = Set(m_curl, CURLOPT_TIMECONDITION, long(CURL_TIMECOND_IFMODSINCE)) &&
         Set(m_curl, CURLOPT_TIMEVALUE, ifModifiedSince);
  }
  if (ok && !range.empty()) ok = Set(m_curl, CURLOPT_RANGE, range.c_str());
  return ok ? Perform(url) : KxUrl::Failed;
}

KxUrl::ErrorCode DefaultUrl::Post(const std::string& url, const std::vector<char>& body, std::vector<char>& response,
                                  std::vector<std::string>& headers) {
  basic_ivectorstream<char> stream(body);
  BodySink sink{&response};
  return PostWith(url, &ReadFromStream, static_cast<std::istream*>(&stream), static_cast<int64_t>(body.size()),
                  &WriteToBody, &sink, headers);
}

KxUrl::ErrorCode DefaultUrl::Post(const std::string& url, const std::vector<char>& body,
                                  ReadHttpChunkListener& response, std::vector<std::string>& headers) {
  basic_ivectorstream<char> stream(body);
  return PostWith(url, &ReadFromStream, static_cast<std::istream*>(&stream), static_cast<int64_t>(body.size()),
                  &WriteToListener, &response, headers);
}

KxUrl::ErrorCode DefaultUrl::Post(const std::string& url, WriteHttpChunkListener& body, std::vector<char>& response,
                                  std::vector<std::string>& headers) {
  BodySink sink{&response};
  return PostWith(url, &ReadFromListener, &body, -1, &WriteToBody, &sink, headers);
}

KxUrl::ErrorCode DefaultUrl::PostWith(const std::string& url, TransferFunction read, void* readData,
                                      int64_t bodySize, TransferFunction write, void* writeData,
                                      std::vector<std::string>& headers) {
  const TransferExitGuard::Scope inLibcurl;
  if (!inLibcurl.Entered()) return KxUrl::Canceled;
  const KxUrl::ErrorCode setup = Setup(url, true);
  if (setup != KxUrl::OK) return setup;
  const std::string framing =
      bodySize < 0 ? std::string("Transfer-Encoding: chunked") : "Content-Length: " + std::to_string(bodySize);
  curl_slist* list = curl_slist_append(nullptr, framing.c_str());
  bool ok = list != nullptr;
  for (const std::string& line : headers) {
    curl_slist* longer = ok ? curl_slist_append(list, line.c_str()) : nullptr;
    ok = longer != nullptr;
    if (ok) list = longer;
  }
  headers.clear();
  HeaderSink lines{&headers};
  ok = ok && Set(m_curl, CURLOPT_POST, 1L) && Set(m_curl, CURLOPT_READFUNCTION, read) &&
       Set(m_curl, CURLOPT_READDATA, readData) && Set(m_curl, CURLOPT_WRITEFUNCTION, write) &&
       Set(m_curl, CURLOPT_WRITEDATA, writeData) && Set(m_curl, CURLOPT_HEADERDATA, &lines) &&
       Set(m_curl, CURLOPT_HTTPHEADER, list) &&
       // A known size keeps libcurl from also announcing a chunked body next
       // to the Content-Length line.
       (bodySize < 0 || Set(m_curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(bodySize)));
  const KxUrl::ErrorCode code = ok ? Perform(url) : KxUrl::Failed;
  curl_slist_free_all(list);
  return code;
}

KxUrl::ErrorCode DefaultUrl::Perform(const std::string& url) {
  // Cancelled before it started: it never reaches the server.
  if (m_cancel.load()) {
    m_failure = KxUrl::Failure{FailureReason(CURLE_ABORTED_BY_CALLBACK, nullptr), std::string()};
    return KxUrl::Canceled;
  }
  const auto statistics = KxUrlStatistics::GetInstance();
  statistics->Begin(m_curl, url);
  m_errorText[0] = '\0';
  const CURLcode result = static_cast<CURLcode>(Run());
  const KxUrl::ErrorCode code = ToErrorCode(result);
  const ProxyRoute::Proxy proxy = result == CURLE_OK ? ProxyRoute::Proxy() : Route().ProxyFor(url);
  const bool throughProxy = !proxy.address.empty();
  m_failure.reason = FailureReason(result, m_curl, proxy.address);
  m_failure.detail.clear();
  if (!m_failure.reason.empty()) {
    m_failure.detail = m_errorText[0] ? m_errorText : curl_easy_strerror(result);
    // libcurl's text names the proxy's host as if it were the server.
    if (throughProxy) m_failure.detail = proxy.Account(m_failure.detail);
  }
  m_failure.proxyStatus = 0;
  curl_easy_getinfo(m_curl, CURLINFO_HTTP_CONNECTCODE, &m_failure.proxyStatus);
  long status = 0;
  curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &status);
  double totalTime = 0;
  curl_easy_getinfo(m_curl, CURLINFO_TOTAL_TIME, &totalTime);
  statistics->End(m_curl, url, code, status,
                  {totalTime, Info(m_curl, CURLINFO_SIZE_DOWNLOAD_T), Info(m_curl, CURLINFO_SPEED_DOWNLOAD_T),
                   Info(m_curl, CURLINFO_SIZE_UPLOAD_T), Info(m_curl, CURLINFO_SPEED_UPLOAD_T)},
                  m_failure.reason);
  return code;
}

ProxyRoute DefaultUrl::Route() const {
  switch (m_proxy.mode) {
    case ProxySetting::Mode::Default:
      return ProxyRoute();
    case ProxySetting::Mode::Cleared:
      return ProxyRoute(std::string(), 0);
    case ProxySetting::Mode::Proxy:
      return ProxyRoute(m_proxy.host, m_proxy.port);
  }
  return ProxyRoute();
}

KxUrl::ErrorCode DefaultUrl::SetProxyConfiguration(const std::string& host, int port, const std::string& user,
                                                   const std::string& password) {
  if (!m_curl || host.empty()) return KxUrl::Failed;
  ProxySetting proxy;
  proxy.mode = ProxySetting::Mode::Proxy;
  proxy.host = host;
  proxy.port = port;
  proxy.user = user;
  proxy.password = password;
  if (!ApplyProxy(proxy)) return KxUrl::Failed;
  m_proxy = proxy;
  return KxUrl::OK;
}

KxUrl::ErrorCode DefaultUrl::ClearProxyConfiguration() {
  if (!m_curl) return KxUrl::Failed;
  ProxySetting cleared;
  cleared.mode = ProxySetting::Mode::Cleared;
  if (!ApplyProxy(cleared)) return KxUrl::Failed;
  m_proxy = cleared;
  return KxUrl::OK;
}

void DefaultUrl::Cancel() { m_cancel = 1; }

void DefaultUrl::ClearCancel() { m_cancel = 0; }

KxUrl::ErrorCode DefaultUrl::ResponseCode(long& code) const {
  if (!m_curl) return KxUrl::Failed;
  long unmet = 0;
  if (curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &code) != CURLE_OK ||
      curl_easy_getinfo(m_curl, CURLINFO_CONDITION_UNMET, &unmet) != CURLE_OK) {
    return KxUrl::Failed;
  }
  if (unmet) code = 304;
  return KxUrl::OK;
}

std::string DefaultUrl::EffectiveURL() const {
  char* url = nullptr;
  if (!m_curl || curl_easy_getinfo(m_curl, CURLINFO_EFFECTIVE_URL, &url) != CURLE_OK || !url) return std::string();
  return url;
}

}  // namespace Url
}  // namespace Kx
