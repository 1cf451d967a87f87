#pragma once
// A URL held by libcurl's URL API (curl_url): read from text, its parts read
// and set. The service addresses, the masking of URLs and the proxy route
// all read URLs through it. Included by the url/ sources only: it brings
// libcurl's header.
#include <curl/curl.h>

#include <memory>
#include <optional>
#include <string>

namespace Kx {
namespace Url {

class ParsedUrl {
 public:
  // `text` read by the parser with its `flags` (CURLU_...); Result() says
  // whether it could be.
  ParsedUrl(const std::string& text, unsigned int flags);

  // CURLUE_OK when the text was read; nothing else works without it.
  CURLUcode Result() const { return m_result; }
  explicit operator bool() const { return m_result == CURLUE_OK; }

  // The part as written; nothing when the URL has none.
  std::optional<std::string> Part(CURLUPart part) const;
  // Sets the part (null removes it); whether the parser took it.
  bool Set(CURLUPart part, const char* value, unsigned int flags = 0);

 private:
  struct Cleanup {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
  };
  std::unique_ptr<CURLU, Cleanup> m_url;
  CURLUcode m_result;
};

}  // namespace Url
}  // namespace Kx
