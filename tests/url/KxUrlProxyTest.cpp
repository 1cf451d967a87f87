#include <gtest/gtest.h>
#include <stdlib.h>

#include <map>
#include <optional>
#include <string>

#include "support/ClosedPort.h"
#include "support/FreshProcess.h"
#include "support/RawServer.h"
#include "support/TileServerFixture.h"
#include "support/UrlFetch.h"
#include "url/KxUrl.h"
#include "url/KxUrlStatistics.h"

using Kx::Test::Fetch;
using Kx::Tools::ScriptedResponse;

namespace {

// A host name that cannot resolve: only a proxy can answer for it.
const std::string kRemote = "http://tiles.example.invalid/tile";

class KxUrlProxyTest : public Kx::Test::TileServerTest {
 protected:
  void SetUp() override {
    TileServerTest::SetUp();
    Server().SetRoute("/tile", ScriptedResponse::Ok("tile"));
  }
};

TEST_F(KxUrlProxyTest, EveryLaterTransferGoesThroughTheProxy) {
  KxUrl handle;
  ASSERT_EQ(handle.SetProxyConfiguration(Server().Host(), Server().Port(), "", ""), KxUrl::OK);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(Fetch(handle, kRemote).body, "tile") << i;
  const auto requests = Server().Requests("/tile");
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& request : requests) {
    EXPECT_TRUE(request.proxied);
    EXPECT_EQ(request.target, kRemote);
    EXPECT_FALSE(request.HasHeader("Proxy-Authorization"));
  }
}

TEST_F(KxUrlProxyTest, CredentialsGoAsBasicProxyAuthorization) {
  KxUrl handle;
  ASSERT_EQ(handle.SetProxyConfiguration(Server().Host(), Server().Port(), "navi", "s3cret"), KxUrl::OK);
  Fetch(handle, kRemote);
  Fetch(handle, kRemote);
  const auto requests = Server().Requests("/tile");
  ASSERT_EQ(requests.size(), 2u);
  // base64("navi:s3cret")
  for (const auto& request : requests) EXPECT_EQ(request.Header("Proxy-Authorization"), "Basic bmF2aTpzM2NyZXQ=");
}

// A proxy that will not open the tunnel to an https server: the server gave
// no status, and the failure is named for the proxy with its own.
TEST_F(KxUrlProxyTest, AProxyThatRefusesTheTunnelIsNamedWithItsStatus) {
  Kx::Tools::RawResponseServer& proxy = Kx::Test::RawServer();
  ASSERT_NE(proxy.Port(), 0);
  for (const int status : {403, 407}) {
    SCOPED_TRACE(status);
    proxy.SetResponse(Kx::Test::TunnelRefusal(status));
    KxUrl handle;
    ASSERT_EQ(handle.SetProxyConfiguration("127.0.0.1", proxy.Port(), "", ""), KxUrl::OK);
    const Kx::Test::Fetched fetched = Fetch(handle, "https://tiles.example.invalid/tile");
    EXPECT_EQ(fetched.code, KxUrl::HttpError);
    EXPECT_EQ(fetched.status, 0);
    const KxUrl::Failure failure = handle.LastFailure();
    const std::string reason = "proxy refused the tunnel: HTTP " + std::to_string(status);
    EXPECT_EQ(failure.reason, reason);
    EXPECT_EQ(failure.proxyStatus, status);
    EXPECT_FALSE(failure.detail.empty());
    EXPECT_EQ(KxUrlStatistics::GetInstance()->RequestBuffer().back().reason, reason);
  }
}

// The proxy variables libcurl reads, set as given and the others unset,
// until the object ends; then as they were.
class ProxyEnvironment {
 public:
  explicit ProxyEnvironment(const std::map<std::string, std::string>& values) {
    for (const char* name : kNames) {
      const char* old = getenv(name);
      m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
      const auto value = values.find(name);
      value == values.end() ? unsetenv(name) : setenv(name, value->second.c_str(), 1);
    }
  }
  ~ProxyEnvironment() {
    for (const auto& [name, value] : m_saved) value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
  }
  ProxyEnvironment(const ProxyEnvironment&) = delete;
  ProxyEnvironment& operator=(const ProxyEnvironment&) = delete;

