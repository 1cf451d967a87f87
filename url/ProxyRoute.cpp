#include "url/ProxyRoute.h"

#include <arpa/inet.h>
#include <strings.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "url/MaskUrl.h"
#include "url/ParsedUrl.h"

namespace Kx {
namespace Url {

namespace {

// libcurl's defaults for a proxy that names no port.
constexpr long kProxyPort = 1080;
constexpr long kHttpsProxyPort = 443;

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// libcurl reads a variable set to "" as unset.
const char* Variable(const ProxyRoute::Environment& environment, const std::string& name) {
  const char* value = environment(name.c_str());
  return value && *value ? value : nullptr;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A name pattern: the host itself or a domain it is in, without leading or
// trailing dots ("example.com" takes www.example.com, not nonexample.com).
bool HostMatches(const std::string& host, std::string pattern) {
  if (!pattern.empty() && pattern.back() == '.') pattern.pop_back();
  if (!pattern.empty() && pattern.front() == '.') pattern.erase(0, 1);
  if (pattern.size() == host.size()) return strcasecmp(pattern.c_str(), host.c_str()) == 0;
  if (pattern.size() > host.size()) return false;
  const size_t start = host.size() - pattern.size();
  return host[start - 1] == '.' && strcasecmp(pattern.c_str(), host.c_str() + start) == 0;
}

// An IPv4 pattern: an address, or a network with its bit count after a slash.
bool Ipv4Matches(const std::string& host, std::string pattern) {
  unsigned long bits = 0;
  const size_t slash = pattern.find('/');
  if (slash != std::string::npos) {
    bits = std::strtoul(pattern.c_str() + slash + 1, nullptr, 10);
    pattern.erase(slash);
  }
  in_addr address{};
  in_addr network{};
  if (bits > 32 || inet_pton(AF_INET, host.c_str(), &address) != 1 ||
      inet_pton(AF_INET, pattern.c_str(), &network) != 1)
    return false;
  if (bits == 0 || bits == 32) return address.s_addr == network.s_addr;
  const uint32_t mask = 0xffffffffu << (32 - bits);
  return ((ntohl(address.s_addr) ^ ntohl(network.s_addr)) & mask) == 0;
}

// Whether `host` is one that `list` (no_proxy) lets go direct: "*" for
// every host, else patterns parted by commas or blanks. An IPv6 address is
// compared as a name, as libcurl does, without its brackets.
bool GoesDirect(std::string host, const char* list) {
  if (!list || host.empty()) return false;
  if (std::strcmp(list, "*") == 0) return true;
  in_addr ignored{};
  const bool ipv4 = inet_pton(AF_INET, host.c_str(), &ignored) == 1;
  if (!ipv4 && host.back() == '.') host.pop_back();
  for (const char* p = list; *p;) {
    while (IsBlank(*p)) ++p;
    const char* token = p;
    while (*p && !IsBlank(*p) && *p != ',') ++p;
    const std::string pattern(token, p);
    if (!pattern.empty() && (ipv4 ? Ipv4Matches(host, pattern) : HostMatches(host, pattern))) return true;
    while (IsBlank(*p) || *p == ',') ++p;
  }
  return false;
}

// The environment's proxy for `scheme`; null when it names none.
const char* EnvironmentProxy(const std::string& scheme, const ProxyRoute::Environment& environment) {
  const std::string name = scheme + "_proxy";
  const char* proxy = Variable(environment, name);
  // HTTP_PROXY is left alone: a CGI host sets it from a request's "Proxy:" header.
  if (!proxy && scheme != "http") proxy = Variable(environment, Upper(name));
  if (!proxy) proxy = Variable(environment, "all_proxy");
  if (!proxy) proxy = Variable(environment, "ALL_PROXY");
  return proxy;
}

}  // namespace

std::string ProxyRoute::Proxy::Account(const std::string& text) const {
  std::string account = text;
  for (size_t at = given.empty() ? std::string::npos : account.find(given); at != std::string::npos;
       at = account.find(given, at + address.size()))
    account.replace(at, given.size(), address);
  return "proxy " + address + ": " + account;
}

ProxyRoute::Proxy ProxyRoute::ProxyFor(const std::string& url) const {
  return ProxyFor(url, [](const char* name) -> const char* { return std::getenv(name); });
}

ProxyRoute::Proxy ProxyRoute::ProxyFor(const std::string& url, const Environment& environment) const {
  const ParsedUrl target(url, CURLU_NON_SUPPORT_SCHEME);
  if (!target) return Proxy();
  // The schemes this client speaks; libcurl refuses any other before it
  // looks for a proxy. The parser gives the scheme in lower case.
  const std::string scheme = target.Part(CURLUPART_SCHEME).value_or("");
  if (scheme != "http" && scheme != "https") return Proxy();
  std::string host = target.Part(CURLUPART_HOST).value_or("");
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  const char* noProxy = Variable(environment, "no_proxy");
  if (!noProxy) noProxy = Variable(environment, "NO_PROXY");
  if (GoesDirect(host, noProxy)) return Proxy();
  if (m_proxy) return m_proxy->empty() ? Proxy() : Named(*m_proxy);
  const char* proxy = EnvironmentProxy(scheme, environment);
  return proxy ? Named(proxy) : Proxy();
}

ProxyRoute::Proxy ProxyRoute::Named(const std::string& given) const {
  const ParsedUrl parsed(given, CURLU_NON_SUPPORT_SCHEME | CURLU_GUESS_SCHEME);
  // libcurl cannot read it either, and fails the transfer: it is named as
  // given, read as libcurl does, as an http proxy when it names no scheme,
  // so that any user and password in it go.
  if (!parsed) return Proxy{given, MaskUrl(given.find("://") == std::string::npos ? "http://" + given : given)};
  const std::string scheme = parsed.Part(CURLUPART_SCHEME).value_or("");
  std::string port = parsed.Part(CURLUPART_PORT).value_or("");
  if (port.empty()) port = std::to_string(m_port != 0 ? m_port : scheme == "https" ? kHttpsProxyPort : kProxyPort);
  return Proxy{given, scheme + "://" + parsed.Part(CURLUPART_HOST).value_or("") + ":" + port};
}

}  // namespace Url
}  // namespace Kx
