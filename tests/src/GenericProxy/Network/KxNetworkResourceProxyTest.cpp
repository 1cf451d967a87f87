#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "GenericProxy/Network/KxNetworkResourceProxy.h"

#include "RenderEngine/Proxy/KxMapNetworkReturns.h"
#include "foundation/Topic.h"
#include "support/HeldAnswers.h"
#include "support/LogCapture.h"
#include "support/NetworkTestRequest.h"
#include "support/RawServer.h"
#include "support/TileServerFixture.h"
#include "tileserver/HttpDate.h"
#include "url/AbstractUrl.h"
#include "url/AbstractUrlFactory.h"
#include "url/KxUrlStatistics.h"
#include "url/UrlCreator.h"

using Kx::Foundation::LogLevel;
using Kx::Foundation::LogLevel_Verbose;
using Kx::Foundation::Topic;
using Kx::Test::HeldAnswers;
using Kx::Test::LogCapture;
using Kx::Test::NetworkTestRequest;
using Kx::Test::OccupyPool;
using Kx::Test::ReleasePool;
using Kx::Tools::RecordedRequest;
using Kx::Tools::ScriptedResponse;
using Kx::Url::UrlCreator;

namespace {

constexpr long kWaitMs = 10000;

// The transfers of `url` that ended cancelled.
size_t CanceledTransfers(const std::string& url) {
  size_t canceled = 0;
  for (const auto& record : KxUrlStatistics::GetInstance()->RequestBuffer())
    canceled += record.url == url && record.errorCode == KxUrl::Canceled;
  return canceled;
}

// Handles whose first transfer, once a worker has it, waits before it starts
// until the test lets it go, as a worker preempted there would. For the
// handles made while it lives.
class HeldStart {
 public:
  HeldStart() : m_gate(std::make_shared<Gate>()) {
    UrlCreator::GetInstance()->SetUrlFactory(std::make_shared<Factory>(m_gate));
  }
  ~HeldStart() {
    Release();
    const auto creator = UrlCreator::GetInstance();
    creator->SetUrlFactory(creator->GetDefaultUrlFactory());
  }
  // Until a transfer waits.
  bool WaitHeld() {
    std::unique_lock<std::mutex> lock(m_gate->mutex);
    return m_gate->changed.wait_for(lock, std::chrono::milliseconds(kWaitMs), [this] { return m_gate->held; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(m_gate->mutex);
    m_gate->released = true;
    m_gate->changed.notify_all();
  }

 private:
  struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    bool released = false;
    // Holds the first transfer that comes.
    void Pass() {
      std::unique_lock<std::mutex> lock(mutex);
      if (held) return;
      held = true;
      changed.notify_all();
      changed.wait(lock, [this] { return released; });
    }
  };

  // The default transfer, behind the gate.
  class GatedUrl : public Kx::Url::AbstractUrl {
   public:
    explicit GatedUrl(std::shared_ptr<Gate> gate)
        : m_gate(std::move(gate)), m_url(UrlCreator::GetInstance()->GetDefaultUrlFactory()->CreateUrl()) {}
    KxUrl::ErrorCode Get(const std::string& url, std::vector<char>& body, std::vector<std::string>& headers,
                         long ifModifiedSince, const std::string& range) override {
      m_gate->Pass();
      return m_url->Get(url, body, headers, ifModifiedSince, range);
    }
    KxUrl::ErrorCode Post(const std::string& url, const std::vector<char>& body, std::vector<char>& response,
                          std::vector<std::string>& headers) override {
      return m_url->Post(url, body, response, headers);
    }
    KxUrl::ErrorCode Post(const std::string& url, const std::vector<char>& body, ReadHttpChunkListener& response,
                          std::vector<std::string>& headers) override {
      return m_url->Post(url, body, response, headers);
    }
    KxUrl::ErrorCode Post(const std::string& url, WriteHttpChunkListener& body, std::vector<char>& response,
                          std::vector<std::string>& headers) override {
      return m_url->Post(url, body, response, headers);
    }
    KxUrl::ErrorCode SetProxyConfiguration(const std::string& host, int port, const std::string& user,
                                           const std::string& password) override {
      return m_url->SetProxyConfiguration(host, port, user, password);
    }
    KxUrl::ErrorCode ClearProxyConfiguration() override { return m_url->ClearProxyConfiguration(); }
    void Cancel() override { m_url->Cancel(); }
    void ClearCancel() override { m_url->ClearCancel(); }
    KxUrl::ErrorCode ResponseCode(long& code) const override { return m_url->ResponseCode(code); }
    std::string EffectiveURL() const override { return m_url->EffectiveURL(); }
    KxUrl::Failure LastFailure() const override { return m_url->LastFailure(); }

   private:
    const std::shared_ptr<Gate> m_gate;
    const std::shared_ptr<Kx::Url::AbstractUrl> m_url;
  };

  class Factory : public Kx::Url::AbstractUrlFactory {
   public:
    explicit Factory(std::shared_ptr<Gate> gate) : m_gate(std::move(gate)) {}
    std::shared_ptr<Kx::Url::AbstractUrl> CreateUrl() override { return std::make_shared<GatedUrl>(m_gate); }

   private:
    const std::shared_ptr<Gate> m_gate;
  };

  const std::shared_ptr<Gate> m_gate;
};

// A request whose completion, once begun, first runs `onCompletion`.
class HookedRequest : public NetworkTestRequest {
 public:
  using NetworkTestRequest::NetworkTestRequest;
  void SetRequestResult(eKxMapRequestResult result) override {
    if (onCompletion) onCompletion();
    NetworkTestRequest::SetRequestResult(result);
  }
  std::function<void()> onCompletion;
};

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

class KxNetworkResourceProxyTest : public Kx::Test::TileServerTest {
 protected:
  std::shared_ptr<KxNetworkResourceProxy> m_proxy = KxNetworkResourceProxy::Create(4);

