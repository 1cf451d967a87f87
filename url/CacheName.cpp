#include "url/CacheName.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "url/ParsedUrl.h"
#include "url/SecretParameters.h"

namespace Kx {
namespace Url {

namespace {

bool Printable(const std::string& text) {
  return std::none_of(text.begin(), text.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c < 0x20 || c == 0x7f;
  });
}

bool IsCredential(const std::string& parameter) {
  const std::string name = SecretParameters::NameOf(parameter);
  for (const char* const* credential = CacheName::kCredentials; *credential; ++credential) {
    if (name == *credential) return true;
  }
  return false;
}

}  // namespace

const char* const CacheName::kCredentials[] = {
    "key",   "apikey",      "appkey",   "accesskey", "subscriptionkey",
    "token", "accesstoken", "apitoken", "authtoken", nullptr,
};

CacheName::CacheName(std::string key) : m_key(std::move(key)) {}

std::string CacheName::Hashed(const std::string& text) const {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha256(), m_key.data(), static_cast<int>(m_key.size()), reinterpret_cast<const unsigned char*>(text.data()),
       text.size(), digest, &length);
  static const char kHex[] = "0123456789abcdef";
  std::string hashed = "~";
  for (unsigned int i = 0; i < std::min(length, 8u); ++i) {
    hashed += kHex[digest[i] >> 4];
    hashed += kHex[digest[i] & 15];
  }
  return hashed;
}

std::string CacheName::Query(const std::string& query, bool& changed) const {
  std::vector<std::pair<std::string, char>> kept;
  // Every value, whatever its name: a host may give a password under any
  // name, and which names a process was told are its secrets must not
  // decide a name that other processes look for.
  constexpr bool kEveryValue = true;
  SecretParameters::Each(
      query,
      [&](const std::string& parameter, bool secret, char separator) {
        if (IsCredential(parameter)) {
          changed = true;
          return;
        }
        std::string named = parameter;
        if (secret) {
          // The whole parameter is hashed: a value under two names hashes
          // apart.
          const size_t equals = parameter.find('=');
          named =
              equals == std::string::npos ? Hashed(parameter) : parameter.substr(0, equals + 1) + Hashed(parameter);
          changed = true;
        }
        kept.emplace_back(std::move(named), separator);
      },
      kEveryValue);
  std::string joined;
  for (size_t i = 0; i < kept.size(); ++i) {
    joined += kept[i].first;
    if (i + 1 < kept.size()) joined += kept[i].second;
  }
  return joined;
}

std::string CacheName::Of(const std::string& url) const {
  if (url.empty()) return url;
  // The parser would see only what comes before a NUL byte.
  if (url.find('\0') != std::string::npos) return Hashed(url);
  ParsedUrl parsed(url, CURLU_NON_SUPPORT_SCHEME);
  if (!parsed) return url.find_first_of("@?#") == std::string::npos && Printable(url) ? url : Hashed(url);
  bool changed = false;
  std::string userInfo;
  for (const CURLUPart part : {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_OPTIONS}) {
    const std::optional<std::string> value = parsed.Part(part);
    // Each part marked, so that "u:p" and "u;p" differ.
    userInfo += std::to_string(part) + (value ? "=" + *value : "") + "\n";
    if (!value) continue;
    parsed.Set(part, nullptr);
    changed = true;
  }
  if (changed && !parsed.Set(CURLUPART_USER, Hashed(userInfo).c_str())) return Hashed(url);
  if (parsed.Part(CURLUPART_FRAGMENT)) {
    parsed.Set(CURLUPART_FRAGMENT, nullptr);
    changed = true;
  }
  if (const std::optional<std::string> query = parsed.Part(CURLUPART_QUERY)) {
    bool queryChanged = false;
    const std::string named = Query(*query, queryChanged);
    if (queryChanged && !parsed.Set(CURLUPART_QUERY, named.empty() ? nullptr : named.c_str())) return Hashed(url);
    changed = changed || queryChanged;
  }
  if (!changed) return url;
  const std::optional<std::string> written = parsed.Part(CURLUPART_URL);
  // The parser may write a host's escapes decoded ("%7F" as DEL).
  return written && Printable(*written) ? *written : Hashed(url);
}

}  // namespace Url
}  // namespace Kx
