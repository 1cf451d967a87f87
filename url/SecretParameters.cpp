#include "url/SecretParameters.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <mutex>
#include <set>

namespace Kx {
namespace Url {

namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

// The names that map, imagery and geocoding services give their keys,
// tokens and request signatures in URLs.
const std::set<std::string>& CredentialNames() {
  static const auto* const names = new std::set<std::string>{
      "key",       "apikey", "api_key", "api-key",  "access_token", "token",  "auth",
      "signature", "sig",    "secret",  "app_code", "client_secret", "password", "subscription-key"};
  return *names;
}

// Never destroyed: worker threads mask URLs up to the process's end.
struct Given {
  std::mutex mutex;
  std::set<std::string> names;
};

Given& TheGiven() {
  static Given* const given = new Given;
  return *given;
}

// Calls `visit` with each parameter of `query` in turn ("a=1", "b").
void EachParameter(const std::string& query, const std::function<void(const std::string&)>& visit) {
  size_t start = 0;
  for (;;) {
    const size_t ampersand = query.find('&', start);
    visit(query.substr(start, ampersand == std::string::npos ? std::string::npos : ampersand - start));
    if (ampersand == std::string::npos) return;
    start = ampersand + 1;
  }
}

std::string NameOf(const std::string& parameter) { return Lower(parameter.substr(0, parameter.find('='))); }

}  // namespace

void SecretParameters::Add(const std::string& query) {
  if (query.empty()) return;
  Given& given = TheGiven();
  std::lock_guard<std::mutex> lock(given.mutex);
  EachParameter(query, [&given](const std::string& parameter) {
    if (!parameter.empty()) given.names.insert(NameOf(parameter));
  });
}

std::string SecretParameters::Mask(const std::string& query) {
  Given& given = TheGiven();
  std::string masked;
  std::lock_guard<std::mutex> lock(given.mutex);
  EachParameter(query, [&](const std::string& parameter) {
    const std::string name = NameOf(parameter);
    const bool secret = !parameter.empty() && (CredentialNames().count(name) || given.names.count(name));
    const size_t equals = parameter.find('=');
    if (!secret)
      masked += parameter;
    else if (equals == std::string::npos)
      masked += "***";
    else
      masked += parameter.substr(0, equals + 1) + "***";
    masked += '&';
  });
  masked.pop_back();
  return masked;
}

}  // namespace Url
}  // namespace Kx
