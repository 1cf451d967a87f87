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

  // A proxy as the handle or the environment gave it, and its address,
  // "scheme://host:port", never with its user or password. Both empty for
  // none.
  struct Proxy {
    std::string given;
    std::string address;

    // `text` of libcurl's on a transfer through the proxy, after the
    // proxy's address, which also stands for the proxy where libcurl quotes
    // it as given: the given text may hold a password.
    std::string Account(const std::string& text) const;
  };

  // The proxy a transfer to `url` goes through; none when it goes direct.
  Proxy ProxyFor(const std::string& url) const;
  Proxy ProxyFor(const std::string& url, const Environment& environment) const;

 private:
  Proxy Named(const std::string& given) const;

  std::optional<std::string> m_proxy;
  long m_port = 0;
};

}  // namespace Url
}  // namespace Kx
