#include "url/FailureReason.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/ScriptedPeer.h"

namespace {

using Kx::Test::ScriptedPeer;

// With a proxy in the way, a connection that could not be made is named for
// the proxy, whatever its scheme; without one, for the server.
TEST(FailureReason, NamesTheProxyForAConnectionThroughItThatCouldNotBeMade) {
  struct Case {
    CURLcode result;
    std::string proxy;
    std::string reason;
  };
  const Case cases[] = {
      {CURLE_COULDNT_CONNECT, "http://127.0.0.1:1", "proxy could not connect"},
      {CURLE_COULDNT_CONNECT, "", "could not connect"},
      {CURLE_OPERATION_TIMEDOUT, "http://127.0.0.1:1", "proxy timed out"},
      {CURLE_OPERATION_TIMEDOUT, "", "timed out"},
      {CURLE_COULDNT_RESOLVE_PROXY, "http://proxy.invalid:1080", "proxy not found"},
      // libcurl's result for a SOCKS proxy it cannot find.
      {CURLE_COULDNT_RESOLVE_HOST, "socks5h://proxy.invalid:1080", "proxy not found"},
      {CURLE_COULDNT_RESOLVE_HOST, "socks4://proxy.invalid:1080", "proxy not found"},
      {CURLE_COULDNT_RESOLVE_HOST, "", "host not found"},
      {CURLE_PROXY, "socks5://127.0.0.1:1080", "proxy handshake failed"},
  };
  // No transfer ran: nothing connected.
  for (const Case& c : cases) EXPECT_EQ(Kx::Url::FailureReason(c.result, nullptr, c.proxy), c.reason) << c.result;
}

// Bytes of a SOCKS5 exchange: the proxy takes no authentication, then
// answers the request for a connection with `status` (0 granted, 5 refused).
const std::string kSocksNoAuth("\x05\x00", 2);
std::string SocksReply(char status) { return std::string("\x05", 1) + status + std::string("\x00\x01\x7f\x00\x00\x01\x00\x09", 8); }

// A transfer through a proxy that answers part of its handshake and then
// stalls or hangs up: until the proxy has handed the transfer over to the
// server, what failed is the proxy; after, the server.
TEST(FailureReason, AProxyThatStallsOrHangsUpBeforeHandingOverIsNamed) {
  struct Case {
    const char* what;
    std::string scheme;  // of the proxy; empty: the peer is the server
    std::vector<std::string> replies;
    ScriptedPeer::After after;
    std::string url;
    std::string reason;
  };
  const std::string tunnel = "HTTP/1.1 200 Connection established\r\n\r\n";
  const Case cases[] = {
      {"a server that stalls", "", {}, ScriptedPeer::After::kStall, "http", "timed out"},
      {"an HTTP proxy that stalls on a plain request", "http", {}, ScriptedPeer::After::kStall, "http",
       "proxy timed out"},
      {"an HTTP proxy that stalls on a tunnel", "http", {}, ScriptedPeer::After::kStall, "https", "proxy timed out"},
      {"an HTTP proxy that hangs up on a tunnel", "http", {}, ScriptedPeer::After::kClose, "https",
       "proxy connection lost"},
      {"a server that stalls in an open tunnel", "http", {tunnel}, ScriptedPeer::After::kStall, "https",
       "timed out"},
      {"a SOCKS proxy that stalls", "socks5", {}, ScriptedPeer::After::kStall, "http", "proxy timed out"},
      {"a SOCKS proxy that refuses", "socks5", {kSocksNoAuth, SocksReply(5)}, ScriptedPeer::After::kStall, "http",
       "proxy handshake failed"},
      {"a server that stalls behind a SOCKS proxy", "socks5", {kSocksNoAuth, SocksReply(0)},
       ScriptedPeer::After::kStall, "http", "timed out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ScriptedPeer peer(c.replies, c.after);
    ASSERT_NE(peer.Port(), 0);
    const std::string at = "127.0.0.1:" + std::to_string(peer.Port());
    const std::string proxy = c.scheme.empty() ? "" : c.scheme + "://" + at;
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    ASSERT_TRUE(curl);
    // The server's address only the proxy reaches; long enough for a
    // loaded machine's handshakes, short for a stall.
    const std::string url = c.url + "://" + (proxy.empty() ? at : "127.0.0.1:9") + "/tile";
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_PROXY, proxy.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, 1500L);
    const CURLcode result = curl_easy_perform(curl.get());
    EXPECT_EQ(Kx::Url::FailureReason(result, curl.get(), proxy), c.reason) << curl_easy_strerror(result);
  }
}

// A SOCKS proxy that looks the server's host up here (socks4, socks5) fails
// its handshake when the host does not exist: that is the host's fault.
TEST(FailureReason, AServersHostNotFoundForASocksProxyIsTheHosts) {
  const ScriptedPeer peer({kSocksNoAuth}, ScriptedPeer::After::kStall);
  ASSERT_NE(peer.Port(), 0);
  const std::string proxy = "socks5://127.0.0.1:" + std::to_string(peer.Port());
  std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  ASSERT_TRUE(curl);
  curl_easy_setopt(curl.get(), CURLOPT_URL, "http://tiles.example.invalid/tile");
  curl_easy_setopt(curl.get(), CURLOPT_PROXY, proxy.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, 10000L);
  const CURLcode result = curl_easy_perform(curl.get());
  EXPECT_EQ(Kx::Url::FailureReason(result, curl.get(), proxy), "host not found") << curl_easy_strerror(result);
}

}  // namespace
