#include "GenericProxy/Network/KxCachingNetworkResourceProxy.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "GenericProxy/Cache/KxCache.h"
#include "GenericProxy/Network/KxGenericResourceProxy.h"
#include "support/FakeTime.h"
#include "support/HeldAnswers.h"
#include "support/LogCapture.h"
#include "support/NetworkTestRequest.h"
#include "support/QuotaVfs.h"
#include "support/TempDir.h"
#include "support/TestCertificates.h"
#include "support/TileServerFixture.h"
#include "tileserver/HttpDate.h"
#include "url/DefaultUrl.h"

using Kx::Foundation::LogLevel_Verbose;
using Kx::Test::FakeTime;
using Kx::Test::FakeTimeFactory;
using Kx::Test::HeldAnswers;
using Kx::Test::LogCapture;
using Kx::Test::NetworkTestRequest;
using Kx::Test::OccupyPool;
using Kx::Test::ReleasePool;
using Kx::Test::QuotaVfs;
using Kx::Test::ResourceOf;
using Kx::Test::TempDir;
using Kx::Test::TopicLevelScope;
using Kx::Tools::RecordedRequest;
using Kx::Tools::ScriptedResponse;

namespace {

// Once set, the next write of an entry's row (an insert or an update) fails
// as a failing disk fails it.
std::atomic<bool> s_failNextRowWrite{false};

}  // namespace

extern "C" int sqlite3_step(sqlite3_stmt* statement) {
  static const auto next = reinterpret_cast<int (*)(sqlite3_stmt*)>(dlsym(RTLD_NEXT, "sqlite3_step"));
  if (s_failNextRowWrite.load()) {
    const char* text = sqlite3_sql(statement);
    const bool rowWrite = text && (std::strncmp(text, "INSERT INTO entries ", 20) == 0 ||
                                   std::strncmp(text, "UPDATE entries SET modifyTime", 29) == 0);
    if (rowWrite && s_failNextRowWrite.exchange(false)) return SQLITE_IOERR;
  }
  return next(statement);
}

namespace {

constexpr long kWaitMs = 10000;

long Now() { return static_cast<long>(std::time(nullptr)); }

std::string Text(const KxMapResource& resource) {
  return resource.data ? std::string(reinterpret_cast<const char*>(resource.data.get()), resource.length) : "";
}

// A reader that refuses bytes beginning with "<", as a tile reader refuses
// an error page: it completes with Fail in place of Complete.
class PickyRequest : public NetworkTestRequest {
 public:
  using NetworkTestRequest::NetworkTestRequest;
  void SetRequestResult(eKxMapRequestResult result) override {
    if (result == eKxMapRequestResult_Complete && Bytes().rfind("<", 0) == 0) {
      RefuseResource();
      result = eKxMapRequestResult_Fail;
    }
    NetworkTestRequest::SetRequestResult(result);
  }
};

// The whole chain: generic proxy, caching proxy, network proxy, loopback server.
class CachingChainTest : public Kx::Test::TileServerTest {
 protected:
  void SetUp() override {
    TileServerTest::SetUp();
    m_proxy->AddCache(m_cache);
  }

  std::shared_ptr<NetworkTestRequest> Request(const std::string& path, const std::string& source = "default",
                                              unsigned priority = 10) {
    auto request = NetworkTestRequest::Make(Url(path), source);
    m_proxy->RequestResource(request, priority);
    return request;
  }
  std::shared_ptr<NetworkTestRequest> Fetch(const std::string& path, const std::string& source = "default") {
    auto request = Request(path, source);
    request->Wait(kWaitMs);
    return request;
  }

  // The expiry column of the URL's row; none without a row.
  std::optional<int64_t> ExpireTime(const std::string& path) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(m_cache->GetFullPath().c_str(), &db), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT expireTime FROM entries WHERE name = ?", -1, &statement, nullptr);
    const std::string url = Url(path);
    sqlite3_bind_text(statement, 1, url.c_str(), -1, SQLITE_TRANSIENT);
    std::optional<int64_t> expiry;
    if (sqlite3_step(statement) == SQLITE_ROW) expiry = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return expiry;
  }

  void Damage(const std::string& path, const char* update) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(m_cache->GetFullPath().c_str(), &db), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, update, -1, &statement, nullptr), SQLITE_OK);
    const std::string url = Url(path);
    sqlite3_bind_text(statement, 1, url.c_str(), -1, SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
    sqlite3_finalize(statement);
    sqlite3_close(db);
  }

  TempDir m_dir;
  std::shared_ptr<KxCache> m_cache = std::make_shared<KxCache>("cache.db", m_dir.Path());
  std::shared_ptr<KxGenericResourceProxy> m_proxy = KxGenericResourceProxy::Create(nullptr, 4);
};

