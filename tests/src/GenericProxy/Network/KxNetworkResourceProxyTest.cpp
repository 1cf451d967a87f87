// The network source: what each answer and failure completes a request
// with, when an answer is dated, error lines without tokens, HTTP proxy
// settings and tunnels, a pool per request source (requests sharing a
// transfer, and cancels: KxNetworkResourceProxySharingTest).
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "GenericProxy/Network/KxNetworkResourceProxy.h"
#include "RenderEngine/Proxy/KxMapNetworkReturns.h"
#include "foundation/Topic.h"
#include "src/GenericProxy/Network/NetworkProxyTest.h"
#include "support/HeldAnswers.h"
#include "support/LogCapture.h"
#include "support/NetworkTestRequest.h"
#include "support/RawServer.h"
#include "support/TileServerFixture.h"
#include "tileserver/HttpDate.h"
#include "url/KxUrlStatistics.h"

using Kx::Foundation::LogLevel;
using Kx::Foundation::LogLevel_Verbose;
using Kx::Foundation::Topic;
using Kx::Test::LogCapture;
using Kx::Test::NetworkTestRequest;
using Kx::Test::OccupyPool;
using Kx::Tools::ScriptedResponse;

namespace {

// Lets the proxy's verbose lines through while it lives.
class VerboseProxyLog {
 public:
  VerboseProxyLog() : m_topic("KxNetworkResourceProxy"), m_level(m_topic.GetLevel()) {
    m_topic.SetLevel(LogLevel_Verbose);
  }
  ~VerboseProxyLog() { m_topic.SetLevel(m_level); }

