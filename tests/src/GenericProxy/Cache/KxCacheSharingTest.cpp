// Two cache objects, or two processes, on one file: both work, no write
// reported kept is lost, and no lock outlives a call.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "GenericProxy/Cache/KxCache.h"
#include "GenericProxy/Cache/sqlite.h"
#include "support/ForkedChild.h"
#include "support/FakeTime.h"
#include "support/FreshProcess.h"
#include "support/HeldLockWaits.h"
#include "support/LogCapture.h"
#include "support/NamedBytes.h"
#include "support/NetworkTestRequest.h"
#include "support/PlainConnection.h"
#include "support/QuotaVfs.h"
#include "support/TempDir.h"
#include "support/TimeLimit.h"

using Kx::Test::FakeTimeFactory;
using Kx::Test::ForkedChild;
using Kx::Test::LogCapture;
using Kx::Test::NamedBytes;
using Kx::Test::PlainConnection;
using Kx::Test::QuotaVfs;
using Kx::Test::ResourceOf;
using Kx::Test::TempDir;
using Kx::Test::TimeLimit;
using namespace std::chrono_literals;

namespace {

std::string Text(const KxMapResource& resource) {
  return resource.data ? std::string(reinterpret_cast<const char*>(resource.data.get()), resource.length) : "";
}

// Stores of names of its own and names every driver shares, each followed
// by a find of one of its own earlier names.
struct Driver {
  KxCache* cache;
  std::string prefix;
  int rounds;
  std::vector<std::string> kept;
  int notStored = 0;
  int lost = 0;

  void Run() {
    for (int i = 0; i < rounds; ++i) {
      const std::string name = prefix + std::to_string(i);
      const std::string shared = "shared/" + std::to_string(i % 50);
      for (const std::string& each : {name, shared}) {
        if (cache->Store(each, ResourceOf(each))) {
          if (each == name) kept.push_back(name);
        } else {
          ++notStored;
        }
      }
      if (kept.empty()) continue;
      const std::string& earlier = kept[(i * 7) % kept.size()];
      const auto [status, resource] = cache->Find(earlier);
      lost += status != eKxCacheDataStatus_InStore || Text(resource) != earlier;
    }
  }
};

TEST(KxCacheSharingTest, TwoObjectsOnOneFileUnderLoadKeepWhatTheyReportKept) {
  TempDir dir;
  KxCache first("cache.db", dir.Path());
  KxCache second("cache.db", dir.Path());
  ASSERT_TRUE(first.IsOpen());
  ASSERT_TRUE(second.IsOpen());
  constexpr int kRounds = 1500;
  std::vector<Driver> drivers = {{&first, "a/", kRounds}, {&first, "b/", kRounds}, {&second, "c/", kRounds},
                                 {&second, "d/", kRounds}};
  {
    std::vector<std::thread> threads;
    for (Driver& driver : drivers) threads.emplace_back([&driver] { driver.Run(); });
    for (std::thread& thread : threads) thread.join();
  }
  std::set<std::string> expected;
  for (int i = 0; i < 50; ++i) expected.insert("shared/" + std::to_string(i));
  for (const Driver& driver : drivers) {
    SCOPED_TRACE(driver.prefix);
    EXPECT_EQ(driver.notStored, 0);
    EXPECT_EQ(driver.lost, 0);
    expected.insert(driver.kept.begin(), driver.kept.end());
  }
  PlainConnection plain(first.GetFullPath());
  const std::vector<std::string> names = plain.Names();
  EXPECT_EQ(names.size(), expected.size());
  EXPECT_TRUE(std::equal(names.begin(), names.end(), expected.begin(), expected.end()));
  // No call left a lock behind.
  EXPECT_EQ(plain.Exec("BEGIN IMMEDIATE"), SQLITE_OK);
  EXPECT_EQ(plain.Exec("COMMIT"), SQLITE_OK);
}

// Whether a connection of its own gets the write lock at once: no other
// connection holds a lock that keeps writers out.
bool NoLockHeld(const std::string& path) {
  PlainConnection other(path);
  return other.Exec("BEGIN IMMEDIATE") == SQLITE_OK && other.Exec("COMMIT") == SQLITE_OK;
}

class KxCacheLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_cache = std::make_unique<KxCache>("cache.db", m_dir.Path());
    ASSERT_TRUE(m_cache->IsOpen());
    ASSERT_TRUE(m_cache->Store("a", ResourceOf("bytes of a")));
  }
  int64_t UsesOfA() {
    return PlainConnection(m_cache->GetFullPath()).Integer("SELECT usecount FROM entries WHERE name = 'a'");
  }

  TempDir m_dir;
  std::unique_ptr<KxCache> m_cache;
};