TEST_F(CachingChainTest, FreshEntryIsServedWithoutHttp) {
  m_cache->Store(Url("/fresh"), ResourceOf("cached bytes"), Now() + 600);
  const auto request = Fetch("/fresh");
  EXPECT_EQ(request->GetResult(), eKxMapRequestResult_Complete);
  EXPECT_EQ(request->Bytes(), "cached bytes");
  EXPECT_EQ(Server().Count("/fresh"), 0u);
}

TEST_F(CachingChainTest, FailedDownloadsWithoutACopy) {
  const std::string refused = RefusedUrl("/down");
  ASSERT_FALSE(refused.empty());

  struct Case {
    const char* what;
    std::string url;
    std::optional<ScriptedResponse> answer;  // none: nothing listens
    eKxMapRequestResult result;
    bool serverRefused = false;
    bool unanswered = false;
  };
  const Case cases[] = {
      // A server that cannot answer now says nothing about the tile: it is
      // tried again later rather than marked missing for good.
      {"503", Url("/b"), ScriptedResponse::Status(503), eKxMapRequestResult_Fail},
      {"no connection", refused + "?no-copy", std::nullopt, eKxMapRequestResult_Fail, false, true},
      // The caller learns that the server refused it.
      {"403", Url("/e"), ScriptedResponse::Status(403), eKxMapRequestResult_Fail, true},
      {"404", Url("/c"), ScriptedResponse::Status(404), eKxMapRequestResult_NotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.answer) Server().SetRoute(c.url.substr(Url("").size()), *c.answer);
    auto request = NetworkTestRequest::Make(c.url);
    m_proxy->RequestResource(request, 10);
    EXPECT_EQ(request->Wait(kWaitMs), c.result);
    EXPECT_EQ(request->Bytes(), "");
    EXPECT_EQ(request->Completions(), 1);
    EXPECT_EQ(request->ServerRefused(), c.serverRefused);
    EXPECT_EQ(request->Unanswered().has_value(), c.unanswered);
  }
}