 private:
  static constexpr const char* kNames[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                           "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};
  std::map<std::string, std::optional<std::string>> m_saved;
};

// A proxy that is down, set on the handle or in the environment, for http
// and https: the failure names the proxy, and the log line's account names
// its address without its user and password; the tile server, up, hears
// nothing. With the proxy bypassed for the server, a server that is down
// is named as itself.
TEST_F(KxUrlProxyTest, AProxyThatIsDownIsNamedAsTheProxy) {
  const int proxyPort = Kx::Test::ClosedPort();
  ASSERT_NE(proxyPort, 0);
  const std::string proxy = "127.0.0.1:" + std::to_string(proxyPort);
  const std::string withUser = "http://navi:s3cret@" + proxy;
  Kx::Tools::TileServer down;
  ASSERT_TRUE(down.Start());
  const std::string downUrl = down.Url("/tile");
  down.Stop();
  // The tile server, reached over https only through a tunnel, never directly.
  const std::string httpsTile = "https://" + Server().Host() + ":" + std::to_string(Server().Port()) + "/tile";
  struct Case {
    const char* what;
    bool onHandle;
    std::map<std::string, std::string> environment;
    std::string url;
    std::string reason;
    bool proxyNamed;
  };
  const Case cases[] = {
      {"on the handle, http", true, {}, Url("/tile"), "proxy connection refused", true},
      {"on the handle, https", true, {}, httpsTile, "proxy connection refused", true},
      {"http_proxy, http", false, {{"http_proxy", withUser}}, Url("/tile"), "proxy connection refused", true},
      {"https_proxy, https", false, {{"https_proxy", withUser}}, httpsTile, "proxy connection refused", true},
      {"on the handle, the server in no_proxy", true, {{"no_proxy", "127.0.0.1"}}, downUrl, "connection refused",
       false},
      {"https_proxy, an http server", false, {{"https_proxy", withUser}}, downUrl, "connection refused", false},
  };
  const auto statistics = KxUrlStatistics::GetInstance();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProxyEnvironment environment(c.environment);
    KxUrl handle;
    if (c.onHandle) ASSERT_EQ(handle.SetProxyConfiguration("127.0.0.1", proxyPort, "navi", "s3cret"), KxUrl::OK);
    EXPECT_EQ(Fetch(handle, c.url).code, KxUrl::CouldntConnect);
    const KxUrl::Failure failure = handle.LastFailure();
    EXPECT_EQ(failure.reason, c.reason);
    EXPECT_EQ(statistics->RequestBuffer().back().reason, c.reason);
    EXPECT_EQ(failure.detail.rfind("proxy http://" + proxy + ": ", 0) == 0, c.proxyNamed) << failure.detail;
    EXPECT_EQ(failure.detail.find("s3cret"), std::string::npos) << failure.detail;
    EXPECT_EQ(failure.detail.find("navi"), std::string::npos) << failure.detail;
  }
  EXPECT_TRUE(Server().Requests().empty());
}

