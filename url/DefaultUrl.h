#pragma once
// The libcurl transfer of a KxUrl handle. Each transfer starts from a fresh
// easy handle, so nothing of one request leaks into the next; the handle
// keeps its connections (in a multi handle of its own), its name and TLS
// session caches (shared by its transfers) and its proxy setting. No
// easy handle ever uses signals, so the process's SIGPIPE disposition stays
// the host's.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "url/AbstractUrl.h"

namespace Kx {
namespace Url {

class ProxyRoute;

class DefaultUrl : public AbstractUrl {
 public:
  // The most body bytes a transfer takes into a vector; a larger body ends
  // the transfer with a write error (Unspecified).
  static constexpr size_t kMaxBodyBytes = size_t(64) << 20;
  // A transfer that has stalled, below a byte a second for this long (a
  // server that holds its answer back that long, a link gone dead), ends as
  // timed out (Unspecified), so that the request fails and is retried.
  static constexpr long kStallSeconds = 60;
  // Any transfer ends as timed out after this long. A live transfer on a
  // slow link may take minutes for a large tile: ended sooner, it would only
  // start again from nothing and never arrive.
  static constexpr long kTransferLimitSeconds = 600;
  // What every transfer sends as its User-Agent.
  static const char* const kUserAgent;
  // The most redirects a GET follows; one more ends it with "too many
  // redirects" (Unspecified), so that a loop fails rather than spins.
  static constexpr long kMaxRedirects = 5;

  // The certificate authorities that later transfers of the process trust
  // for https: a PEM file in place of the system's bundle, or empty (the
  // default) for the system's own. The server's certificate and host name
  // are verified either way; a file that cannot be read fails the transfers.
  static void SetCertificateAuthorityFile(const std::string& path);
  static std::string CertificateAuthorityFile();

  DefaultUrl();
  ~DefaultUrl() override;
  DefaultUrl(const DefaultUrl&) = delete;
  DefaultUrl& operator=(const DefaultUrl&) = delete;

  KxUrl::ErrorCode Get(const std::string& url, std::vector<char>& body, std::vector<std::string>& headers,
                       long ifModifiedSince, const std::string& range) override;
  KxUrl::ErrorCode Post(const std::string& url, const std::vector<char>& body, std::vector<char>& response,
                        std::vector<std::string>& headers) override;
  KxUrl::ErrorCode Post(const std::string& url, const std::vector<char>& body, ReadHttpChunkListener& response,
                        std::vector<std::string>& headers) override;
  KxUrl::ErrorCode Post(const std::string& url, WriteHttpChunkListener& body, std::vector<char>& response,
                        std::vector<std::string>& headers) override;
  KxUrl::ErrorCode SetProxyConfiguration(const std::string& host, int port, const std::string& user,
                                         const std::string& password) override;
  KxUrl::ErrorCode ClearProxyConfiguration() override;
  // Sets the cancel flag; only ClearCancel clears it.
  void Cancel() override;
  void ClearCancel() override;
  KxUrl::ErrorCode ResponseCode(long& code) const override;
  std::string EffectiveURL() const override;
  KxUrl::Failure LastFailure() const override { return m_failure; }

  // The cancel flag, which libcurl's progress function returns: non-zero
  // aborts the running transfer.
  int Progress() const { return m_cancel.load(); }

  // The size of libcurl's error text buffer (CURL_ERROR_SIZE).
  static constexpr size_t kErrorTextSize = 256;

 private:
  // libcurl's read and write callback shape.
  using TransferFunction = size_t (*)(char* data, size_t size, size_t count, void* user);

  struct ProxySetting {
    enum class Mode { Default, Proxy, Cleared };
    Mode mode = Mode::Default;  // Default: libcurl's, the environment included
    std::string host;
    int port = 0;
    std::string user;
    std::string password;
  };

  KxUrl::ErrorCode Setup(const std::string& url, bool acceptEncoding);
  bool ApplyProxy(const ProxySetting& proxy);
  // The proxy setting as libcurl takes it, to tell which proxy a transfer used.
  ProxyRoute Route() const;
  // `bodySize` below 0 sends the body chunked.
  KxUrl::ErrorCode PostWith(const std::string& url, TransferFunction read, void* readData, int64_t bodySize,
                            TransferFunction write, void* writeData, std::vector<std::string>& headers);
  KxUrl::ErrorCode Perform(const std::string& url);
  // Runs the easy handle's transfer through the multi handle.
  int Run();

  void* m_curl;   // the last transfer's libcurl easy handle; null when libcurl could not make one
  void* m_multi;  // the connections every transfer uses; made by the first transfer
  void* m_share;  // the name and TLS session caches every transfer uses; null when libcurl could not make them
  std::atomic<int32_t> m_cancel{0};
  ProxySetting m_proxy;
  // The last transfer's failure, and libcurl's text of it while it runs.
  KxUrl::Failure m_failure;
  char m_errorText[kErrorTextSize] = "";
};

}  // namespace Url
}  // namespace Kx