 private:
  Topic m_topic;
  LogLevel m_level;
};

TEST_F(KxNetworkResourceProxyTest, OutcomesOfAnswersAndFailures) {
  const std::string refused = RefusedUrl("/tile");
  ASSERT_FALSE(refused.empty());

  ScriptedResponse fresh = ScriptedResponse::Ok("tile bytes");
  fresh.headers = {{"Cache-Control", "max-age=600"}};
  ScriptedResponse gone = ScriptedResponse::Status(404);
  gone.headers = {{"Cache-Control", "max-age=86"}};
  ScriptedResponse redirect = ScriptedResponse::Status(302);
  redirect.headers = {{"Location", Url("/elsewhere")}};
  ScriptedResponse redirectToBroken = ScriptedResponse::Status(301);
  redirectToBroken.headers = {{"Location", Url("/broken?key=secret")}};
  struct Case {
    const char* what;
    std::optional<ScriptedResponse> answer;  // none: nothing listens
    eKxMapRequestResult result;
    std::string bytes;
    std::optional<long> maxAge;
    std::string logLine;
  };
  // An error status's line names what it is, the URL, its key masked, and
  // the status; "none here" is an answer, told at Info. (Before: a refusal
  // and a request the server would not take were each a "server error", a
  // status that ended no transfer "GET resturned fail code 300" without an
  // address, and a failure after a redirect named only the first address.)
  const std::string tile = Url("/tile?key=***");
  const std::string errorLine = "server error: " + tile + " (";
  const std::string refusedLine = "refused: " + tile + " (";
  const std::string requestLine = "request error: " + tile + " (";
  const std::string missingLine = "not found: " + tile + " (";
  const Case cases[] = {
      {"200 with a body", fresh, eKxMapRequestResult_Complete, "tile bytes", 600, ""},
      {"200 with an empty body", ScriptedResponse::Ok(""), eKxMapRequestResult_Complete, "", std::nullopt, ""},
      // Only these say the server has no such resource.
      {"404", ScriptedResponse::Status(404), eKxMapRequestResult_NotFound, "", std::nullopt, missingLine + "404)"},
      {"410", ScriptedResponse::Status(410), eKxMapRequestResult_NotFound, "", std::nullopt, missingLine + "410)"},
      // How long "there is none" holds, as for bytes.
      {"404 with its lifetime", gone, eKxMapRequestResult_NotFound, "", 86, missingLine + "404)"},
      // A refusal (an expired key, a wrong referrer) is no "nothing here":
      // it fails, marked refused, and is retried later.
      {"401", ScriptedResponse::Status(401), eKxMapRequestResult_Fail, "", std::nullopt, refusedLine + "401)"},
      {"403", ScriptedResponse::Status(403), eKxMapRequestResult_Fail, "", std::nullopt, refusedLine + "403)"},
      {"400", ScriptedResponse::Status(400), eKxMapRequestResult_Fail, "", std::nullopt, requestLine + "400)"},
      // The server cannot answer now: a retry may succeed.
      {"500", ScriptedResponse::Status(500), eKxMapRequestResult_Fail, "", std::nullopt, errorLine + "500)"},
      {"503", ScriptedResponse::Status(503), eKxMapRequestResult_Fail, "", std::nullopt, errorLine + "503)"},
      {"504", ScriptedResponse::Status(504), eKxMapRequestResult_Fail, "", std::nullopt, errorLine + "504)"},
      {"408", ScriptedResponse::Status(408), eKxMapRequestResult_Fail, "", std::nullopt, requestLine + "408)"},
      {"429", ScriptedResponse::Status(429), eKxMapRequestResult_Fail, "", std::nullopt, requestLine + "429)"},
      // A service that moved: its new address answers.
      {"302", redirect, eKxMapRequestResult_Complete, "moved tile", std::nullopt, ""},
      // ... or fails, named where it failed.
      {"301 to a server error", redirectToBroken, eKxMapRequestResult_Fail, "", std::nullopt,
       errorLine.substr(0, errorLine.size() - 2) + " (redirected to " + Url("/broken?key=***") + ") (500)"},
      {"300", ScriptedResponse::Status(300), eKxMapRequestResult_Fail, "", std::nullopt,
       "redirect not followed: " + tile + " (300)"},
      {"an unsolicited 304", ScriptedResponse::Status(304), eKxMapRequestResult_Fail, "", std::nullopt,
       "not modified (304) without a condition asked: " + tile},
      // The failure's line says why.
      {"connection refused", std::nullopt, eKxMapRequestResult_Fail, "", std::nullopt,
       "couldn't connect: " + refused + " (connection refused: "},
  };
  Server().SetRoute("/elsewhere", ScriptedResponse::Ok("moved tile"));
  Server().SetRoute("/broken", ScriptedResponse::Status(500));
  Kx::Test::TopicLevelScope info("KxNetworkResourceProxy", Kx::Foundation::LogLevel_Info);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.answer) Server().SetRoute("/tile", *c.answer);
    LogCapture log;
    const long before = static_cast<long>(std::time(nullptr));
    const auto request = Fetch(c.answer ? Url("/tile?key=secret") : refused);
    const long after = static_cast<long>(std::time(nullptr));
    EXPECT_EQ(request->GetResult(), c.result);
    EXPECT_EQ(request->ServerRefused(), std::string(c.what) == "401" || std::string(c.what) == "403");
    EXPECT_EQ(request->Completions(), 1);
    EXPECT_EQ(request->Bytes(), c.bytes);
    // Only a success hands bytes over, an empty body included.
    EXPECT_EQ(request->HasBytes(), c.result == eKxMapRequestResult_Complete);
    if (c.maxAge) {
      ASSERT_TRUE(request->GetExpirationDate());
      EXPECT_GE(*request->GetExpirationDate(), before + *c.maxAge);
      EXPECT_LE(*request->GetExpirationDate(), after + *c.maxAge);
    } else {
      EXPECT_FALSE(request->GetExpirationDate());
    }
    // An answer is dated when it was asked for; a failure is no answer.
    if (c.result == eKxMapRequestResult_Fail) {
      EXPECT_FALSE(request->GetAnswerTime());
    } else {
      ASSERT_TRUE(request->GetAnswerTime());
      EXPECT_GE(request->GetAnswerTime()->wall, before);
      EXPECT_LE(request->GetAnswerTime()->wall, after);
    }
    if (!c.logLine.empty()) EXPECT_TRUE(log.Contains(c.logLine)) << c.logLine;
    EXPECT_FALSE(log.Contains("secret"));
    // "None here" is no warning.
    if (c.result == eKxMapRequestResult_NotFound) {
      for (const LogCapture::Line& line : log.Lines()) {
        EXPECT_LT(line.priority, Kx::Foundation::PlatformLog_Warn) << line.text;
      }
    }
  }
  EXPECT_EQ(Server().Count("/elsewhere"), 1u);
}

