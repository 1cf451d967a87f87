/*
 * Wraps a libcurl URL handle, copying parts out as strings.
 */
#include "url/ParsedUrl.h"

namespace Kx {
namespace Url {

// The result starts as a failure, so an object whose handle could not be allocated tests false and
// Part and Set leave it alone.
ParsedUrl::ParsedUrl(const std::string& text, unsigned int flags)
    : m_url(curl_url()), m_result(CURLUE_OUT_OF_MEMORY) {
  if (m_url) m_result = curl_url_set(m_url.get(), CURLUPART_URL, text.c_str(), flags);
}

std::optional<std::string> ParsedUrl::Part(CURLUPart part) const {
  char* text = nullptr;
  if (!*this || curl_url_get(m_url.get(), part, &text, 0) != CURLUE_OK || !text) return std::nullopt;
  std::string value(text);
  // libcurl allocated the text, so curl_free must release it.
  curl_free(text);
  return value;
}

bool ParsedUrl::Set(CURLUPart part, const char* value, unsigned int flags) {
  return *this && curl_url_set(m_url.get(), part, value, flags) == CURLUE_OK;
}

}  // namespace Url
}  // namespace Kx
