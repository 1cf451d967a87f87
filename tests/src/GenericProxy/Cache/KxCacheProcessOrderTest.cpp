// Processes of the app (the app, its widget, a prefetch service) meeting on
// one cache folder in the orders that could cost a store reported kept, or
// an open: each order is forced by holding one process at a call
// interposed here (renaming the key in, taking the exclusive lock, writing
// the format mark, beginning a write) until the test lets it go.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/file.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "GenericProxy/Cache/KxCache.h"
#include "GenericProxy/Cache/KxCacheNameKey.h"
#include "GenericProxy/Network/KxServiceAddress.h"
#include "support/ForkedChild.h"
#include "support/FreshProcess.h"
#include "support/LogCapture.h"
#include "support/EarlierCacheFormat.h"
#include "support/NetworkTestRequest.h"
#include "support/PlainConnection.h"
#include "support/TempDir.h"
#include "support/TimeLimit.h"

using Kx::Test::ForkedChild;
using Kx::Test::LogCapture;
using Kx::Test::ResourceOf;
using Kx::Test::TempDir;
using Kx::Test::TimeLimit;
using namespace std::chrono_literals;

namespace {

// The call a forked child is held at the first time it makes it: it tells
// the test "at <call>" and goes on once the test answers. Set in that child
// alone.
struct Hold {
  std::string call;
  ForkedChild::Channel* test = nullptr;
};
Hold s_hold;

void HoldAt(const char* call) {
  if (!s_hold.test || s_hold.call != call) return;
  ForkedChild::Channel* test = s_hold.test;
  s_hold.test = nullptr;
  test->Send(std::string("at ") + call);
  test->Receive(TimeLimit(60s));
}

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int rename(const char* from, const char* to) {
  static const auto next = Next<int (*)(const char*, const char*)>("rename");
  if (std::strstr(to, KxCacheNameKey::kFileName)) HoldAt("rename");
  return next(from, to);
}

extern "C" int flock(int fd, int operation) {
  static const auto next = Next<int (*)(int, int)>("flock");
  if (operation & LOCK_EX) HoldAt("exclusive lock");
  return next(fd, operation);
}

extern "C" int sqlite3_exec(sqlite3* db, const char* text, int (*callback)(void*, int, char**, char**), void* arg,
                            char** message) {
  static const auto next =
      Next<int (*)(sqlite3*, const char*, int (*)(void*, int, char**, char**), void*, char**)>("sqlite3_exec");
  if (std::strncmp(text, "PRAGMA USER_VERSION=", 20) == 0) HoldAt("format mark");
  if (std::strcmp(text, "begin immediate") == 0) HoldAt("begin write");
  return next(db, text, callback, arg, message);
}

namespace {

// A process of the app on `folder`, held at `holdAt` (if any), doing what
// the test tells it with one answer each: "open" ("open" or "not open"),
// "store <url>" ("kept" or "not kept"), "find <url>" (the status),
// "address" (a service address given, its parameters masked from then on:
// "set"), "log <text>" (how often the cache logged it).
int AppProcess(const std::string& folder, const std::string& holdAt, ForkedChild::Channel& test) {
  s_hold = {holdAt, holdAt.empty() ? nullptr : &test};
  LogCapture log;
  std::unique_ptr<KxCache> cache;
  KxServiceAddress search("search service URL", "test");
  while (const std::optional<std::string> command = test.Receive(TimeLimit(60s))) {
    const std::string verb = command->substr(0, command->find(' '));
    const std::string operand = command->size() > verb.size() ? command->substr(verb.size() + 1) : "";
    if (verb == "open") {
      if (!cache) cache = std::make_unique<KxCache>("cache.db", folder);
      test.Send(cache->IsOpen() ? "open" : "not open");
    } else if (verb == "store" && cache) {
      test.Send(cache->Store(operand, ResourceOf(operand)) ? "kept" : "not kept");
    } else if (verb == "find" && cache) {
      const auto [status, resource] = cache->Find(operand);
      std::ostringstream text;
      text << status;
      const bool right = resource.data && std::string(reinterpret_cast<const char*>(resource.data.get()),
                                                      resource.length) == operand;
      test.Send(status == eKxCacheDataStatus_InStore && !right ? "wrong bytes" : text.str());
    } else if (verb == "address") {
      search.Set("http://127.0.0.1:9/search", "mkt=de-DE&lang=de");
      test.Send("set");
    } else if (verb == "log") {
      test.Send(std::to_string(log.Count(operand)));
    } else if (verb == "quit") {
      return 0;
    } else {
      test.Send("unknown " + *command);
    }
  }
  return 2;
}

std::unique_ptr<ForkedChild> StartApp(const TempDir& dir, const std::string& holdAt = "") {
  return std::make_unique<ForkedChild>(
      [&dir, holdAt](ForkedChild::Channel& test) { return AppProcess(dir.Path(), holdAt, test); });
}

std::string Ask(ForkedChild& process, const std::string& command) {
  process.Messages().Send(command);
  return process.Messages().Receive(TimeLimit(30s)).value_or("no answer");
}

// The status a cache opened afresh on the folder finds for `url`.
eKxCacheDataStatus FreshStatus(const TempDir& dir, const std::string& url) {
  return KxCache("cache.db", dir.Path()).GetStatus(url);
}

// An imagery tile's URL as a metadata template makes it, with user-info,
// whose hash in the name hangs on the folder's key.
const std::string kTile = "http://u:pw@127.0.0.1:9/tiles/a0231.jpeg?g=1&mkt=de-DE&lang=de";

// A process given an address whose parameters the tile's URL shares finds
// the tile another process stored, and the other way round, and so does
// the same process once given it between its store and its find.
TEST(KxCacheProcessOrderTest, AUrlIsFoundByEveryProcessWhateverAddressesEachWasGiven) {
  EXPECT_IN_FRESH_PROCESS({
    TempDir dir;
    const std::string tile = "http://127.0.0.1:9/tiles/a0231.jpeg?g=1&mkt=de-DE&lang=de";
    for (const bool storerHasTheAddress : {false, true}) {
      SCOPED_TRACE(storerHasTheAddress ? "stored with the address" : "found with the address");
      const std::string url = tile + (storerHasTheAddress ? "&n=1" : "&n=2");
      auto storer = StartApp(dir);
      auto finder = StartApp(dir);
      ForkedChild& given = storerHasTheAddress ? *storer : *finder;
      ASSERT_EQ(Ask(given, "address"), "set");
      ASSERT_EQ(Ask(*storer, "open"), "open");
      ASSERT_EQ(Ask(*finder, "open"), "open");
      ASSERT_EQ(Ask(*storer, "store " + url), "kept");
      EXPECT_EQ(Ask(*finder, "find " + url), "is in store");
      Ask(*storer, "quit");
      Ask(*finder, "quit");
    }
    auto one = StartApp(dir);
    ASSERT_EQ(Ask(*one, "open"), "open");
    ASSERT_EQ(Ask(*one, "store " + tile + "&n=3"), "kept");
    ASSERT_EQ(Ask(*one, "address"), "set");
    EXPECT_EQ(Ask(*one, "find " + tile + "&n=3"), "is in store");
  });
}

// The key file is empty, as a power cut leaves a file linked in unsynced.
// B finds it so and is held at putting its new key in place; A opens and
// stores meanwhile. Only one key lands, every process names entries with
// it, and what any was told is kept is found by all: A waits for B's key
// (its store, failing while B holds the lock, is reported not kept) and
// the replaced file says so once.
TEST(KxCacheProcessOrderTest, ProcessesMeetingABadKeyFileNameEntriesWithTheOneKeyThatLanded) {
  TempDir dir;
  dir.WriteFile(KxCacheNameKey::kFileName, "");
  auto b = StartApp(dir, "rename");
  b->Messages().Send("open");
  ASSERT_EQ(b->Messages().Receive(TimeLimit(30s)), "at rename");
  auto a = StartApp(dir);
  Ask(*a, "open");
  const bool keptWhileBHeld = Ask(*a, "store " + kTile) == "kept";
  b->Messages().Send("go");
  ASSERT_EQ(b->Messages().Receive(TimeLimit(30s)), "open");
  const bool keptAfter = Ask(*a, "store " + kTile + "&after=1") == "kept";
  EXPECT_TRUE(keptAfter);
  for (ForkedChild* process : {a.get(), b.get()}) {
    if (keptWhileBHeld) EXPECT_EQ(Ask(*process, "find " + kTile), "is in store");
    if (keptAfter) EXPECT_EQ(Ask(*process, "find " + kTile + "&after=1"), "is in store");
  }
  EXPECT_EQ(Ask(*b, "store " + kTile + "&b=1"), "kept");
  EXPECT_EQ(Ask(*a, "find " + kTile + "&b=1"), "is in store");
  EXPECT_EQ(std::stoi(Ask(*a, "log not a key")) + std::stoi(Ask(*b, "log not a key")), 1);
  Ask(*a, "quit");
  Ask(*b, "quit");
  for (const std::string suffix : {"", "&after=1", "&b=1"}) {
    if (suffix.empty() && !keptWhileBHeld) continue;
    EXPECT_EQ(FreshStatus(dir, kTile + suffix), eKxCacheDataStatus_InStore) << suffix;
  }
}

// X makes the cache file in a new folder and is held before its format
// mark; Y opens the file meanwhile. Y never takes X's file for one of an
// earlier format: the tile X then reports kept stays, for X, Y and every
// later process.
TEST(KxCacheProcessOrderTest, AProcessOpeningANewFileWhileAnotherMakesItRemovesNothing) {
  TempDir dir;
  std::string fault;
  // The key already there: the holds meet the cache file alone.
  ASSERT_TRUE(KxCacheNameKey::Of(dir.Path(), &fault)) << fault;
  auto x = StartApp(dir, "format mark");
  x->Messages().Send("open");
  ASSERT_EQ(x->Messages().Receive(TimeLimit(30s)), "at format mark");
  auto y = StartApp(dir, "exclusive lock");
  y->Messages().Send("open");
  // Y reaches the exclusive lock only to remove a file it takes for one
  // of an earlier format; else it opens, or waits for X and fails.
  const std::string yFirst = y->Messages().Receive(TimeLimit(30s)).value_or("no answer");
  x->Messages().Send("go");
  ASSERT_EQ(x->Messages().Receive(TimeLimit(30s)), "open");
  ASSERT_EQ(Ask(*x, "store " + kTile), "kept");
  if (yFirst == "at exclusive lock") {
    y->Messages().Send("go");
    EXPECT_EQ(y->Messages().Receive(TimeLimit(30s)), "open");
  }
  EXPECT_EQ(Ask(*y, "find " + kTile), "is in store");
  EXPECT_EQ(Ask(*y, "store " + kTile + "&y=1"), "kept");
  EXPECT_EQ(Ask(*x, "find " + kTile), "is in store");
  EXPECT_EQ(Ask(*x, "find " + kTile + "&y=1"), "is in store");
  EXPECT_EQ(Ask(*y, "log starting empty"), "0");
  Ask(*x, "quit");
  Ask(*y, "quit");
  EXPECT_EQ(FreshStatus(dir, kTile), eKxCacheDataStatus_InStore);
}

// A file of the format before answer times, opened by two processes at
// once: Y reads it as of that format and is held before its write begins;
// X gives the file its answer times and its mark, and stores. Y, let go,
// finds them there and opens the file as it is, and each finds what the
// other stores.
TEST(KxCacheProcessOrderTest, ProcessesOpeningAFileOfTheEarlierFormatAtOnceEachOpenIt) {
  TempDir dir;
  {
    KxCache cache("cache.db", dir.Path());
    ASSERT_TRUE(cache.Store(kTile, ResourceOf(kTile)));
  }
  std::string error;
  ASSERT_TRUE(Kx::Test::ToFormatBeforeAnswerTimes(dir / "cache.db", error)) << error;
  auto y = StartApp(dir, "begin write");
  y->Messages().Send("open");
  ASSERT_EQ(y->Messages().Receive(TimeLimit(30s)), "at begin write");
  auto x = StartApp(dir);
  ASSERT_EQ(Ask(*x, "open"), "open");
  ASSERT_EQ(Ask(*x, "store " + kTile + "&x=1"), "kept");
  y->Messages().Send("go");
  EXPECT_EQ(y->Messages().Receive(TimeLimit(30s)), "open");
  EXPECT_EQ(Ask(*y, "find " + kTile), "is in store");
  EXPECT_EQ(Ask(*y, "find " + kTile + "&x=1"), "is in store");
  EXPECT_EQ(Ask(*y, "store " + kTile + "&y=1"), "kept");
  EXPECT_EQ(Ask(*x, "find " + kTile + "&y=1"), "is in store");
  Ask(*x, "quit");
  Ask(*y, "quit");
  EXPECT_EQ(Kx::Test::PlainConnection(dir / "cache.db").Integer("PRAGMA user_version"), KxCacheFile::kFormatVersion);
}

}  // namespace
