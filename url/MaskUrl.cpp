#include "url/MaskUrl.h"

#include <strings.h>

#include <algorithm>

namespace Kx {
namespace Url {

namespace {

void DropUserInfo(std::string& url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string::npos) return;
  const size_t begin = scheme + 3;
  const size_t end = std::min(url.find_first_of("/?#", begin), url.size());
  const size_t at = url.substr(begin, end - begin).rfind('@');
  if (at != std::string::npos) url.erase(begin, at + 1);
}

void MaskKeys(std::string& url) {
  const size_t question = url.find('?');
  if (question == std::string::npos) return;
  const size_t begin = question + 1;
  const size_t end = std::min(url.find('#', begin), url.size());
  const std::string query = url.substr(begin, end - begin);
  std::string masked;
  size_t start = 0;
  for (;;) {
    const size_t ampersand = query.find('&', start);
    std::string parameter = query.substr(start, ampersand == std::string::npos ? std::string::npos : ampersand - start);
    if (parameter.size() > 3 && parameter[3] == '=' && strncasecmp(parameter.c_str(), "key", 3) == 0) {
      parameter = parameter.substr(0, 4) + "***";
    }
    masked += parameter;
    if (ampersand == std::string::npos) break;
    masked += '&';
    start = ampersand + 1;
  }
  url.replace(begin, end - begin, masked);
}

}  // namespace

std::string MaskUrl(const std::string& url) {
  std::string masked = url;
  DropUserInfo(masked);
  MaskKeys(masked);
  return masked;
}

}  // namespace Url
}  // namespace Kx
