#include "url/SecretParameters.h"

#include <cctype>
#include <functional>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace Kx {
namespace Url {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// `written` with its "%" escapes decoded.
std::string Decoded(const std::string& written) {
  std::string text;
  for (size_t i = 0; i < written.size(); ++i) {
    char c = written[i];
    if (c == '%' && i + 2 < written.size() && HexValue(written[i + 1]) >= 0 && HexValue(written[i + 2]) >= 0) {
      c = static_cast<char>(HexValue(written[i + 1]) * 16 + HexValue(written[i + 2]));
      i += 2;
    }
    text += c;
  }
  return text;
}

// Whether a value, percent-decoded, holds an address or a query of its own
// ("redirect=http://u:pw@h/", "next=%2Fv%3Fkey%3DK"), in which a password
// or a key may stand anywhere.
bool NestsAnAddress(const std::string& value) {
  const std::string text = Decoded(value);
  return text.find("://") != std::string::npos || text.find_first_of("@?#=&;") != std::string::npos;
}

// Whether a name, as NameOf gives it, is one that map, imagery and
// geocoding services give their keys, tokens, passwords and request
// signatures in URLs. Broad on purpose: a name masked needlessly costs a
// log reader a value, a name missed leaks a credential.
bool NamesACredential(const std::string& name) {
  static const char* const kParts[] = {"token", "key", "secret", "passw", "signature", "auth", "credential"};
  for (const char* part : kParts)
    if (name.find(part) != std::string::npos) return true;
  return name == "sig" || name == "code";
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

// Calls `visit` with each parameter of `query` in turn ("a=1", "b") and the
// separator after it ('&' or ';', which servers also part parameters with;
// '\0' after the last).
void EachParameter(const std::string& query, const std::function<void(const std::string&, char)>& visit) {
  size_t start = 0;
  for (;;) {
    const size_t end = query.find_first_of("&;", start);
    if (end == std::string::npos) {
      visit(query.substr(start), '\0');
      return;
    }
    visit(query.substr(start, end - start), query[end]);
    start = end + 1;
  }
}

}  // namespace

std::string SecretParameters::NameOf(const std::string& parameter) {
  std::string name;
  for (const char c : Decoded(parameter.substr(0, parameter.find('=')))) {
    if (c == '-' || c == '_') continue;
    name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return name;
}

void SecretParameters::Add(const std::string& query) {
  if (query.empty()) return;
  Given& given = TheGiven();
  std::lock_guard<std::mutex> lock(given.mutex);
  EachParameter(query, [&given](const std::string& parameter, char) {
    if (!parameter.empty()) given.names.insert(NameOf(parameter));
  });
}

void SecretParameters::Each(const std::string& query, const Visit& visit, bool everyValue) {
  struct Parameter {
    std::string text;
    bool secret;
    char separator;
  };
  std::vector<Parameter> parameters;
  {
    Given& given = TheGiven();
    std::lock_guard<std::mutex> lock(given.mutex);
    EachParameter(query, [&](const std::string& parameter, char separator) {
      const size_t equals = parameter.find('=');
      const std::string value = equals == std::string::npos ? parameter : parameter.substr(equals + 1);
      const std::string name = NameOf(parameter);
      const bool secret = !parameter.empty() && (everyValue || given.names.count(name) != 0 ||
                                                 NamesACredential(name) || NestsAnAddress(value));
      parameters.push_back({parameter, secret, separator});
    });
  }
  // Outside the lock: the visitor may ask again.
  for (const Parameter& parameter : parameters) visit(parameter.text, parameter.secret, parameter.separator);
}

std::string SecretParameters::Mask(const std::string& query, bool everyValue) {
  std::string masked;
  Each(
      query,
      [&masked](const std::string& parameter, bool secret, char separator) {
        const size_t equals = parameter.find('=');
        if (!secret)
          masked += parameter;
        else if (equals == std::string::npos)
          masked += "***";
        else
          masked += parameter.substr(0, equals + 1) + "***";
        if (separator) masked += separator;
      },
      everyValue);
  return masked;
}

}  // namespace Url
}  // namespace Kx
