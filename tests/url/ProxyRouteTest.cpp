// The proxy a transfer goes through, by libcurl's rules: the handle's own,
// else the environment's for the scheme, and no_proxy over both.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "url/ProxyRoute.h"

using Kx::Url::ProxyRoute;

namespace {

using Variables = std::map<std::string, std::string>;

std::string ProxyFor(const ProxyRoute& route, const std::string& url, const Variables& variables) {
  const ProxyRoute::Environment environment = [&variables](const char* name) -> const char* {
    const auto found = variables.find(name);
    return found == variables.end() ? nullptr : found->second.c_str();
  };
  return route.ProxyFor(url, environment).address;
}

TEST(ProxyRoute, FollowsTheHandleThenTheEnvironmentAndNoProxyOverBoth) {
  struct Case {
    const char* what;
    std::optional<std::string> handle;  // CURLOPT_PROXY; none: not set
    long port;
    std::string url;
    Variables environment;
    std::string proxy;
  };
  const Case cases[] = {
      {"no proxy anywhere", std::nullopt, 0, "http://tiles.example/t", {}, ""},
      {"the handle's own, at its port", "127.0.0.1", 3128, "http://tiles.example/t", {}, "http://127.0.0.1:3128"},
      {"a port in the proxy wins over the handle's port",
       "proxy.example:8080", 3128, "https://tiles.example/t", {}, "http://proxy.example:8080"},
      {"libcurl's default ports", "proxy.example", 0, "http://tiles.example/t", {}, "http://proxy.example:1080"},
      {"an https proxy's default port", "https://proxy.example", 0, "http://t.example/", {}, "https://proxy.example:443"},
      {"never the user and password",
       "http://navi:s3cret@proxy.example:81", 0, "http://t.example/", {}, "http://proxy.example:81"},
      {"the handle's own over the environment's",
       "proxy.example:1", 0, "http://t.example/", {{"http_proxy", "other.example:2"}}, "http://proxy.example:1"},
      {"an empty one of the handle's turns the environment's off",
       "", 0, "http://t.example/", {{"http_proxy", "other.example:2"}, {"all_proxy", "o:3"}}, ""},
      {"http_proxy for http", std::nullopt, 0, "http://t.example/", {{"http_proxy", "p.example:2"}}, "http://p.example:2"},
      {"not HTTP_PROXY", std::nullopt, 0, "http://t.example/", {{"HTTP_PROXY", "p.example:2"}}, ""},
      {"not https_proxy for http", std::nullopt, 0, "http://t.example/", {{"https_proxy", "p.example:2"}}, ""},
      {"https_proxy for https",
       std::nullopt, 0, "https://t.example/", {{"https_proxy", "p:2"}, {"HTTPS_PROXY", "q:3"}}, "http://p:2"},
      {"HTTPS_PROXY when https_proxy is empty",
       std::nullopt, 0, "https://t.example/", {{"https_proxy", ""}, {"HTTPS_PROXY", "q:3"}}, "http://q:3"},
      {"all_proxy when the scheme has none",
       std::nullopt, 0, "https://t.example/", {{"http_proxy", "p:2"}, {"all_proxy", "a:4"}}, "http://a:4"},
      {"ALL_PROXY last", std::nullopt, 0, "http://t.example/", {{"ALL_PROXY", "socks5h://a:4"}}, "socks5h://a:4"},
      {"no_proxy over the handle's own",
       "p.example:1", 0, "http://127.0.0.1:9/t", {{"no_proxy", "localhost,127.0.0.1"}}, ""},
      {"NO_PROXY when no_proxy is empty",
       "p.example:1", 0, "http://127.0.0.1:9/t", {{"no_proxy", ""}, {"NO_PROXY", "127.0.0.1"}}, ""},
      {"no_proxy * for every host", "p.example:1", 0, "http://t.example/", {{"no_proxy", "*"}}, ""},
      {"no_proxy takes a domain's hosts",
       std::nullopt, 0, "http://a.Tiles.example./t", {{"http_proxy", "p:2"}, {"no_proxy", " x , .tiles.EXAMPLE"}}, ""},
      {"but not a host that only ends like it",
       std::nullopt, 0, "http://notiles.example/t", {{"http_proxy", "p:2"}, {"no_proxy", "tiles.example"}}, "http://p:2"},
      {"no_proxy patterns parted by blanks",
       std::nullopt, 0, "http://t.example/", {{"http_proxy", "p:2"}, {"no_proxy", "x.example t.example"}}, ""},
      {"no_proxy takes an IPv4 network",
       std::nullopt, 0, "http://10.1.2.3/t", {{"http_proxy", "p:2"}, {"no_proxy", "10.0.0.0/8"}}, ""},
      {"but not an address outside it",
       std::nullopt, 0, "http://11.1.2.3/t", {{"http_proxy", "p:2"}, {"no_proxy", "10.0.0.0/8"}}, "http://p:2"},
      {"an IPv6 address named without brackets",
       std::nullopt, 0, "http://[::1]:8/t", {{"http_proxy", "p:2"}, {"no_proxy", "::1"}}, ""},
      {"and not with them",
       std::nullopt, 0, "http://[::1]:8/t", {{"http_proxy", "p:2"}, {"no_proxy", "[::1]"}}, "http://p:2"},
      {"a scheme this client does not speak", "p.example:1", 0, "ftp://t.example/", {}, ""},
      {"a URL libcurl cannot read", "p.example:1", 0, "http://", {}, ""},
  };
  for (const Case& c : cases) {
    const ProxyRoute route = c.handle ? ProxyRoute(*c.handle, c.port) : ProxyRoute();
    EXPECT_EQ(ProxyFor(route, c.url, c.environment), c.proxy) << c.what;
  }
}

// A proxy that libcurl cannot read fails the transfer, and libcurl's text
// of it quotes the proxy as given: named by its address there too, it keeps
// its user and password out of the log.
TEST(ProxyRoute, NamesAProxyItCannotReadWithoutItsPassword) {
  const ProxyRoute::Environment none = [](const char*) -> const char* { return nullptr; };
  for (const std::string given : {"navi:s3cret@proxy example:1", "http://navi:s3cret@proxy example:1"}) {
    const ProxyRoute::Proxy proxy = ProxyRoute(given, 0).ProxyFor("http://t.example/", none);
    EXPECT_EQ(proxy.given, given);
    EXPECT_EQ(proxy.address.rfind("http://", 0), 0u) << proxy.address;
    EXPECT_NE(proxy.address.find("proxy example"), std::string::npos) << proxy.address;
    const std::string account = proxy.Account("Unsupported proxy syntax in '" + given + "': Bad hostname");
    EXPECT_EQ(account.rfind("proxy " + proxy.address + ": Unsupported proxy syntax in 'http://", 0), 0u) << account;
    EXPECT_EQ(account.find("s3cret"), std::string::npos) << account;
  }
}

}  // namespace
