#pragma once
// Which proxy, if any, libcurl sends a transfer through. libcurl does not
// say (it has no CURLINFO_USED_PROXY), so its rules are followed here: the
// handle's own proxy, else the environment's for the URL's scheme
// (http_proxy, only in lower case; https_proxy or HTTPS_PROXY), else
// all_proxy or ALL_PROXY; an empty variable counts as unset. no_proxy or
// NO_PROXY lets the hosts it names go direct, past the handle's own proxy
// too, and an empty proxy of the handle's own means direct whatever the
// environment says. A failure can then be named for the proxy.
#include <functional>
#include <optional>
#include <string>

namespace Kx {
namespace Url {

class ProxyRoute {
 public:
  // The value of a variable of the environment, or null when it is unset.
  using Environment = std::function<const char*(const char* name)>;

  // A handle without a proxy of its own: the environment decides.
  ProxyRoute() = default;
  // A handle whose proxy (CURLOPT_PROXY) is `proxy`, "" for none, at `port`
  // (CURLOPT_PROXYPORT) when `proxy` names no port and `port` is not 0.
  ProxyRoute(std::string proxy, long port) : m_proxy(std::move(proxy)), m_port(port) {}

  // The proxy a transfer to `url` goes through, as "scheme://host:port",
  // never with its user or password; empty when the transfer goes direct.
  std::string ProxyFor(const std::string& url) const;
  std::string ProxyFor(const std::string& url, const Environment& environment) const;

 private:
  std::string Address(const std::string& proxy) const;

  std::optional<std::string> m_proxy;
  long m_port = 0;
};

}  // namespace Url
}  // namespace Kx