  std::shared_ptr<NetworkTestRequest> Fetch(const std::string& url) {
    auto request = NetworkTestRequest::Make(url);
    m_proxy->RequestResource(request, 10);
    request->Wait(kWaitMs);
    return request;
  }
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

// However slow the server, a name has one transfer at a time: a request made
// while it runs waits for it, and every request gets its answer (bytes,
// expiry, refusal mark, result). One made after the answer asks again. The
// statistics count each request and the one transfer.
TEST_F(KxNetworkResourceProxyTest, RequestsOfOneNameShareOneTransferAndItsAnswer) {
  ScriptedResponse fresh = ScriptedResponse::Ok("tile bytes");
  fresh.headers = {{"Cache-Control", "max-age=600"}};
  struct Case {
    const char* path;
    ScriptedResponse answer;
    eKxMapRequestResult result;
    bool refused;
  };
  const Case cases[] = {
      {"/held/ok", fresh, eKxMapRequestResult_Complete, false},
      {"/held/refused", ScriptedResponse::Status(403), eKxMapRequestResult_Fail, true},
      {"/held/missing", ScriptedResponse::Status(404), eKxMapRequestResult_NotFound, false},
      {"/held/down", ScriptedResponse::Status(503), eKxMapRequestResult_Fail, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    HeldAnswers held;
    Server().SetHandler("/held/", held.Hold([&c](const RecordedRequest&) { return c.answer; }));
    const KxUrlStatistics& statistics = *KxUrlStatistics::GetInstance();
    const uint32_t requestsBefore = statistics.ResourceRequests();
    const uint32_t transfersBefore = statistics.TransfersStarted();
    const auto first = NetworkTestRequest::Make(Url(c.path));
    m_proxy->RequestResource(first, 10);
    ASSERT_TRUE(Server().WaitForRequests(c.path, 1));
    // Asked again while it waits: still one request.
    m_proxy->RequestResource(first, 10);
    EXPECT_EQ(statistics.ResourceRequests() - requestsBefore, 1u);
    // Later, from another pool, with another priority: it waits all the same.
    const auto second = NetworkTestRequest::Make(Url(c.path), "vector");
    m_proxy->RequestResource(second, 20);
    EXPECT_TRUE(m_proxy->IsPending(Url(c.path)));
    EXPECT_EQ(statistics.ResourceRequests() - requestsBefore, 2u);
    EXPECT_EQ(statistics.TransfersStarted() - transfersBefore, 1u);
    held.ReleaseAllBut({});
    for (const auto& request : {first, second}) {
      EXPECT_EQ(request->Wait(kWaitMs), c.result);
      EXPECT_EQ(request->Completions(), 1);
      EXPECT_EQ(request->ServerRefused(), c.refused);
      EXPECT_EQ(request->Bytes(), c.result == eKxMapRequestResult_Complete ? "tile bytes" : "");
      EXPECT_EQ(request->GetExpirationDate().has_value(), c.result == eKxMapRequestResult_Complete);
    }
    EXPECT_EQ(first->GetExpirationDate(), second->GetExpirationDate());
    EXPECT_EQ(Server().Count(c.path), 1u);
  }
  Server().SetRoute("/held/ok", ScriptedResponse::Ok("again"));
  EXPECT_EQ(Fetch(Url("/held/ok"))->Bytes(), "again");
  EXPECT_EQ(Server().Count("/held/ok"), 2u);
}

// A request that leaves a shared transfer takes nothing from the others; the
// last one to leave a running transfer ends it, without completing it, and a
// request made after that is not handed the aborted answer: it gets a
// transfer of its own.
TEST_F(KxNetworkResourceProxyTest, CancellingOneRequestOfASharedTransfer) {
  HeldAnswers held;
  Server().SetHandler("/held/", held.Hold([](const RecordedRequest&) { return ScriptedResponse::Ok("tile"); }));
  const auto kept = NetworkTestRequest::Make(Url("/held/shared"));
  const auto cancelled = NetworkTestRequest::Make(Url("/held/shared"));
  m_proxy->RequestResource(kept, 10);
  m_proxy->RequestResource(cancelled, 10);
  ASSERT_TRUE(Server().WaitForRequests("/held/shared", 1));
  m_proxy->CancelRequest(cancelled);
  EXPECT_FALSE(m_proxy->CancelQueuedRequest(kept)) << "running";

  const auto aborted = NetworkTestRequest::Make(Url("/held/aborted"));
  m_proxy->RequestResource(aborted, 10);
  ASSERT_TRUE(Server().WaitForRequests("/held/aborted", 1));
  m_proxy->CancelRequest(aborted);
  EXPECT_FALSE(m_proxy->IsPending(Url("/held/aborted")));
  const auto after = NetworkTestRequest::Make(Url("/held/aborted"));
  m_proxy->RequestResource(after, 10);
  ASSERT_TRUE(Server().WaitForRequests("/held/aborted", 2));

  held.ReleaseAllBut({});
  EXPECT_EQ(kept->Wait(kWaitMs), eKxMapRequestResult_Complete);
  EXPECT_EQ(after->Wait(kWaitMs), eKxMapRequestResult_Complete);
  EXPECT_EQ(after->Bytes(), "tile");
  m_proxy.reset();
  EXPECT_EQ(cancelled->Completions(), 0);
  EXPECT_EQ(kept->Completions(), 1);
  EXPECT_EQ(aborted->Completions(), 0);
  EXPECT_EQ(after->Completions(), 1);
  EXPECT_EQ(Server().Count("/held/shared"), 1u);
}

// A request cancelled while its download runs and asked again, the same
// object, as a reload does: the aborted download ends before the next one
// of its name starts, and the request is completed once, by the transfer it
// asked last.
TEST_F(KxNetworkResourceProxyTest, ARequestCancelledWhileItsDownloadRunsAndAskedAgainIsCompletedOnce) {
  const std::string url = Url("/held/tile");
  // Whether the aborted transfer had ended when the server saw each request.
  struct Arrivals {
    std::mutex mutex;
    std::vector<bool> abortedEnded;
  };
  const auto arrivals = std::make_shared<Arrivals>();
  const size_t canceledBefore = CanceledTransfers(url);
  HeldAnswers held;
  Server().SetHandler("/held/", [arrivals, url, canceledBefore, answer = held.Hold([](const RecordedRequest&) {
                                  return ScriptedResponse::Ok("tile");
                                })](const RecordedRequest& request) {
    {
      std::lock_guard<std::mutex> lock(arrivals->mutex);
      arrivals->abortedEnded.push_back(CanceledTransfers(url) > canceledBefore);
    }
    return answer(request);
  });
  const auto request = NetworkTestRequest::Make(url);
  m_proxy->RequestResource(request, 10);
  ASSERT_TRUE(Server().WaitForRequests("/held/tile", 1));
  m_proxy->CancelRequest(request);
  m_proxy->RequestResource(request, 10);
  EXPECT_TRUE(m_proxy->IsPending(url));
  ASSERT_TRUE(Server().WaitForRequests("/held/tile", 2));
  held.Release();
  EXPECT_EQ(request->Wait(kWaitMs), eKxMapRequestResult_Complete);
  EXPECT_EQ(request->Bytes(), "tile");
  m_proxy.reset();
  EXPECT_EQ(request->Completions(), 1);
  EXPECT_EQ(CanceledTransfers(url), canceledBefore + 1);
  std::lock_guard<std::mutex> lock(arrivals->mutex);
  EXPECT_EQ(arrivals->abortedEnded, (std::vector<bool>{false, true})) << "never two transfers of a name at once";
}

// Two requests share one answer, and the second is cancelled or asked again
// while the answer is handed out. A cancel that returned before the second's
// completion began keeps it from being completed, whether the first's
// completion made it or another thread did while that completion ran; one
// that comes once the second's completion has begun does not stop it. Asked
// again before its turn, the second is completed once, by that answer.
TEST_F(KxNetworkResourceProxyTest, ARequestWaitingItsTurnAtASharedAnswer) {
  enum class Then { CancelledByTheFirstsCompletion, CancelledByAnotherThread, CancelledOnceBegun, AskedAgain };
  struct Case {
    const char* what;
    Then then;
    const char* path;
    int completions;  // of the second
  };
  const Case cases[] = {
      {"cancelled by the first's completion", Then::CancelledByTheFirstsCompletion, "/held/a", 0},
      {"cancelled by another thread while the first's completion runs", Then::CancelledByAnotherThread, "/held/b",
       0},
      {"cancelled once its own completion has begun", Then::CancelledOnceBegun, "/held/c", 1},
      {"asked again by the first's completion", Then::AskedAgain, "/held/d", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HeldAnswers held;
    Server().SetHandler("/held/", held.Hold([](const RecordedRequest&) { return ScriptedResponse::Ok("tile"); }));
    auto proxy = KxNetworkResourceProxy::Create(1);
    const auto first = std::make_shared<HookedRequest>(Url(c.path));
    const auto second = std::make_shared<HookedRequest>(Url(c.path));
    std::promise<void> secondBegan;
    std::future<void> began = secondBegan.get_future();
    std::promise<void> cancelled;
    switch (c.then) {
      case Then::CancelledByTheFirstsCompletion:
        first->onCompletion = [&] { proxy->CancelRequest(second); };
        break;
      case Then::CancelledByAnotherThread:
        // The first's completion goes on once that cancel has returned.
        first->onCompletion = [&] { std::thread([&] { proxy->CancelRequest(second); }).join(); };
        break;
      case Then::CancelledOnceBegun:
        second->onCompletion = [&secondBegan, done = cancelled.get_future().share()] {
          secondBegan.set_value();
          done.wait();
        };
        break;
      case Then::AskedAgain:
        first->onCompletion = [&] { proxy->RequestResource(second, 10); };
        break;
    }
    proxy->RequestResource(first, 10);
    ASSERT_TRUE(Server().WaitForRequests(c.path, 1));
    proxy->RequestResource(second, 10);
    held.Release();
    EXPECT_EQ(first->Wait(kWaitMs), eKxMapRequestResult_Complete);
    if (c.then == Then::CancelledOnceBegun) {
      ASSERT_EQ(began.wait_for(std::chrono::milliseconds(kWaitMs)), std::future_status::ready);
      proxy->CancelRequest(second);
      cancelled.set_value();
    }
    // Its worker has handed the whole answer out once the proxy is gone.
    proxy.reset();
    EXPECT_EQ(first->Completions(), 1);
    EXPECT_EQ(second->Completions(), c.completions);
    EXPECT_EQ(Server().Count(c.path), 1u);
  }
}

// A worker may be preempted between taking a transfer and starting it: a
// cancel in that window keeps the download from the server, the request is
// not completed, and a request of the name made meanwhile gets one transfer
// of its own once the cancelled one has ended.
TEST_F(KxNetworkResourceProxyTest, ACancelBeforeTheDownloadStartsIsKept) {
  Server().SetRoute("/tile", ScriptedResponse::Ok("tile"));
  HeldStart start;
  const auto cancelled = NetworkTestRequest::Make(Url("/tile"));
  m_proxy->RequestResource(cancelled, 10);
  ASSERT_TRUE(start.WaitHeld());
  m_proxy->CancelRequest(cancelled);
  const auto next = NetworkTestRequest::Make(Url("/tile"));
  m_proxy->RequestResource(next, 10);
  start.Release();
  EXPECT_EQ(next->Wait(kWaitMs), eKxMapRequestResult_Complete);
  EXPECT_EQ(next->Bytes(), "tile");
  m_proxy.reset();
  EXPECT_EQ(cancelled->Completions(), 0);
  EXPECT_EQ(next->Completions(), 1);
  EXPECT_EQ(Server().Count("/tile"), 1u);
}

// A transfer queued behind a busy pool: a request of its name from another
// pool starts it there; the same request object asked twice is one request;
// and once every request has left the queued transfer it never starts.
TEST_F(KxNetworkResourceProxyTest, RequestsJoiningAQueuedTransfer) {
  Server().SetRoute("/tile", ScriptedResponse::Ok("tile"));
  Server().SetRoute("/left", ScriptedResponse::Ok("left"));
  const auto downloads = OccupyPool(*m_proxy, Server(), "default");
  const auto queued = NetworkTestRequest::Make(Url("/tile"));
  m_proxy->RequestResource(queued, 10);
  m_proxy->RequestResource(queued, 10);
  const auto vector = NetworkTestRequest::Make(Url("/tile"), "vector");
  m_proxy->RequestResource(vector, 10);
  EXPECT_EQ(vector->Wait(kWaitMs), eKxMapRequestResult_Complete);
  EXPECT_EQ(queued->Wait(kWaitMs), eKxMapRequestResult_Complete) << "while its own pool is busy";

  const auto wrapper = NetworkTestRequest::Make(Url("/left"));
  const auto caller = NetworkTestRequest::Make(Url("/left"));
  m_proxy->RequestResource(wrapper, 10);
  m_proxy->RequestResource(caller, 10);
  EXPECT_TRUE(m_proxy->CancelQueuedRequest(wrapper));
  EXPECT_FALSE(m_proxy->CancelQueuedRequest(wrapper));
  EXPECT_TRUE(m_proxy->IsPending(Url("/left")));
  m_proxy->CancelRequest(caller);
  EXPECT_FALSE(m_proxy->IsPending(Url("/left")));

  ReleasePool(*m_proxy, downloads);
  m_proxy.reset();
  EXPECT_EQ(queued->Completions(), 1);
  EXPECT_EQ(Server().Count("/tile"), 1u);
  EXPECT_EQ(wrapper->Completions() + caller->Completions(), 0);
  EXPECT_EQ(Server().Count("/left"), 0u);
}

// A cancelled request must not take the place of a live one of the same
// name: the cancelled task runs first (higher priority) and must do nothing.
TEST_F(KxNetworkResourceProxyTest, ACancelledRequestNeverRunsAndLeavesALaterOneOfItsNameLive) {
  Server().SetRoute("/tile", ScriptedResponse::Ok("tile"));
  const auto downloads = OccupyPool(*m_proxy, Server(), "default");
  const auto cancelled = NetworkTestRequest::Make(Url("/tile"));
  const auto live = NetworkTestRequest::Make(Url("/tile"));
  m_proxy->RequestResource(cancelled, 20);
  EXPECT_TRUE(m_proxy->IsPending(Url("/tile")));
  m_proxy->CancelRequest(cancelled);
  EXPECT_FALSE(m_proxy->IsPending(Url("/tile")));
  m_proxy->RequestResource(live, 10);
  EXPECT_TRUE(m_proxy->IsPending(Url("/tile")));
  // Requested, cancelled and requested again: runs once, for the new request.
  Server().SetRoute("/again", ScriptedResponse::Ok("again"));
  const auto again = NetworkTestRequest::Make(Url("/again"));
  m_proxy->RequestResource(again, 20);
  m_proxy->CancelRequest(again);
  m_proxy->RequestResource(again, 20);

  ReleasePool(*m_proxy, downloads);
  EXPECT_EQ(live->Wait(kWaitMs), eKxMapRequestResult_Complete);
  EXPECT_EQ(again->Wait(kWaitMs), eKxMapRequestResult_Complete);
  // Whatever was still to run has run or was dropped once the proxy is gone.
  m_proxy.reset();
  // Cancelled while they ran: aborted, never completed.
  for (const auto& download : downloads) EXPECT_EQ(download->Completions(), 0);
  EXPECT_EQ(cancelled->Completions(), 0);
  EXPECT_EQ(live->Completions(), 1);
  EXPECT_EQ(again->Completions(), 1);
  EXPECT_EQ(Server().Count("/tile"), 1u);
  EXPECT_EQ(Server().Count("/again"), 1u);
}

// What a caching wrapper needs: withdraw its request while it is queued, and
// let a running download go on to the end.
TEST_F(KxNetworkResourceProxyTest, CancelQueuedRequestLeavesARunningDownloadAlone) {
  ScriptedResponse short_trickle = ScriptedResponse::Ok("0123456789");
  short_trickle.trickleBytes = 2;
  short_trickle.trickleInterval = std::chrono::milliseconds(20);
  Server().SetRoute("/short", short_trickle);
  const auto running = NetworkTestRequest::Make(Url("/short"));
  m_proxy->RequestResource(running, 10);
  ASSERT_TRUE(Server().WaitForRequests("/short", 1));
  EXPECT_FALSE(m_proxy->CancelQueuedRequest(running));
  EXPECT_EQ(running->Wait(kWaitMs), eKxMapRequestResult_Complete);
  EXPECT_EQ(running->Bytes(), "0123456789");

  Server().SetRoute("/tile", ScriptedResponse::Ok("tile"));
  const auto downloads = OccupyPool(*m_proxy, Server(), "default");
  const auto queued = NetworkTestRequest::Make(Url("/tile"));
  m_proxy->RequestResource(queued, 10);
  EXPECT_TRUE(m_proxy->CancelQueuedRequest(queued));
  EXPECT_FALSE(m_proxy->CancelQueuedRequest(queued));
  ReleasePool(*m_proxy, downloads);
  m_proxy.reset();
  EXPECT_EQ(queued->Completions(), 0);
  EXPECT_EQ(Server().Count("/tile"), 0u);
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