// An answer, with bytes or "there is none", is dated when it was asked
// for, by the device's clock, whatever the server's Date line says: servers'
// clocks disagree with each other and with the device's.
TEST_F(KxNetworkResourceProxyTest, AnAnswerIsDatedWhenItWasAskedForWhateverItsDateLine) {
  const std::string aDayAhead = Kx::Tools::FormatHttpDate(std::time(nullptr) + 86400);
  const std::vector<std::pair<std::string, std::string>> lines[] = {
      {{"Date", "Sun, 06 Nov 1994 08:49:37 GMT"}},
      {{"Date", aDayAhead}},
      {{"Date", "yesterday"}},
      {},
  };
  for (const bool found : {true, false}) {
    for (const auto& headers : lines) {
      SCOPED_TRACE((headers.empty() ? std::string("no Date") : headers[0].second) + (found ? ", 200" : ", 404"));
      ScriptedResponse answer = found ? ScriptedResponse::Ok("tile") : ScriptedResponse::Status(404);
      answer.headers = headers;
      Server().SetRoute("/dated", answer);
      const long before = static_cast<long>(std::time(nullptr));
      const auto request = Fetch(Url("/dated"));
      const long after = static_cast<long>(std::time(nullptr));
      ASSERT_EQ(request->GetResult(), found ? eKxMapRequestResult_Complete : eKxMapRequestResult_NotFound);
      ASSERT_TRUE(request->GetAnswerTime());
      EXPECT_GE(request->GetAnswerTime()->wall, before);
      EXPECT_LE(request->GetAnswerTime()->wall, after);
    }
  }
}

// A transfer that finds no answer at all (refused, dropped) is marked so,
// with the network's returns as it began; one the server answered is not.
// The first answer of a server after it gave none counts as the network's
// return, once.
TEST_F(KxNetworkResourceProxyTest, AFailureWithoutAnyAnswerIsMarkedAndTheServersReturnCounted) {
  using Outage = Kx::Tools::TileServer::Outage;
  Server().SetRoute("/tile", ScriptedResponse::Ok("tile"));
  Server().SetRoute("/busy", ScriptedResponse::Status(503));
  const uint64_t returns = KxMapNetworkReturns::Count();
  for (const Outage outage : {Outage::Refused, Outage::Dropping}) {
    SCOPED_TRACE(static_cast<int>(outage));
    ASSERT_TRUE(Server().SetOutage(outage));
    const auto request = Fetch(Url("/tile"));
    EXPECT_EQ(request->GetResult(), eKxMapRequestResult_Fail);
    EXPECT_EQ(request->Unanswered(), std::optional<uint64_t>(returns));
  }
  ASSERT_TRUE(Server().SetOutage(Outage::None));
  const auto busy = Fetch(Url("/busy"));
  EXPECT_EQ(busy->GetResult(), eKxMapRequestResult_Fail);
  EXPECT_FALSE(busy->Unanswered());
  EXPECT_EQ(KxMapNetworkReturns::Count(), returns + 1);
  EXPECT_EQ(Fetch(Url("/tile"))->GetResult(), eKxMapRequestResult_Complete);
  EXPECT_EQ(KxMapNetworkReturns::Count(), returns + 1);
}

// A service that takes its token under a name of its own: the line of its
// error names the URL without the token, whichever name it goes under.
TEST_F(KxNetworkResourceProxyTest, AnErrorLineShowsNoTokenWhateverItsName) {
  Server().SetRoute("/tile", ScriptedResponse::Status(404));
  Kx::Test::TopicLevelScope info("KxNetworkResourceProxy", Kx::Foundation::LogLevel_Info);
  for (const char* name : {"access-token", "accessToken", "api_token", "access%5Ftoken"}) {
    SCOPED_TRACE(name);
    LogCapture log;
    EXPECT_EQ(Fetch(Url(std::string("/tile?") + name + "=Tok3nSecret"))->GetResult(), eKxMapRequestResult_NotFound);
    EXPECT_TRUE(log.Contains("not found: " + Url("/tile?")));
    EXPECT_FALSE(log.Contains("Tok3nSecret"));
  }
}

// A proxy that will not open the tunnel to an https server, wanting
// credentials (407) or barring the host (403): the request fails refused,
// as asking again brings the same answer until the host changes its proxy
// settings, and the log line names the proxy's refusal, not a server's status.
TEST_F(KxNetworkResourceProxyTest, AProxyThatRefusesTheTunnelFailsTheRequestRefusedAndSaysSo) {
  Kx::Tools::RawResponseServer& proxy = Kx::Test::RawServer();
  ASSERT_NE(proxy.Port(), 0);
  m_proxy->EnableHttpProxy("127.0.0.1", proxy.Port(), "", "");
  for (const int status : {403, 407}) {
    SCOPED_TRACE(status);
    proxy.SetResponse(Kx::Test::TunnelRefusal(status));
    LogCapture log;
    const auto request = Fetch("https://tiles.example.invalid/tile?key=secret");
    EXPECT_EQ(request->GetResult(), eKxMapRequestResult_Fail);
    EXPECT_TRUE(request->ServerRefused());
    const std::string line = "proxy error: https://tiles.example.invalid/tile?key=*** (proxy refused the tunnel: " +
                             ("HTTP " + std::to_string(status)) + ": ";
    EXPECT_TRUE(log.Contains(line)) << line;
    EXPECT_FALSE(log.Contains("server error"));
    EXPECT_FALSE(log.Contains("secret"));
  }
}

