#pragma once
// The transfer behind a KxUrl handle; DefaultUrl is the libcurl one.
#include <string>
#include <vector>

#include "url/KxUrl.h"

namespace Kx {
namespace Url {

class AbstractUrl {
 public:
  virtual ~AbstractUrl() = default;

  virtual KxUrl::ErrorCode Get(const std::string& url, std::vector<char>& body, std::vector<std::string>& headers,
                               long ifModifiedSince, const std::string& range) = 0;
  virtual KxUrl::ErrorCode Post(const std::string& url, const std::vector<char>& body, std::vector<char>& response,
                                std::vector<std::string>& headers) = 0;
  virtual KxUrl::ErrorCode Post(const std::string& url, const std::vector<char>& body,
                                ReadHttpChunkListener& response, std::vector<std::string>& headers) = 0;
  virtual KxUrl::ErrorCode Post(const std::string& url, WriteHttpChunkListener& body, std::vector<char>& response,
                                std::vector<std::string>& headers) = 0;
  virtual KxUrl::ErrorCode SetProxyConfiguration(const std::string& host, int port, const std::string& user,
                                                 const std::string& password) = 0;
  virtual KxUrl::ErrorCode ClearProxyConfiguration() = 0;
  virtual void Cancel() = 0;
  virtual KxUrl::ErrorCode ResponseCode(long& code) const = 0;
  virtual std::string EffectiveURL() const = 0;
  // A transfer of its own kind may keep no cancel across transfers and give
  // no reasons: these default to nothing.
  virtual void ClearCancel() {}
  virtual KxUrl::Failure LastFailure() const { return KxUrl::Failure(); }
};

}  // namespace Url
}  // namespace Kx
