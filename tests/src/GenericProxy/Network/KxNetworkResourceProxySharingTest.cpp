// Requests of one name while its transfer runs or waits: they share the
// transfer and its answer, and a cancel, before or while it runs, takes
// away only the request cancelled.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "GenericProxy/Network/KxNetworkResourceProxy.h"
#include "RenderEngine/Proxy/KxMapNetworkReturns.h"
#include "src/GenericProxy/Network/NetworkProxyTest.h"
#include "support/HeldAnswers.h"
#include "support/NetworkTestRequest.h"
#include "support/TileServerFixture.h"
#include "url/AbstractUrl.h"
#include "url/AbstractUrlFactory.h"
#include "url/KxUrlStatistics.h"
#include "url/UrlCreator.h"

using Kx::Test::HeldAnswers;
using Kx::Test::NetworkTestRequest;
using Kx::Test::OccupyPool;
using Kx::Test::ReleasePool;
using Kx::Tools::RecordedRequest;
using Kx::Tools::ScriptedResponse;
using Kx::Url::UrlCreator;

namespace {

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

}  // namespace