// What the device holds is the answer at once, whatever its age, and
// whatever the server does meanwhile: the entry is asked again behind it.
// An answer that differs replaces it, and the requester is told; one the
// server fails, or none at all, keeps it.
TEST_F(CachingChainTest, AnExpiredCopyIsTheAnswerAtOnceAndIsAskedAgainBehindIt) {
  const std::string refused = RefusedUrl("/down");
  ASSERT_FALSE(refused.empty());

  struct Case {
    const char* what;
    std::string url;
    std::optional<ScriptedResponse> answer;  // none: nothing listens
    bool replaced;
    eKxMapRequestResult next;  // the answer of the request after the refresh
    std::string nextBytes;
  };
  const Case cases[] = {
      {"new bytes", Url("/new"), ScriptedResponse::Ok("new"), true, eKxMapRequestResult_Complete, "new"},
      {"the same bytes", Url("/same"), ScriptedResponse::Ok("old"), false, eKxMapRequestResult_Complete, "old"},
      {"503", Url("/a"), ScriptedResponse::Status(503), false, eKxMapRequestResult_Complete, "old"},
      {"403", Url("/d"), ScriptedResponse::Status(403), false, eKxMapRequestResult_Complete, "old"},
      {"no connection", refused, std::nullopt, false, eKxMapRequestResult_Complete, "old"},
      // The server says it is gone: that is kept, and answers from now on.
      {"404", Url("/c"), ScriptedResponse::Status(404), true, eKxMapRequestResult_NotFound, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = c.url.substr(c.url.find('/', 7));
    HeldAnswers held;
    if (c.answer) Server().SetHandler(path, held.Hold([answer = *c.answer](const RecordedRequest&) { return answer; }));
    m_cache->Store(c.url, ResourceOf("old"), Now() - 10);
    auto request = NetworkTestRequest::Make(c.url);
    m_proxy->RequestResource(request, 10);
    // Answered while the server still holds its answer.
    EXPECT_EQ(request->Wait(kWaitMs), eKxMapRequestResult_Complete);
    EXPECT_EQ(request->Bytes(), "old");
    if (c.answer) {
      ASSERT_TRUE(Server().WaitForRequests(path, 1));
      held.Release();
    }
    if (c.replaced) EXPECT_TRUE(request->WaitReplaced(kWaitMs));
    // Refreshed, or being refreshed: not asked again.
    auto next = NetworkTestRequest::Make(c.url);
    m_proxy->RequestResource(next, 10);
    EXPECT_EQ(next->Wait(kWaitMs), c.next);
    EXPECT_EQ(next->Bytes(), c.nextBytes);
    if (c.answer) EXPECT_EQ(Server().Count(path), 1u);
  }
}

// Another process (here another connection to the file) may store an
// answer for an entry while this one refreshes it behind what it served.
// Whoever writes first, the entry keeps the answer to the request the
// device sent last, whatever the servers' Date lines say, and the requester
// is told to ask again, as the entry then holds other bytes than it was
// served; a write that fails leaves the entry as it was.
TEST_F(CachingChainTest, ARefreshRedrawsWhatTheEntryHoldsWhoeverWroteIt) {
  FakeTime& clock = FakeTimeFactory::Install();
  KxCache other("cache.db", m_dir.Path());
  ASSERT_TRUE(other.IsOpen());
  const long asked = Now();
  const auto dated = [](ScriptedResponse answer, long made) {
    answer.headers = {{"Date", Kx::Tools::FormatHttpDate(made)}};
    return answer;
  };
  struct Case {
    const char* what;
    ScriptedResponse answer;  // the refresh's, asked for at `asked` and held until the other process stored "new"
    long otherAsked;          // when the other process asked for "new"
    bool failWrite;
  };
  const Case cases[] = {
      {"the same answer", ScriptedResponse::Ok("new"), asked + 10, false},
      {"an older answer dated later", dated(ScriptedResponse::Status(404), asked + 3600), asked + 10, false},
      {"a failure", ScriptedResponse::Status(503), asked + 10, false},
      {"a newer answer whose write fails", ScriptedResponse::Ok("newest"), asked - 10, true},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    const std::string path = "/shared/" + std::to_string(i);
    HeldAnswers held;
    Server().SetHandler(path, held.Hold([answer = c.answer](const RecordedRequest&) { return answer; }));
    clock.SetTime(asked);
    m_cache->Store(Url(path), ResourceOf("old"), asked - 10);
    const auto request = Fetch(path);
    EXPECT_EQ(request->Bytes(), "old");
    ASSERT_TRUE(Server().WaitForRequests(path, 1));
    clock.SetTime(asked + 20);
    ASSERT_TRUE(other.StoreNewest(Url(path), ResourceOf("new"), asked + 600, c.otherAsked));
    s_failNextRowWrite = c.failWrite;
    held.Release();
    EXPECT_TRUE(request->WaitReplaced(kWaitMs));
    EXPECT_EQ(Fetch(path)->Bytes(), "new");
    EXPECT_EQ(Text(other.Find(Url(path)).second), "new");
    EXPECT_EQ(Server().Count(path), 1u);
  }
}

TEST_F(CachingChainTest, DownloadIsStoredWithItsExpiryAndServedFromTheCacheNext) {
  Server().SetRoute("/forever", ScriptedResponse::Ok("kept bytes"));
  ScriptedResponse tenMinutes = ScriptedResponse::Ok("for a while");
  tenMinutes.headers = {{"Cache-Control", "max-age=600"}};
  Server().SetRoute("/while", tenMinutes);

  EXPECT_EQ(Fetch("/forever")->GetResult(), eKxMapRequestResult_Complete);
  EXPECT_EQ(ExpireTime("/forever"), KxCache::kNoExpiry);
  const long before = Now();
  EXPECT_EQ(Fetch("/while")->GetResult(), eKxMapRequestResult_Complete);
  const std::optional<int64_t> expiry = ExpireTime("/while");
  ASSERT_TRUE(expiry);
  EXPECT_GE(*expiry, before + 600);
  EXPECT_LE(*expiry, Now() + 600);

  // Stored before the first request completed: the second finds it.
  for (const char* path : {"/forever", "/while"}) {
    const auto again = Fetch(path);
    EXPECT_EQ(again->GetResult(), eKxMapRequestResult_Complete);
    EXPECT_EQ(Server().Count(path), 1u) << path;
  }
  EXPECT_EQ(Fetch("/forever")->Bytes(), "kept bytes");
}

// A download stored while the date was set ahead keeps the lifetime it was
// given once the date is put right, by the device clock: it is fresh until
// that has passed, and then asked again behind the copy it serves, here to
// learn the tile is gone; the request after that finds so.
TEST_F(CachingChainTest, ADownloadStoredWhileTheDateWasAheadKeepsItsLifetimeOnceItIsPutRight) {
  FakeTime& clock = FakeTimeFactory::Install();
  clock.SetDeviceTime(1000000);
  for (const long ahead : {600L, 3600L, 365L * 86400}) {
    SCOPED_TRACE(ahead);
    const std::string path = "/traffic/" + std::to_string(ahead);
    ScriptedResponse minute = ScriptedResponse::Ok("bands");
    minute.headers = {{"Cache-Control", "max-age=60"}};
    Server().SetRoute(path, minute);
    const long right = Now();
    clock.SetTime(right + ahead);
    EXPECT_EQ(Fetch(path)->Bytes(), "bands");
    clock.SetTime(right);
    Server().SetRoute(path, ScriptedResponse::Status(404));
    clock.Pass(59);
    EXPECT_EQ(m_cache->GetStatus(Url(path)), eKxCacheDataStatus_InStore);
    clock.Pass(1);
    EXPECT_EQ(m_cache->GetStatus(Url(path)), eKxCacheDataStatus_Expired);
    const auto served = Fetch(path);
    EXPECT_EQ(served->Bytes(), "bands");
    EXPECT_TRUE(served->WaitReplaced(kWaitMs));
    EXPECT_EQ(Fetch(path)->GetResult(), eKxMapRequestResult_NotFound);
    EXPECT_EQ(Server().Count(path), 2u);
  }
}

// The server's "there is none" is kept as an entry, with the lifetime the
// answer states, else the request's default (live data) or a day: it
// answers as not found while fresh, with the server away too, and is not
// asked again until it expires.
TEST_F(CachingChainTest, NotFoundIsKeptWithALifetimeOfItsOwn) {
  ScriptedResponse minutes = ScriptedResponse::Status(404);
  minutes.headers = {{"Cache-Control", "max-age=600"}};
  Server().SetRoute("/stated", minutes);
  Server().SetRoute("/unstated", ScriptedResponse::Status(404));
  Server().SetRoute("/live", ScriptedResponse::Status(404));
  struct Case {
    const char* path;
    std::optional<long> defaultLifetime;
    long lifetime;
  };
  const Case cases[] = {{"/stated", std::nullopt, 600}, {"/unstated", std::nullopt, 86400}, {"/live", 120, 120}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const long before = Now();
    auto request = NetworkTestRequest::Make(Url(c.path));
    if (c.defaultLifetime) request->SetDefaultLifetime(*c.defaultLifetime);
    m_proxy->RequestResource(request, 10);
    EXPECT_EQ(request->Wait(kWaitMs), eKxMapRequestResult_NotFound);
    const std::optional<int64_t> expiry = ExpireTime(c.path);
    ASSERT_TRUE(expiry);
    EXPECT_GE(*expiry, before + c.lifetime);
    EXPECT_LE(*expiry, Now() + c.lifetime);
  }
  ASSERT_TRUE(Server().SetOutage(Kx::Tools::TileServer::Outage::Refused));
  for (const Case& c : cases) EXPECT_EQ(Fetch(c.path)->GetResult(), eKxMapRequestResult_NotFound) << c.path;
  ASSERT_TRUE(Server().SetOutage(Kx::Tools::TileServer::Outage::None));
  for (const Case& c : cases) {
    EXPECT_EQ(Fetch(c.path)->GetResult(), eKxMapRequestResult_NotFound) << c.path;
    EXPECT_EQ(Server().Count(c.path), 1u) << c.path;
  }
}

// Live data without a stated expiry is kept for its default lifetime; a
// stated one holds.
TEST_F(CachingChainTest, AnAnswerWithoutExpiryIsKeptForTheDefaultLifetimeOfItsRequest) {
  ScriptedResponse stated = ScriptedResponse::Ok("flows");
  stated.headers = {{"Cache-Control", "max-age=600"}};
  Server().SetRoute("/stated", stated);
  Server().SetRoute("/unstated", ScriptedResponse::Ok("flows"));
  for (const auto& [path, lifetime] : {std::pair<const char*, long>{"/stated", 600}, {"/unstated", 120}}) {
    SCOPED_TRACE(path);
    const long before = Now();
    auto request = NetworkTestRequest::Make(Url(path));
    request->SetDefaultLifetime(120);
    m_proxy->RequestResource(request, 10);
    EXPECT_EQ(request->Wait(kWaitMs), eKxMapRequestResult_Complete);
    const std::optional<int64_t> expiry = ExpireTime(path);
    ASSERT_TRUE(expiry);
    EXPECT_GE(*expiry, before + lifetime);
    EXPECT_LE(*expiry, Now() + lifetime);
  }
}

// A request that revalidates (the host's reload of live data) asks the
// server whatever the entry's expiry: its answer replaces a fresh entry,
// "there is none" too. Without an answer the entry is the answer.
TEST_F(CachingChainTest, ARevalidationAsksTheServerWhateverTheExpiry) {
  struct Case {
    const char* path;
    std::optional<ScriptedResponse> answer;  // none: the server refuses connections
    eKxMapRequestResult result;
    std::string bytes;
  };
  const Case cases[] = {
      {"/flows", ScriptedResponse::Ok("free flow"), eKxMapRequestResult_Complete, "free flow"},
      {"/over", ScriptedResponse::Status(404), eKxMapRequestResult_NotFound, ""},
      {"/away", std::nullopt, eKxMapRequestResult_Complete, "old jam"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    m_cache->Store(Url(c.path), ResourceOf("old jam"), Now() + 600);
    if (c.answer) Server().SetRoute(c.path, *c.answer);
    ASSERT_TRUE(Server().SetOutage(c.answer ? Kx::Tools::TileServer::Outage::None
                                            : Kx::Tools::TileServer::Outage::Refused));
    auto reload = NetworkTestRequest::Make(Url(c.path));
    reload->SetRevalidate(true);
    m_proxy->RequestResource(reload, 10);
    EXPECT_EQ(reload->Wait(kWaitMs), c.result);
    EXPECT_EQ(reload->Bytes(), c.bytes);
    // What the next request finds, without asking.
    const auto next = Fetch(c.path);
    EXPECT_EQ(next->GetResult(), c.result);
    EXPECT_EQ(next->Bytes(), c.bytes);
    EXPECT_EQ(Server().Count(c.path), c.answer ? 1u : 0u);
  }
}

// A refresh that finds no answer at all is asked again on its back-off,
// and at once when the server answers another request, each name once.
TEST_F(CachingChainTest, ARefreshWithoutAnswerIsAskedAgainOnItsBackOffOrOnceTheNetworkIsBack) {
  FakeTime& clock = FakeTimeFactory::Install();
  for (const bool networkBack : {false, true}) {
    SCOPED_TRACE(networkBack ? "the network is back" : "its back-off");
    clock.Set(1000000);
    const std::string path = networkBack ? "/back/tile" : "/backoff/tile";
    m_cache->Store(Url(path), ResourceOf("old"), Now() - 10);
    Server().SetRoute(path, ScriptedResponse::Ok("new"));
    Server().SetRoute("/other", ScriptedResponse::Ok("other"));
    TopicLevelScope info("KxCachingNetworkResourceProxy", Kx::Foundation::LogLevel_Info);
    LogCapture log;
    ASSERT_TRUE(Server().SetOutage(Kx::Tools::TileServer::Outage::Refused));
    // Two requesters of the name: one refresh.
    const auto first = Fetch(path);
    const auto second = Fetch(path);
    EXPECT_EQ(first->Bytes(), "old");
    EXPECT_EQ(second->Bytes(), "old");
    ASSERT_TRUE(log.WaitFor("refresh(\"" + Url(path) + "\"): no answer, again in 5 s"));
    ASSERT_TRUE(Server().SetOutage(Kx::Tools::TileServer::Outage::None));
    // Nothing is due before the back-off, and the server's return is not
    // known before it answers.
    clock.Set(1000000 + 4000);
    m_proxy->Poll();
    EXPECT_FALSE(first->WaitReplaced(0));
    EXPECT_EQ(Server().Count(path), 0u);
    if (networkBack) {
      EXPECT_EQ(Fetch("/other")->Bytes(), "other");
    } else {
      clock.Set(1000000 + 5001);
    }
    m_proxy->Poll();
    EXPECT_TRUE(first->WaitReplaced(kWaitMs));
    EXPECT_TRUE(second->WaitReplaced(kWaitMs));
    m_proxy->Poll();
    EXPECT_EQ(Server().Count(path), 1u);
    EXPECT_EQ(Fetch(path)->Bytes(), "new");
  }
}

// A prefetch keeps what it learns as a request does: "there is none", so
// that an area prefetched at the edge of the data answers offline as it did
// online; and live data for its default lifetime.
TEST_F(CachingChainTest, APrefetchKeepsNotFoundAndLiveDataForItsLifetime) {
  TopicLevelScope info("KxCache", Kx::Foundation::LogLevel_Info);
  LogCapture log;
  Server().SetRoute("/none", ScriptedResponse::Status(404));
  Server().SetRoute("/flows", ScriptedResponse::Ok("flows"));
  const long before = Now();
  m_proxy->RequestResourcePrefetch(Url("/none"), "cache.db", 10);
  m_proxy->RequestLivePrefetch(Url("/flows"), "cache.db", 10, 120);
  ASSERT_TRUE(log.WaitFor("Inserted " + Url("/none")));
  ASSERT_TRUE(log.WaitFor("Inserted " + Url("/flows")));
  const std::optional<int64_t> expiry = ExpireTime("/flows");
  ASSERT_TRUE(expiry);
  EXPECT_GE(*expiry, before + 120);
  EXPECT_LE(*expiry, Now() + 120);
  ASSERT_TRUE(Server().SetOutage(Kx::Tools::TileServer::Outage::Refused));
  EXPECT_EQ(Fetch("/none")->GetResult(), eKxMapRequestResult_NotFound);
  EXPECT_EQ(Fetch("/flows")->Bytes(), "flows");
}

TEST_F(CachingChainTest, EmptyBodyCompletesButIsNotStored) {
  Server().SetRoute("/empty", ScriptedResponse::Ok(""));
  const auto first = Fetch("/empty");
  EXPECT_EQ(first->GetResult(), eKxMapRequestResult_Complete);
  EXPECT_EQ(first->Bytes(), "");
  EXPECT_EQ(m_cache->GetStatus(Url("/empty")), eKxCacheDataStatus_NotInStore);
  // Once the server has content, it is served and kept.
  Server().SetRoute("/empty", ScriptedResponse::Ok("content"));
  EXPECT_EQ(Fetch("/empty")->Bytes(), "content");
  EXPECT_EQ(m_cache->GetStatus(Url("/empty")), eKxCacheDataStatus_InStore);
}

TEST_F(CachingChainTest, DamagedFreshEntryIsDeletedAndDownloadedAgain) {
  const std::pair<const char*, const char*> damages[] = {
      {"/corrupt", "UPDATE entries SET crc = crc + 1 WHERE name = ?"},
      {"/missing", "UPDATE entries SET data = NULL WHERE name = ?"},
  };
  for (const auto& [path, damage] : damages) {
    SCOPED_TRACE(path);
    Server().SetRoute(path, ScriptedResponse::Ok("good bytes"));
    m_cache->Store(Url(path), ResourceOf("bad bytes"), Now() + 600);
    Damage(path, damage);
    const auto request = Fetch(path);
    EXPECT_EQ(request->GetResult(), eKxMapRequestResult_Complete);
    EXPECT_EQ(request->Bytes(), "good bytes");
    EXPECT_EQ(Server().Count(path), 1u);
    const auto [status, resource] = m_cache->Find(Url(path));
    EXPECT_EQ(status, eKxCacheDataStatus_InStore);
  }
}

// A portal's sign-in page answered with 200 fails its reader and leaves no
// row, whether it came from the server, from a fresh row or as the stale
// copy a failed download falls back on; once the server answers properly
// the answer is taken and kept.
TEST_F(CachingChainTest, BytesTheReaderRefusesFailAndLeaveNoRow) {
  const std::string page = "<html><body>Sign in to continue</body></html>";
  struct Case {
    const char* what;
    const char* path;
    std::optional<long> storedExpiry;
    ScriptedResponse answer;
    size_t downloads;
  };
  const Case cases[] = {
      {"downloaded", "/portal", std::nullopt, ScriptedResponse::Ok(page), 1},
      {"a fresh row", "/row", Now() + 600, ScriptedResponse::Ok("unused"), 0},
      // Served at once, and asked again behind it.
      {"a stale row", "/stale", Now() - 10, ScriptedResponse::Status(503), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Server().SetRoute(c.path, c.answer);
    if (c.storedExpiry) m_cache->Store(Url(c.path), ResourceOf(page), *c.storedExpiry);
    const auto request = std::make_shared<PickyRequest>(Url(c.path));
    m_proxy->RequestResource(request, 10);
    EXPECT_EQ(request->Wait(kWaitMs), eKxMapRequestResult_Fail);
    EXPECT_EQ(request->Completions(), 1);
    if (c.downloads) EXPECT_TRUE(Server().WaitForRequests(c.path, c.downloads));
    EXPECT_EQ(Server().Count(c.path), c.downloads);
    EXPECT_EQ(m_cache->GetStatus(Url(c.path)), eKxCacheDataStatus_NotInStore);
  }

  Server().SetRoute("/portal", ScriptedResponse::Ok("tile bytes"));
  const auto repaired = std::make_shared<PickyRequest>(Url("/portal"));
  m_proxy->RequestResource(repaired, 10);
  EXPECT_EQ(repaired->Wait(kWaitMs), eKxMapRequestResult_Complete);
  EXPECT_EQ(repaired->Bytes(), "tile bytes");
  EXPECT_EQ(m_cache->GetStatus(Url("/portal")), eKxCacheDataStatus_InStore);
}

TEST_F(CachingChainTest, PrefetchSendsNothingForACachedOrPendingUrl) {
  TopicLevelScope verbose("KxCachingNetworkResourceProxy", LogLevel_Verbose);
  LogCapture log;
  m_cache->Store(Url("/cached"), ResourceOf("x"));
  m_proxy->RequestResourcePrefetch(Url("/cached"), "cache.db", 10);
  EXPECT_TRUE(log.Contains("RequestResourcePrefetch(\"" + Url("/cached") + "\"): already in cache"));

  const auto downloads = OccupyPool(*m_proxy, Server(), "default");
  m_proxy->RequestResourcePrefetch(Url("/pending"), "cache.db", 10);
  EXPECT_TRUE(log.Contains("): queueing request"));
  m_proxy->RequestResourcePrefetch(Url("/pending"), "cache.db", 10);
  EXPECT_EQ(log.Count("RequestResourcePrefetch(\"" + Url("/pending") + "\"): request already pending"), 1u);
  ReleasePool(*m_proxy, downloads);
  EXPECT_EQ(Server().Count("/cached"), 0u);
}

TEST_F(CachingChainTest, EachRequestDownloadsOnThePoolOfItsOwnSource) {
  // The raster downloads go through the cache, so their wrappers hold the
  // raster pool, not a shared one.
  const auto raster = OccupyPool(*m_proxy, Server(), "raster", "cache.db");
  Server().SetRoute("/vector", ScriptedResponse::Ok("vector tile"));
  Server().SetRoute("/uncached", ScriptedResponse::Ok("uncached tile"));

  const auto cached = Fetch("/vector", "vector");
  EXPECT_EQ(cached->GetResult(), eKxMapRequestResult_Complete);
  EXPECT_EQ(m_cache->GetStatus(Url("/vector")), eKxCacheDataStatus_InStore);

  auto uncached = NetworkTestRequest::Make(Url("/uncached"), "vector");
  uncached->UseNoCache();
  m_proxy->RequestResource(uncached, 10);
  EXPECT_EQ(uncached->Wait(kWaitMs), eKxMapRequestResult_Complete);
  EXPECT_EQ(uncached->Bytes(), "uncached tile");
  EXPECT_EQ(m_cache->GetStatus(Url("/uncached")), eKxCacheDataStatus_NotInStore);
  // Teardown ends the raster downloads.
}

// Each caller's request goes to the network in a wrapper of its own; the
// wrappers of one URL share one download all the same, each caller gets its
// bytes, and a caller cancelled while the download waits in its queue leaves
// it to the others.
TEST_F(CachingChainTest, CallersOfOneUrlShareOneDownload) {
  HeldAnswers held;
  Server().SetHandler("/held/", held.Hold([](const RecordedRequest&) { return ScriptedResponse::Ok("tile"); }));
  const auto first = Request("/held/tile");
  ASSERT_TRUE(Server().WaitForRequests("/held/tile", 1));
  const auto second = Request("/held/tile", "vector");
  held.ReleaseAllBut({});
  for (const auto& request : {first, second}) {
    EXPECT_EQ(request->Wait(kWaitMs), eKxMapRequestResult_Complete);
    EXPECT_EQ(request->Bytes(), "tile");
  }
  EXPECT_EQ(Server().Count("/held/tile"), 1u);
  EXPECT_EQ(m_cache->GetStatus(Url("/held/tile")), eKxCacheDataStatus_InStore);

  Server().SetRoute("/queued", ScriptedResponse::Ok("queued"));
  const auto downloads = OccupyPool(*m_proxy, Server(), "default");
  const auto cancelled = Request("/queued");
  const auto kept = Request("/queued");
  m_proxy->CancelRequest(cancelled);
  ReleasePool(*m_proxy, downloads);
  EXPECT_EQ(kept->Wait(kWaitMs), eKxMapRequestResult_Complete);
  EXPECT_EQ(kept->Bytes(), "queued");
  EXPECT_EQ(Server().Count("/queued"), 1u);
  EXPECT_EQ(cancelled->Completions(), 0);
}

// A caller cancelled while its download runs is not completed by it: the
// download goes on for the others and fills the cache, and a caller that
// was cancelled and asked again, the same object, is completed once.
TEST_F(CachingChainTest, ACallerCancelledWhileItsDownloadRunsIsNotCompletedByIt) {
  HeldAnswers held;
  Server().SetHandler("/held/", held.Hold([](const RecordedRequest&) { return ScriptedResponse::Ok("tile"); }));
  const auto cancelled = Request("/held/tile");
  ASSERT_TRUE(Server().WaitForRequests("/held/tile", 1));
  const auto reloaded = Request("/held/tile");
  m_proxy->CancelRequest(cancelled);
  m_proxy->CancelRequest(reloaded);
  m_proxy->RequestResource(reloaded, 10);
  held.Release();
  EXPECT_EQ(reloaded->Wait(kWaitMs), eKxMapRequestResult_Complete);
  EXPECT_EQ(reloaded->Bytes(), "tile");
  m_proxy.reset();
  EXPECT_EQ(reloaded->Completions(), 1);
  EXPECT_EQ(cancelled->Completions(), 0);
  EXPECT_EQ(Server().Count("/held/tile"), 1u);
  EXPECT_EQ(m_cache->GetStatus(Url("/held/tile")), eKxCacheDataStatus_InStore);
}

TEST_F(CachingChainTest, CancelWithdrawsAQueuedDownload) {
  Server().SetRoute("/cancelled", ScriptedResponse::Ok("never"));
  Server().SetRoute("/after", ScriptedResponse::Ok("after"));
  const auto downloads = OccupyPool(*m_proxy, Server(), "default");
  // Queued ahead of everything that follows.
  const auto cancelled = Request("/cancelled", "default", 1000);
  m_proxy->CancelRequest(cancelled);
  ReleasePool(*m_proxy, downloads);
  std::vector<std::shared_ptr<NetworkTestRequest>> after;
  for (int i = 0; i < 4; ++i) after.push_back(Request("/after", "default", 1));
  for (const auto& request : after) EXPECT_EQ(request->Wait(kWaitMs), eKxMapRequestResult_Complete);
  EXPECT_EQ(Server().Count("/cancelled"), 0u);
  EXPECT_EQ(cancelled->Completions(), 0);
}

// An https server whose certificate is not trusted gives a failed request,
// a log line that names the URL and why, and nothing in the cache; once its
// authority is trusted, the same URL is fetched and kept.
TEST_F(CachingChainTest, AnUnverifiedHttpsServerFailsAndIsNotCached) {
  const Kx::Test::TestCertificates certificates(m_dir.Path(), "loopback");
  ASSERT_TRUE(certificates.IsValid()) << certificates.Error();
  Kx::Tools::TileServer::Options options;
  options.certificateFile = certificates.CertificateFile();
  options.privateKeyFile = certificates.PrivateKeyFile();
  Kx::Tools::TileServer server(options);
  ASSERT_TRUE(server.Start());
  server.SetRoute("/tile", ScriptedResponse::Ok("tile bytes"));
  const std::string url = server.Url("/tile?key=s3cret");
  struct SystemAuthoritiesAgain {
    ~SystemAuthoritiesAgain() { Kx::Url::DefaultUrl::SetCertificateAuthorityFile(""); }
  } restore;

  LogCapture log;
  const auto untrusted = NetworkTestRequest::Make(url);
  m_proxy->RequestResource(untrusted, 10);
  EXPECT_EQ(untrusted->Wait(kWaitMs), eKxMapRequestResult_Fail);
  EXPECT_FALSE(untrusted->HasBytes());
  EXPECT_EQ(untrusted->Completions(), 1);
  EXPECT_EQ(m_cache->GetStatus(url), eKxCacheDataStatus_NotInStore);
  EXPECT_TRUE(log.Contains(server.Url("/tile?key=***") + " (certificate not trusted: "));
  EXPECT_FALSE(log.Contains("s3cret"));

  Kx::Url::DefaultUrl::SetCertificateAuthorityFile(certificates.AuthorityFile());
  const auto trusted = NetworkTestRequest::Make(url);
  m_proxy->RequestResource(trusted, 10);
  EXPECT_EQ(trusted->Wait(kWaitMs), eKxMapRequestResult_Complete);
  EXPECT_EQ(trusted->Bytes(), "tile bytes");
  EXPECT_EQ(m_cache->GetStatus(url), eKxCacheDataStatus_InStore);
  EXPECT_EQ(server.Count("/tile"), 1u);
}

// A cache made while the disk is full cannot open yet: it is registered all
// the same, with one warning, and used from the first request at which it
// opens.
TEST_F(CachingChainTest, ACacheMadeOnAFullDiskIsUsedOnceItOpens) {
  TempDir folder;
  QuotaVfs disk(2 << 20);
  disk.SetOtherBytes(2 << 20);
  const auto cache = std::make_shared<KxCache>("cache.db", folder.Path());
  ASSERT_FALSE(cache->IsOpen());
  const auto proxy = KxGenericResourceProxy::Create(nullptr, 2);
  {
    LogCapture log;
    proxy->AddCache(cache);
    EXPECT_EQ(log.Count("AddCache: isn't open yet: \"cache.db\""), 1u);
  }
  disk.SetOtherBytes(0);
  Server().SetRoute("/later", ScriptedResponse::Ok("tile"));
  for (int i = 0; i < 2; ++i) {
    auto request = NetworkTestRequest::Make(Url("/later"));
    proxy->RequestResource(request, 10);
    EXPECT_EQ(request->Wait(kWaitMs), eKxMapRequestResult_Complete);
    EXPECT_EQ(request->Bytes(), "tile");
  }
  EXPECT_TRUE(cache->IsOpen());
  EXPECT_EQ(Server().Count("/later"), 1u);
}

}  // namespace