// The use a find records meets a reader of another connection, or a
// writer that keeps its lock for longer than the wait: the find serves the
// bytes it read, and holds nothing once it has returned.
TEST_F(KxCacheLockTest, AFindWhoseUseMeetsAnotherConnectionServesTheBytesAndKeepsNoLock) {
  struct Case {
    const char* what;
    const char* hold;
    int64_t uses;
  };
  const Case cases[] = {
      {"a reader", "BEGIN; SELECT COUNT(*) FROM entries", 1},
      {"a writer", "BEGIN IMMEDIATE; UPDATE entries SET modifyTime = 7", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int64_t before = UsesOfA();
    {
      PlainConnection other(m_cache->GetFullPath());
      ASSERT_EQ(other.Exec(c.hold), SQLITE_OK);
      const auto [status, resource] = m_cache->Find("a");
      EXPECT_EQ(status, eKxCacheDataStatus_InStore);
      EXPECT_EQ(Text(resource), "bytes of a");
      ASSERT_EQ(other.Exec("COMMIT"), SQLITE_OK);
    }
    EXPECT_TRUE(NoLockHeld(m_cache->GetFullPath()));
    EXPECT_EQ(UsesOfA(), before + c.uses);
  }
}

// A store that cannot get the write lock within the wait says so, and
// leaves its name as it was.
TEST_F(KxCacheLockTest, AStoreThatCannotWriteReportsItAndItsNameStaysNotInStore) {
  LogCapture log;
  {
    PlainConnection other(m_cache->GetFullPath());
    ASSERT_EQ(other.Exec("BEGIN IMMEDIATE"), SQLITE_OK);
    EXPECT_FALSE(m_cache->Store("b", ResourceOf("bytes of b")));
    EXPECT_EQ(m_cache->GetStatus("b"), eKxCacheDataStatus_NotInStore);
  }
  EXPECT_TRUE(log.Contains(m_cache->GetFullPath() + ": Store(b): not stored"));
  EXPECT_TRUE(NoLockHeld(m_cache->GetFullPath()));
  EXPECT_EQ(m_cache->Find("b").first, eKxCacheDataStatus_NotInStore);
  EXPECT_TRUE(m_cache->Store("b", ResourceOf("bytes of b")));
  EXPECT_EQ(Text(m_cache->Find("b").second), "bytes of b");
}

// A store of this process waits for the write lock that another connection
// holds, and is held in that wait as long as the test likes: meanwhile what
// the host's thread asks of the cache (statuses, finds, whether it is open,
// its capacities) returns at once, with what the file holds, without ever
// waiting for a lock. Once the lock goes the store is kept, and the use the
// find could not record then is recorded with it.
TEST_F(KxCacheLockTest, WhatTheHostsThreadAsksNeverWaitsForAWrite) {
  Kx::Test::HeldLockWaits waits(TimeLimit(10s));
  PlainConnection other(m_cache->GetFullPath());
  ASSERT_EQ(other.Exec("BEGIN IMMEDIATE"), SQLITE_OK);
  const int64_t usesBefore = UsesOfA();
  bool stored = false;
  std::thread store([&] { stored = m_cache->Store("b", ResourceOf("bytes of b")); });
  ASSERT_TRUE(waits.WaitForOne(TimeLimit(10s)));

  EXPECT_EQ(m_cache->GetStatus("a"), eKxCacheDataStatus_InStore);
  EXPECT_EQ(m_cache->GetStatus("b"), eKxCacheDataStatus_NotInStore);
  const auto [status, resource] = m_cache->Find("a");
  EXPECT_EQ(status, eKxCacheDataStatus_InStore);
  EXPECT_EQ(Text(resource), "bytes of a");
  EXPECT_EQ(m_cache->Find("c").first, eKxCacheDataStatus_NotInStore);
  EXPECT_TRUE(m_cache->IsOpen());
  m_cache->SetCapacityObjects(100);
  m_cache->SetCapacityBytes(1 << 20);
  EXPECT_EQ(m_cache->GetCapacityObjects(), 100u);
  EXPECT_EQ(m_cache->GetCapacityBytes(), uint64_t(1) << 20);
  EXPECT_EQ(waits.HostWaits(), 0);
  EXPECT_TRUE(waits.HeldThroughout()) << "what the host asked waited until the store gave up";
  waits.Release();
  ASSERT_EQ(other.Exec("COMMIT"), SQLITE_OK);
  store.join();
  EXPECT_TRUE(stored);
  EXPECT_EQ(Text(m_cache->Find("b").second), "bytes of b");
  EXPECT_EQ(UsesOfA(), usesBefore + 1);
  EXPECT_TRUE(NoLockHeld(m_cache->GetFullPath()));
}

// Runs `between` once, on a thread of its own, while the first write of
// `count` bytes SQLite makes into the file after this was made waits: a
// one-byte write is a reservation past the file's end (without
// posix_fallocate SQLite writes a byte into each block beyond the size it
// read a moment before), a write of a page a checkpoint's copy.
class HeldFileWrite {
 public:
  HeldFileWrite(const std::string& path, size_t count, std::function<void()> between) {
    struct stat file {};
    stat(path.c_str(), &file);
    s_inode = file.st_ino;
    s_count = count;
    s_between = std::move(between);
    s_ran = false;
    sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    const Pwrite hooks[] = {&Hook<0>, &Hook<1>};
    for (int i = 0; i < 2; ++i) {
      s_real[i] = reinterpret_cast<Pwrite>(vfs->xGetSystemCall(vfs, kNames[i]));
      if (s_real[i]) vfs->xSetSystemCall(vfs, kNames[i], reinterpret_cast<sqlite3_syscall_ptr>(hooks[i]));
    }
    s_armed = true;
  }
  ~HeldFileWrite() {
    s_armed = false;
    sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    for (const char* name : kNames) vfs->xSetSystemCall(vfs, name, nullptr);
  }
  HeldFileWrite(const HeldFileWrite&) = delete;
  HeldFileWrite& operator=(const HeldFileWrite&) = delete;

  bool Ran() const { return s_ran; }

 private:
  using Pwrite = ssize_t (*)(int, const void*, size_t, off_t);
  static constexpr const char* kNames[] = {"pwrite", "pwrite64"};

  template <int kIndex>
  static ssize_t Hook(int fd, const void* data, size_t count, off_t offset) {
    struct stat file {};
    if (count == s_count && fstat(fd, &file) == 0 && file.st_ino == s_inode && s_armed.exchange(false)) {
      std::thread(s_between).join();
      s_ran = true;
    }
    return s_real[kIndex](fd, data, count, offset);
  }

  static inline Pwrite s_real[2] = {};
  static inline std::atomic<bool> s_armed{false};
  static inline std::atomic<bool> s_ran{false};
  static inline ino_t s_inode = 0;
  static inline size_t s_count = 0;
  static inline std::function<void()> s_between;
};

// Bytes of another connection in pages beyond the file's end: in the log,
// not yet copied into the file.
class PagesInTheLog {
 public:
  explicit PagesInTheLog(const std::string& path) : m_other(path) {
    m_other.Exec("INSERT INTO entries (name,modifyTime,accessTime,expireTime,usecount,crc,size,persist,data) "
                 "VALUES ('other',0,0,2147483647,0,0,60000,1," + kBytes + ")");
  }
  PlainConnection& Other() { return m_other; }
  void Copy() { sqlite3_wal_checkpoint_v2(m_other.Handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr); }
  // Whether they, and the file, are whole.
  bool Whole() {
    return m_other.Integer("SELECT data = " + kBytes + " FROM entries WHERE name = 'other'") == 1 &&
           m_other.Text("PRAGMA integrity_check") == "ok";
  }

 private:
  const std::string kBytes = "CAST(replace(hex(zeroblob(30000)), '00', 'ab') AS BLOB)";
  PlainConnection m_other;
};

// A store reserves room for the file's growth while another connection
// copies its log into the file: the pages that connection copies keep
// every byte, and so does the store.
TEST(KxCacheSharingTest, RoomReservedForGrowthSparesThePagesAnotherConnectionCopiesMeanwhile) {
  struct Case {
    const char* what;
    // The write held while the other happens: a reservation's or a page
    // the checkpoint copies.
    size_t held;
    bool storeHeld;
  };
  const Case cases[] = {
      {"the copy starts while the store reserves", 1, true},
      {"the store reserves while the copy runs", 4096, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    KxCache cache("cache.db", dir.Path());
    ASSERT_TRUE(cache.Store("a", ResourceOf("bytes of a")));
    PagesInTheLog pages(cache.GetFullPath());
    bool stored = false;
    const auto store = [&] { stored = cache.Store("b", ResourceOf("bytes of b")); };
    {
      HeldFileWrite hook(cache.GetFullPath(), c.held, c.storeHeld ? std::function<void()>([&] { pages.Copy(); })
                                                                  : std::function<void()>(store));
      c.storeHeld ? store() : pages.Copy();
      ASSERT_TRUE(hook.Ran()) << "the order was not met";
    }
    EXPECT_TRUE(stored);
    EXPECT_TRUE(pages.Whole());
    EXPECT_EQ(Text(cache.Find("b").second), "bytes of b");
  }
}

// A store that waited for the write lock while another connection stored
// evicts what was used least recently: the other's entry, written after
// the store began, is no entry "used after now", stamped by a clock since
// put back, and stays.
TEST(KxCacheSharingTest, AStoreThatWaitedForTheLockEvictsTheOldestNotWhatWasWrittenMeanwhile) {
  Kx::Test::FakeTime& clock = FakeTimeFactory::Install();
  constexpr long kStart = 1700000000;
  clock.SetTime(kStart);
  TempDir dir;
  KxCache app("cache.db", dir.Path());
  KxCache widget("cache.db", dir.Path());
  ASSERT_TRUE(app.Store("old", ResourceOf("bytes of old")));
  app.SetCapacityObjects(1);
  bool stored = false;
  {
    Kx::Test::HeldLockWaits waits(TimeLimit(10s));
    PlainConnection other(app.GetFullPath());
    ASSERT_EQ(other.Exec("BEGIN IMMEDIATE"), SQLITE_OK);
    std::thread store([&] { stored = app.Store("new", ResourceOf("bytes of new")); });
    ASSERT_TRUE(waits.WaitForOne(TimeLimit(10s)));
    clock.SetTime(kStart + 10);
    ASSERT_EQ(other.Exec("COMMIT"), SQLITE_OK);
    EXPECT_TRUE(widget.Store("meanwhile", ResourceOf("bytes of meanwhile")));
    waits.Release();
    store.join();
  }
  EXPECT_TRUE(stored);
  EXPECT_EQ(Text(app.Find("new").second), "bytes of new");
  EXPECT_EQ(Text(app.Find("meanwhile").second), "bytes of meanwhile");
  EXPECT_EQ(app.Find("old").first, eKxCacheDataStatus_NotInStore);
}

// A file of the earlier unjournalled writer must take the journal first,
// which another connection's lock can hold up for longer than the wait:
// the cache tries again once that lock has gone.
TEST(KxCacheOpenTest, AnOpenThatMetALockThroughoutIsTriedAgain) {
  TempDir dir;
  const std::string path = dir / "cache.db";
  {
    KxCache made("cache.db", dir.Path());
    ASSERT_TRUE(made.Store("a", ResourceOf("bytes of a")));
  }
  PlainConnection holder(path);
  ASSERT_EQ(holder.Text("PRAGMA journal_mode=DELETE"), "delete");
  ASSERT_EQ(holder.Exec("BEGIN EXCLUSIVE"), SQLITE_OK);
  LogCapture log;
  KxCache cache("cache.db", dir.Path());
  EXPECT_EQ(log.Count(path + ": Open: failure"), 1u);
  ASSERT_EQ(holder.Exec("COMMIT"), SQLITE_OK);

  EXPECT_TRUE(cache.IsOpen());
  EXPECT_EQ(Text(cache.Find("a").second), "bytes of a");
  EXPECT_TRUE(cache.Store("b", ResourceOf("bytes of b")));
  EXPECT_EQ(holder.Names(), (std::vector<std::string>{"a", "b"}));
}

// Every file of a folder, as the user's clearing of the app's data removes
// them.
void RemoveFilesOf(const std::string& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) std::filesystem::remove(entry.path());
}

// The user clears the app's data while the cache is open: the stores after
// it land in the new file, and the cache says once that the file was
// replaced.
TEST(KxCacheReplacedFileTest, StoresAfterTheAppsDataWasClearedLandInTheNewFile) {
  TempDir dir;
  LogCapture log;
  KxCache cache("cache.db", dir.Path());
  ASSERT_TRUE(cache.Store("before", ResourceOf("bytes before")));
  RemoveFilesOf(dir.Path());
  for (const std::string name : {"after/0", "after/1", "after/2"}) {
    EXPECT_TRUE(cache.Store(name, ResourceOf("bytes of " + name))) << name;
  }
  EXPECT_EQ(log.Count("the file, its log (-wal), its shared memory (-shm) removed or replaced while in use: reopened"), 1u);
  EXPECT_EQ(PlainConnection(dir / "cache.db").Names(), (std::vector<std::string>{"after/0", "after/1", "after/2"}));
  EXPECT_EQ(Text(cache.Find("after/1").second), "bytes of after/1");
}

// Reads notice it too: once the app's data was cleared and another
// connection stored in the new file, under the folder's new key, a find
// of the first connection reads the new file with the new key.
TEST(KxCacheReplacedFileTest, FindsAfterTheAppsDataWasClearedReadTheNewFile) {
  TempDir dir;
  LogCapture log;
  KxCache cache("cache.db", dir.Path());
  ASSERT_TRUE(cache.Store("http://u:pw@h/before", ResourceOf("bytes before")));
  RemoveFilesOf(dir.Path());
  KxCache other("cache.db", dir.Path());
  ASSERT_TRUE(other.Store("http://u:pw@h/after", ResourceOf("bytes after")));
  EXPECT_EQ(cache.GetStatus("http://u:pw@h/before"), eKxCacheDataStatus_NotInStore);
  EXPECT_EQ(Text(cache.Find("http://u:pw@h/after").second), "bytes after");
  EXPECT_EQ(log.Count("the file, its log (-wal), its shared memory (-shm) removed or replaced while in use: reopened"), 1u);
}

// A cache made with a relative folder keeps the folder that name meant when
// it was made: a file opened again after the working directory changed is
// the same file.
TEST(KxCacheReplacedFileTest, ARelativeFolderKeepsNamingTheFolderItNamedWhenTheCacheWasMade) {
  EXPECT_IN_FRESH_PROCESS({
    TempDir first;
    TempDir second;
    for (const TempDir* dir : {&first, &second}) std::filesystem::create_directory(*dir / "cache");
    ASSERT_EQ(chdir(first.Path().c_str()), 0);
    KxCache cache("cache.db", "cache");
    EXPECT_EQ(cache.GetFullPath(), first / "cache/cache.db");
    ASSERT_TRUE(cache.Store("a", ResourceOf("bytes of a")));
    ASSERT_EQ(chdir(second.Path().c_str()), 0);
    RemoveFilesOf(first / "cache");
    EXPECT_TRUE(cache.Store("b", ResourceOf("bytes of b")));
    EXPECT_EQ(PlainConnection(first / "cache/cache.db").Names(), std::vector<std::string>{"b"});
    EXPECT_FALSE(std::filesystem::exists(second / "cache/cache.db"));
  });
}

// An open that failed while the folder could hold the file is tried again
// by the next call, and the cache then works.
TEST(KxCacheOpenTest, AnOpenThatFailedIsTriedAgainByLaterCalls) {
  struct Case {
    const char* what;
    bool folderAtFirst;
    int64_t otherBytesAtFirst;
  };
  const Case cases[] = {{"a full disk", true, 1 << 20}, {"a folder made later", false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string folder = dir / "cache";
    if (c.folderAtFirst) std::filesystem::create_directory(folder);
    QuotaVfs disk(1 << 20);
    disk.SetOtherBytes(c.otherBytesAtFirst);
    KxCache cache("cache.db", folder);
    EXPECT_FALSE(cache.IsOpen());
    EXPECT_FALSE(cache.Store("a", ResourceOf("bytes of a")));

    disk.SetOtherBytes(0);
    std::filesystem::create_directory(folder);
    EXPECT_TRUE(cache.IsOpen());
    EXPECT_TRUE(cache.Store("a", ResourceOf("bytes of a")));
    EXPECT_EQ(Text(cache.Find("a").second), "bytes of a");
  }
}

// A process of the app on the cache folder, doing what the test tells it:
// "lock" takes the write lock with a connection of its own and "unlock"
// lets it go; "open" opens its cache; "work" stores and finds names of its
// own, reporting each store kept and at the end whatever went wrong.
int CacheProcess(const std::string& folder, const std::string& prefix, ForkedChild::Channel& test) {
  std::unique_ptr<KxCache> cache;
  std::unique_ptr<PlainConnection> holder;
  while (const std::optional<std::string> command = test.Receive(TimeLimit(60s))) {
    if (*command == "lock") {
      holder = std::make_unique<PlainConnection>(folder + "/cache.db");
      const bool locked = holder->Exec("BEGIN EXCLUSIVE; INSERT INTO entries VALUES "
                                       "('held', 1, 1, 1, 0, 0, 0, 1, NULL)") == SQLITE_OK;
      test.Send(locked ? "locked" : "not locked");
    } else if (*command == "unlock") {
      holder.reset();
      test.Send("unlocked");
    } else if (*command == "open") {
      cache = std::make_unique<KxCache>("cache.db", folder);
      test.Send(cache->IsOpen() ? "open" : "not open");
    } else if (*command == "work" && cache) {
      std::vector<std::string> kept;
      int notStored = 0;
      int lost = 0;
      for (int i = 0; i < 300; ++i) {
        const std::string name = prefix + std::to_string(i);
        if (cache->Store(name, ResourceOf(name))) {
          kept.push_back(name);
          test.Send("kept " + name);
        } else {
          ++notStored;
        }
        if (!kept.empty()) {
          const std::string& earlier = kept[(i * 7) % kept.size()];
          lost += Text(cache->Find(earlier).second) != earlier;
        }
      }
      test.Send("done, not stored: " + std::to_string(notStored) + ", lost: " + std::to_string(lost));
    }
  }
  return 0;
}

// Two processes of the app on one folder (the app and its widget): each
// opens while the other holds the write lock, both store and find at the
// same time, and each store reported kept is in the file after both were
// killed.
TEST(KxCacheProcessTest, TwoProcessesOnOneFolderBothWorkAndKeepWhatTheyReport) {
  TempDir dir;
  KxCache("cache.db", dir.Path());
  ForkedChild app([&](ForkedChild::Channel& test) { return CacheProcess(dir.Path(), "app/", test); });
  ForkedChild widget([&](ForkedChild::Channel& test) { return CacheProcess(dir.Path(), "widget/", test); });
  const auto ask = [](ForkedChild& process, const std::string& command) {
    process.Messages().Send(command);
    return process.Messages().Receive(TimeLimit(20s)).value_or("no answer");
  };
  ASSERT_EQ(ask(widget, "lock"), "locked");
  EXPECT_EQ(ask(app, "open"), "open");
  ASSERT_EQ(ask(widget, "unlock"), "unlocked");
  ASSERT_EQ(ask(app, "lock"), "locked");
  EXPECT_EQ(ask(widget, "open"), "open");
  ASSERT_EQ(ask(app, "unlock"), "unlocked");

  app.Messages().Send("work");
  widget.Messages().Send("work");
  std::vector<std::string> kept;
  for (ForkedChild* process : {&app, &widget}) {
    std::optional<std::string> line;
    while ((line = process->Messages().Receive(TimeLimit(60s))) && line->rfind("kept ", 0) == 0) {
      kept.push_back(line->substr(5));
    }
    EXPECT_EQ(line, "done, not stored: 0, lost: 0");
    process->Kill();
    EXPECT_EQ(process->Wait(TimeLimit(10s)), std::nullopt);
  }
  EXPECT_EQ(kept.size(), 600u);
  KxCache cache("cache.db", dir.Path());
  for (const std::string& name : kept) {
    const auto [status, resource] = cache.Find(name);
    EXPECT_EQ(status, eKxCacheDataStatus_InStore) << name;
    EXPECT_EQ(Text(resource), name);
  }
}

// Tiles of 1 to 16 KiB.
const NamedBytes kTiles(1024, 16 * 1024);

// A process of the app storing `count` tiles of its own as fast as it can,
// while a thread of its own reads (a status and a find) one of those it
// stored before after each store. Reports "stored <kept> of <count>, lost
// <n>, reads waited <n>, longest store <ms>, longest read <ms>": a read
// waits when it pauses for a lock.
int StoringProcess(const std::string& folder, const std::string& prefix, int count, ForkedChild::Channel& test) {
  if (test.Receive(TimeLimit(60s)) != "go") return 2;
  using Clock = std::chrono::steady_clock;
  const auto ms = [](Clock::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); };
  KxCache cache("cache.db", folder);
  std::mutex mutex;
  std::condition_variable stored;
  std::vector<std::string> kept;
  int stores = 0;
  bool storing = true;
  std::atomic<int> readWaits{0};
  std::thread::id reader;
  sqlite::SetPauseHook([&] { readWaits += std::this_thread::get_id() == reader; });
  int lost = 0;
  Clock::duration longestRead{};
  std::thread reads([&] {
    for (int done = 0;; ++done) {
      std::string name;
      {
        std::unique_lock<std::mutex> lock(mutex);
        stored.wait(lock, [&] { return stores > done || !storing; });
        if (stores <= done) return;
        if (kept.empty()) continue;
        name = kept[(done * 7919) % kept.size()];
      }
      const Clock::time_point start = Clock::now();
      cache.GetStatus(name);
      const auto [status, resource] = cache.Find(name);
      longestRead = std::max(longestRead, Clock::now() - start);
      // Evicted by another process is no loss.
      lost += status != eKxCacheDataStatus_NotInStore && !kTiles.Holds(resource, name);
    }
  });
  reader = reads.get_id();
  int keptCount = 0;
  Clock::duration longestStore{};
  for (int i = 0; i < count; ++i) {
    const std::string name = "http://tiles/" + prefix + std::to_string(i);
    const Clock::time_point start = Clock::now();
    const bool ok = cache.Store(name, kTiles.Of(name));
    longestStore = std::max(longestStore, Clock::now() - start);
    keptCount += ok;
    std::lock_guard<std::mutex> lock(mutex);
    if (ok) kept.push_back(name);
    ++stores;
    stored.notify_all();
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    storing = false;
    stored.notify_all();
  }
  reads.join();
  sqlite::SetPauseHook(nullptr);
  test.Send("stored " + std::to_string(keptCount) + " of " + std::to_string(count) + ", lost " +
            std::to_string(lost) + ", reads waited " + std::to_string(readWaits) + ", longest store " +
            std::to_string(ms(longestStore)) + " ms, longest read " + std::to_string(ms(longestRead)) + " ms");
  return 0;
}

// Three processes of the app store thousands of tiles into one folder at
// once, each reading meanwhile what it stored: no store is refused for
// another's lock, and no read waits for one.
TEST(KxCacheProcessTest, ThreeProcessesStoringAtOnceKeepEveryStoreAndReadWithoutWaiting) {
  TempDir dir;
  KxCache("cache.db", dir.Path());
  constexpr int kCount = 3000;
  std::vector<std::unique_ptr<ForkedChild>> processes;
  for (const char* prefix : {"app/", "widget/", "service/"}) {
    processes.push_back(std::make_unique<ForkedChild>(
        [&dir, prefix](ForkedChild::Channel& test) { return StoringProcess(dir.Path(), prefix, kCount, test); }));
  }
  for (const auto& process : processes) process->Messages().Send("go");
  for (const auto& process : processes) {
    const std::string report = process->Messages().Receive(TimeLimit(300s)).value_or("no answer");
    RecordProperty("report", report);
    EXPECT_EQ(report.substr(0, report.find(", longest")),
              "stored " + std::to_string(kCount) + " of " + std::to_string(kCount) + ", lost 0, reads waited 0");
    EXPECT_EQ(process->Wait(TimeLimit(30s)), 0);
  }
}

}  // namespace