TEST_F(KxNetworkResourceProxyTest, ProxySettingsReachAHandleWhenARequestRunsOnIt) {
  Server().SetRoute("/tile", ScriptedResponse::Ok("tile"));
  VerboseProxyLog verbose;
  LogCapture log;
  m_proxy->EnableHttpProxy(Server().Host(), Server().Port(), "navi", "s3cret");
  m_proxy->DisableHttpProxy();
  EXPECT_EQ(Fetch(Url("/tile"))->GetResult(), eKxMapRequestResult_Complete);
  EXPECT_TRUE(log.Contains("handle at proxy version 2: direct"));
  ASSERT_EQ(Server().Requests("/tile").size(), 1u);
  EXPECT_FALSE(Server().Requests("/tile")[0].proxied);

  // Only a proxy can answer for this host.
  m_proxy->EnableHttpProxy(Server().Host(), Server().Port(), "navi", "s3cret");
  EXPECT_EQ(Fetch("http://tiles.example.invalid/tile")->GetResult(), eKxMapRequestResult_Complete);
  EXPECT_TRUE(log.Contains("handle at proxy version 3: through " + Server().Host()));
  const auto requests = Server().Requests("/tile");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_TRUE(requests[1].proxied);
  EXPECT_FALSE(log.Contains("s3cret"));

  // A host that carries its own user and password: the line shows neither.
  m_proxy->EnableHttpProxy("http://puser:PROXYPASSWORD9@" + Server().Host(), Server().Port(), "", "");
  EXPECT_EQ(Fetch("http://tiles.example.invalid/tile")->GetResult(), eKxMapRequestResult_Complete);
  EXPECT_TRUE(log.Contains("handle at proxy version 4: through http://" + Server().Host() + ":" +
                           std::to_string(Server().Port())));
  EXPECT_TRUE(Server().Requests("/tile").back().proxied);
  EXPECT_FALSE(log.Contains("PROXYPASSWORD9"));
  EXPECT_FALSE(log.Contains("puser"));
}

// A proxy host whose password ends its user-info early ("/" after digits)
// would send every request to the host it starts with: it is refused with
// one line that shows nothing of the user-info, and the proxy in use stays.
TEST_F(KxNetworkResourceProxyTest, AProxyWhosePasswordEndsItsUserInfoEarlyIsRefused) {
  Server().SetRoute("/tile", ScriptedResponse::Ok("tile"));
  VerboseProxyLog verbose;
  LogCapture log;
  m_proxy->EnableHttpProxy(Server().Host(), Server().Port(), "", "");
  for (const std::string& host : {"http://localhost:1/PROXYPASSWORD8@" + Server().Host(),
                                  "localhost:1?PROXYPASSWORD8@" + Server().Host()}) {
    m_proxy->EnableHttpProxy(host, Server().Port(), "", "");
    // Only a proxy can answer for this host.
    EXPECT_EQ(Fetch("http://tiles.example.invalid/tile")->GetResult(), eKxMapRequestResult_Complete) << host;
    ASSERT_FALSE(Server().Requests("/tile").empty());
    EXPECT_TRUE(Server().Requests("/tile").back().proxied);
  }
  EXPECT_EQ(log.Count("HTTP proxy \"http://" + Server().Host() + "\" refused: it holds an \"@\" after its host"), 1u);
  EXPECT_EQ(log.Count("HTTP proxy \"***\" refused: it holds an \"@\" after its host"), 1u);
  EXPECT_FALSE(log.Contains("PROXYPASSWORD8"));
  EXPECT_FALSE(log.Contains("localhost:1"));
}