// A proxy setting with a slip that libcurl cannot take, on the handle or in
// the environment: the failure is the proxy's, and the account, where
// libcurl quotes the setting, shows nothing of its user and password,
// whatever the password holds.
TEST_F(KxUrlProxyTest, AProxyWithASlipIsNamedWithoutItsPassword) {
  struct Case {
    std::string proxy;
    bool onHandle;
    std::string reason;
  };
  const Case cases[] = {
      {"navi:s3cret@proxy example", true, "proxy not found"},
      {"foo://navi:s3cret@127.0.0.1", true, "proxy could not connect"},
      {"http://navi:s3c/ret@127.0.0.1:1", false, "proxy not found"},
      {"http://navi:s3c?ret@127.0.0.1:1", false, "proxy not found"},
      {"http://navi:s3c ret@127.0.0.1:1", false, "proxy not found"},
      {"http://navi:s3c#ret@127.0.0.1:1", false, "proxy not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.proxy);
    const ProxyEnvironment environment(c.onHandle ? std::map<std::string, std::string>{}
                                                  : std::map<std::string, std::string>{{"http_proxy", c.proxy}});
    KxUrl handle;
    if (c.onHandle) ASSERT_EQ(handle.SetProxyConfiguration(c.proxy, 1, "", ""), KxUrl::OK);
    Fetch(handle, Url("/tile"));
    const KxUrl::Failure failure = handle.LastFailure();
    EXPECT_EQ(failure.reason, c.reason);
    EXPECT_EQ(failure.detail.rfind("proxy ", 0), 0u) << failure.detail;
    EXPECT_EQ(failure.detail.find("navi"), std::string::npos) << failure.detail;
    EXPECT_EQ(failure.detail.find("s3c"), std::string::npos) << failure.detail;
  }
  EXPECT_TRUE(Server().Requests().empty());
}

// A proxy whose host cannot be found, whatever its scheme: the failure is
// the proxy's, and the tile server, up, hears nothing. Without a proxy, a
// server's host that cannot be found is the host's.
TEST_F(KxUrlProxyTest, AProxyThatCannotBeFoundIsNamedWhateverItsScheme) {
  for (const char* scheme : {"socks5h", "socks5", "socks4", "socks4a", "http"}) {
    SCOPED_TRACE(scheme);
    const ProxyEnvironment environment({{"http_proxy", std::string(scheme) + "://proxy.example.invalid:1080"}});
    KxUrl handle;
    EXPECT_NE(Fetch(handle, Url("/tile")).code, KxUrl::OK);
    EXPECT_EQ(handle.LastFailure().reason, "proxy not found");
    EXPECT_EQ(KxUrlStatistics::GetInstance()->RequestBuffer().back().reason, "proxy not found");
  }
  EXPECT_TRUE(Server().Requests().empty());
  const ProxyEnvironment direct({});
  KxUrl handle;
  Fetch(handle, kRemote);
  EXPECT_EQ(handle.LastFailure().reason, "host not found");
}

TEST_F(KxUrlProxyTest, AnEmptyHostIsRefusedAndChangesNothing) {
  KxUrl direct;
  EXPECT_EQ(direct.SetProxyConfiguration("", Server().Port(), "", ""), KxUrl::Failed);
  EXPECT_EQ(Fetch(direct, Url("/tile")).body, "tile");

  KxUrl proxied;
  ASSERT_EQ(proxied.SetProxyConfiguration(Server().Host(), Server().Port(), "", ""), KxUrl::OK);
  EXPECT_EQ(proxied.SetProxyConfiguration("", 1, "", ""), KxUrl::Failed);
  EXPECT_EQ(Fetch(proxied, kRemote).body, "tile");

  const auto requests = Server().Requests("/tile");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_FALSE(requests[0].proxied);
  EXPECT_TRUE(requests[1].proxied);
}

TEST_F(KxUrlProxyTest, ClearedMeansDirectWhateverTheEnvironmentSays) {
  EXPECT_IN_FRESH_PROCESS({
    setenv("http_proxy", Server().BaseUrl().c_str(), 1);
    // Without a setting of its own, a handle follows the environment.
    EXPECT_EQ(Fetch(kRemote).body, "tile");

    KxUrl cleared;
    ASSERT_EQ(cleared.ClearProxyConfiguration(), KxUrl::OK);
    EXPECT_EQ(Fetch(cleared, Url("/tile")).code, KxUrl::OK);
    EXPECT_EQ(Fetch(cleared, Url("/tile")).code, KxUrl::OK);

    KxUrl replaced;
    ASSERT_EQ(replaced.SetProxyConfiguration(Server().Host(), Server().Port(), "", ""), KxUrl::OK);
    ASSERT_EQ(replaced.ClearProxyConfiguration(), KxUrl::OK);
    EXPECT_EQ(Fetch(replaced, Url("/tile")).code, KxUrl::OK);

    const auto requests = Server().Requests("/tile");
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_TRUE(requests[0].proxied);
    for (size_t i = 1; i < requests.size(); ++i) EXPECT_FALSE(requests[i].proxied) << i;
  });
}

}  // namespace