TEST_F(KxNetworkResourceProxyTest, EachRequestSourceHasItsOwnPool) {
  Server().SetRoute("/vector", ScriptedResponse::Ok("vector"));
  const auto raster = OccupyPool(*m_proxy, Server(), "raster");
  const auto vector = NetworkTestRequest::Make(Url("/vector"), "vector");
  m_proxy->RequestResource(vector, 10);
  EXPECT_EQ(vector->Wait(kWaitMs), eKxMapRequestResult_Complete);

  // After CancelAll the running downloads fail, and later requests are
  // accepted but never run.
  m_proxy->CancelAll();
  for (const auto& download : raster) EXPECT_EQ(download->Wait(kWaitMs), eKxMapRequestResult_Fail);
  const auto late = NetworkTestRequest::Make(Url("/vector"), "vector");
  const uint32_t requestsBefore = KxUrlStatistics::GetInstance()->ResourceRequests();
  m_proxy->RequestResource(late, 10);
  EXPECT_FALSE(m_proxy->IsPending(Url("/vector")));
  EXPECT_EQ(KxUrlStatistics::GetInstance()->ResourceRequests(), requestsBefore) << "dropped, not made";
  m_proxy.reset();
  EXPECT_EQ(late->Completions(), 0);
  EXPECT_EQ(Server().Count("/vector"), 1u);
}

TEST_F(KxNetworkResourceProxyTest, UnsupportedCallsLogAndCompleteNothing) {
  LogCapture log;
  const auto request = NetworkTestRequest::Make(Url("/tile?key=s3cret"));
  EXPECT_FALSE(m_proxy->RequestResourceSynchronously(request));
  EXPECT_EQ(request->Completions(), 0);
  EXPECT_TRUE(log.Contains("no support for synchronous request"));
  EXPECT_FALSE(m_proxy->PrefetchSupported("cache.db"));
  m_proxy->RequestResourcePrefetch(Url("/tile"), "cache.db", 3);
  EXPECT_TRUE(log.Contains("no support for prefetch"));
  // Access keys in URLs stay out of the log.
  EXPECT_FALSE(log.Contains("s3cret"));
}

TEST(KxNetworkResourceProxy, ThreadCountOfZeroIsAProgrammingError) {
  EXPECT_DEBUG_DEATH(KxNetworkResourceProxy::Create(0), "at least one thread");
}

TEST(KxNetworkResourceProxy, ExpiryFromCacheControl) {
  const auto proxy = KxNetworkResourceProxy::Create(1);
  struct Case {
    std::vector<std::string> headers;
    std::optional<long> fromNow;
    std::string error;  // the value in "failed to read max age: "
  };
  const Case cases[] = {
      {{"HTTP/1.1 200 OK\r\n", "Cache-Control: max-age=600\r\n", "\r\n"}, 600, ""},
      {{"Cache-Control: public\r\n"}, std::nullopt, ""},
      {{"Cache-Control: public, max-age\r\n"}, 1800, ""},
      {{"Cache-Control: max-age=abc\r\n"}, std::nullopt, "abc"},
      {{}, std::nullopt, ""},
      {{"Content-Type: text/plain\r\n"}, std::nullopt, ""},
      // Names and directives in any letter case.
      {{"cache-control: max-age=600\r\n"}, 600, ""},
      {{"CACHE-CONTROL: Public, MAX-AGE\r\n"}, 1800, ""},
      // Not to be kept: stored as already expired.
      {{"Cache-Control: no-store\r\n"}, 0, ""},
      {{"Cache-Control: max-age=600, No-Cache\r\n"}, 0, ""},
      {{"Cache-Control: max-age=0\r\n"}, 0, ""},
      {{"Cache-Control: max-age=600\r\n", "Cache-Control: no-store\r\n"}, 0, ""},
      // Decimal digits up to 2^32-1 only.
      {{"Cache-Control: max-age=4294967295\r\n"}, 4294967295L, ""},
      {{"Cache-Control: max-age=4294967296\r\n"}, std::nullopt, "4294967296"},
      {{"Cache-Control: max-age=-5\r\n"}, std::nullopt, "-5"},
      {{"Cache-Control: max-age=60s\r\n"}, std::nullopt, "60s"},
      {{"Cache-Control: max-age=\"90\"\r\n"}, 90, ""},
      {{"Cache-Control: public\r\n", "Cache-Control: max-age=60\r\n"}, 60, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.headers.empty() ? std::string("no headers") : c.headers.back());
    LogCapture log;
    const long before = static_cast<long>(std::time(nullptr));
    const std::optional<long> expiry = proxy->FindExpirationDate(c.headers);
    const long after = static_cast<long>(std::time(nullptr));
    ASSERT_EQ(expiry.has_value(), c.fromNow.has_value());
    if (c.fromNow) {
      EXPECT_GE(*expiry, before + *c.fromNow);
      EXPECT_LE(*expiry, after + *c.fromNow);
    }
    if (c.error.empty()) {
      EXPECT_FALSE(log.Contains("failed to read max age"));
    } else {
      EXPECT_TRUE(log.Contains("failed to read max age: " + c.error));
    }
  }
}

}  // namespace
