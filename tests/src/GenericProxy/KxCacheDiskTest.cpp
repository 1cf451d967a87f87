// The cache's files on the disk: together (file, log, shared memory) within
// the byte capacity and a few MiB however many processes read and write, on
// a small or full disk a cache that makes room and works again once there is
// room, and no log left once the cache has closed.
#include <gtest/gtest.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "GenericProxy/KxCache.h"
#include "support/ForkedChild.h"
#include "support/NamedBytes.h"
#include "support/PlainConnection.h"
#include "support/QuotaVfs.h"
#include "support/TempDir.h"
#include "support/TimeLimit.h"

using Kx::Test::ForkedChild;
using Kx::Test::NamedBytes;
using Kx::Test::PlainConnection;
using Kx::Test::QuotaVfs;
using Kx::Test::TempDir;
using Kx::Test::TimeLimit;
using namespace std::chrono_literals;

namespace {

// Entries of 2 to 60 KB.
const NamedBytes kTiles(2 * 1024, 60 * 1024);

int64_t SizeOf(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return error ? 0 : static_cast<int64_t>(size);
}

// The file, its log and its shared memory.
int64_t FilesBytes(const std::string& path) {
  return SizeOf(path) + SizeOf(path + "-wal") + SizeOf(path + "-shm");
}

// Runs of 150 stores at 512 KiB, the cache reopened for each: the stores
// kept per run, and the entries found with wrong bytes.
struct SmallDiskRuns {
  std::vector<int> kept;
  int wrong = 0;
};

SmallDiskRuns StoreRunsOnASmallDisk(const std::string& folder) {
  SmallDiskRuns runs;
  for (int run = 0; run < 3; ++run) {
    KxCache cache("cache.db", folder);
    cache.SetCapacityBytes(512 * 1024);
    int kept = 0;
    for (int i = 0; i < 150; ++i) {
      const std::string name = "http://tiles/" + std::to_string(run) + "/" + std::to_string(i);
      kept += cache.Store(name, kTiles.Of(name));
      const auto [status, resource] = cache.Find(name);
      runs.wrong += status != eKxCacheDataStatus_NotInStore && !kTiles.Holds(resource, name);
    }
    runs.kept.push_back(kept);
  }
  return runs;
}

// 2 MiB that hold nothing else.
constexpr int64_t kSmallDisk = 2 << 20;

TEST(KxCacheDiskTest, ASmallDiskHoldsTheCacheWithinItsCapacityRunAfterRun) {
  TempDir dir;
  QuotaVfs disk(kSmallDisk);
  const SmallDiskRuns runs = StoreRunsOnASmallDisk(dir.Path());
  EXPECT_EQ(runs.kept, (std::vector<int>{150, 150, 150}));
  EXPECT_EQ(runs.wrong, 0);
  EXPECT_EQ(SizeOf(dir / "cache.db-wal"), 0);
}

// No write waits for the disk, from the new file's first one on: a new
// file, its rows, its reopening and its closing sync nothing.
TEST(KxCacheDiskTest, ANewFileAndItsRowsAreNeverSynced) {
  TempDir dir;
  QuotaVfs disk(int64_t(1) << 30);
  for (int open = 0; open < 2; ++open) {
    KxCache cache("cache.db", dir.Path());
    ASSERT_TRUE(cache.IsOpen());
    for (int i = 0; i < 20; ++i) {
      const std::string name = "http://tiles/" + std::to_string(open) + "/" + std::to_string(i);
      ASSERT_TRUE(cache.Store(name, kTiles.Of(name)));
    }
  }
  EXPECT_EQ(disk.Syncs(), 0);
}

// The same on a real file system of 2 MiB, where this process may mount
// one: as root, or as the owner of a user namespace of its own.
TEST(KxCacheDiskTest, ASmallTmpfsHoldsTheCacheWithinItsCapacityRunAfterRun) {
  constexpr int kCannotMount = 77;
  TempDir dir;
  ForkedChild child([&](ForkedChild::Channel& parent) {
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (uid != 0) {
      if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return kCannotMount;
      std::ofstream("/proc/self/setgroups") << "deny";
      std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
      std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    } else if (unshare(CLONE_NEWNS) != 0) {
      return kCannotMount;
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", dir.Path().c_str(), "tmpfs", 0, "size=2m") != 0) {
      return kCannotMount;
    }
    const SmallDiskRuns runs = StoreRunsOnASmallDisk(dir.Path());
    std::string kept;
    for (int count : runs.kept) kept += std::to_string(count) + " ";
    parent.Send("kept " + kept + "wrong " + std::to_string(runs.wrong));
    umount(dir.Path().c_str());
    return 0;
  });
  const std::optional<std::string> report = child.Messages().Receive(TimeLimit(120s));
  const std::optional<int> code = child.Wait(TimeLimit(10s));
  if (code == kCannotMount) GTEST_SKIP() << "no tmpfs can be mounted here";
  EXPECT_EQ(code, 0);
  EXPECT_EQ(report, "kept 150 150 150 wrong 0");
}

// Stores `count` names under `prefix`: the names reported kept.
std::vector<std::string> StoreNames(KxCache& cache, const std::string& prefix, int count) {
  std::vector<std::string> kept;
  for (int i = 0; i < count; ++i) {
    const std::string name = "http://tiles/" + prefix + "/" + std::to_string(i);
    if (cache.Store(name, kTiles.Of(name))) kept.push_back(name);
  }
  return kept;
}

// Of `names`, those the cache still holds; each must hold its own bytes.
int StillHeld(KxCache& cache, const std::vector<std::string>& names) {
  int held = 0;
  for (const std::string& name : names) {
    const auto [status, resource] = cache.Find(name);
    if (status == eKxCacheDataStatus_NotInStore) continue;
    ++held;
    EXPECT_EQ(status, eKxCacheDataStatus_InStore) << name;
    EXPECT_TRUE(kTiles.Holds(resource, name)) << name;
  }
  return held;
}

// Other files fill the disk under a cache at its capacity: a store makes
// room by evicting; with no room at all it fails, losing nothing; once the
// room is back, it works at once.
TEST(KxCacheDiskTest, AFullDiskMakesRoomByEvictingAndTheCacheWorksAgainOnceThereIsRoom) {
  constexpr int64_t kDisk = 8 << 20;
  TempDir dir;
  QuotaVfs disk(kDisk);
  KxCache cache("cache.db", dir.Path());
  cache.SetCapacityBytes(2 << 20);
  ASSERT_EQ(StoreNames(cache, "a", 150).size(), 150u);

  disk.SetOtherBytes(kDisk - disk.FileBytes());
  const std::vector<std::string> kept = StoreNames(cache, "b", 40);
  EXPECT_EQ(kept.size(), 40u);
  EXPECT_GT(disk.Refusals(), 0);
  EXPECT_GT(StillHeld(cache, kept), 20);

  disk.SetOtherBytes(kDisk);
  EXPECT_TRUE(StoreNames(cache, "c", 3).empty());
  EXPECT_EQ(cache.GetStatus("http://tiles/c/2"), eKxCacheDataStatus_NotInStore);
  EXPECT_TRUE(kTiles.Holds(cache.Find(kept.back()).second, kept.back()));

  disk.SetOtherBytes(0);
  EXPECT_EQ(StoreNames(cache, "d", 1).size(), 1u);
  KxCache other("cache.db", dir.Path());
  ASSERT_TRUE(other.IsOpen());
  EXPECT_EQ(StoreNames(other, "e", 1).size(), 1u);
  EXPECT_EQ(StillHeld(cache, {"http://tiles/d/0", "http://tiles/e/0"}), 2);
}

// A capacity beyond the disk: the cache fills the disk, gives room back
// and stays clear of the disk's end from then on, keeping every store.
TEST(KxCacheDiskTest, ACacheLargerThanTheDiskKeepsStoringClearOfTheDisksEnd) {
  TempDir dir;
  QuotaVfs disk(4 << 20);
  KxCache cache("cache.db", dir.Path());
  const std::vector<std::string> kept = StoreNames(cache, "a", 300);
  EXPECT_EQ(kept.size(), 300u);
  EXPECT_GT(StillHeld(cache, kept), 40);
  EXPECT_EQ(cache.GetStatus(kept.back()), eKxCacheDataStatus_InStore);
  const int64_t refusals = disk.Refusals();
  EXPECT_GT(refusals, 0);
  EXPECT_EQ(StoreNames(cache, "b", 100).size(), 100u);
  EXPECT_EQ(disk.Refusals(), refusals);
}

// A disk smaller than the cache's log and margin: after the cache gave its
// file back, every store it reports kept is found.
TEST(KxCacheDiskTest, OnADiskSmallerThanItsLogAStoreReportedKeptIsFound) {
  TempDir dir;
  QuotaVfs disk(1 << 20);
  KxCache cache("cache.db", dir.Path());
  int kept = 0;
  for (int i = 0; i < 300; ++i) {
    const std::string name = "http://tiles/a/" + std::to_string(i);
    if (!cache.Store(name, kTiles.Of(name))) continue;
    ++kept;
    EXPECT_EQ(StillHeld(cache, {name}), 1) << name << " was reported kept";
  }
  EXPECT_GT(disk.Refusals(), 0);
  EXPECT_GT(kept, 0);
}

// A process of the app on the cache folder: "write" stores 300 names of its
// own, "read" finds names of the writers' until told to stop. Either
// reports what it did and how many entries it found with wrong bytes.
int DiskProcess(const std::string& folder, const std::string& role, int index, ForkedChild::Channel& test) {
  KxCache cache("cache.db", folder);
  if (!cache.IsOpen()) return 2;
  cache.SetCapacityBytes(1 << 20);
  test.Send("ready");
  if (test.Receive(TimeLimit(60s)) != "go") return 3;
  int done = 0;
  int wrong = 0;
  if (role == "write") {
    for (int i = 0; i < 300; ++i) {
      const std::string name = "http://tiles/" + std::to_string(index) + "/" + std::to_string(i);
      done += cache.Store(name, kTiles.Of(name));
    }
  } else {
    for (int i = 0; test.Receive(0ms) != "stop"; ++i) {
      const std::string name = "http://tiles/" + std::to_string(i % 2) + "/" + std::to_string(i % 300);
      const auto [status, resource] = cache.Find(name);
      done += status == eKxCacheDataStatus_InStore;
      wrong += status != eKxCacheDataStatus_NotInStore && !kTiles.Holds(resource, name);
    }
  }
  test.Send(role + " " + std::to_string(done) + " wrong " + std::to_string(wrong));
  return 0;
}

TEST(KxCacheDiskTest, TheFilesStayWithinTheCapacityWhileProcessesWriteAndRead) {
  TempDir dir;
  const std::string path = dir / "cache.db";
  KxCache("cache.db", dir.Path());
  std::vector<std::unique_ptr<ForkedChild>> writers;
  std::vector<std::unique_ptr<ForkedChild>> readers;
  for (int i = 0; i < 2; ++i) {
    writers.push_back(std::make_unique<ForkedChild>(
        [&, i](ForkedChild::Channel& test) { return DiskProcess(dir.Path(), "write", i, test); }));
    readers.push_back(std::make_unique<ForkedChild>(
        [&, i](ForkedChild::Channel& test) { return DiskProcess(dir.Path(), "read", i, test); }));
  }
  for (auto* group : {&writers, &readers}) {
    for (auto& process : *group) ASSERT_EQ(process->Messages().Receive(TimeLimit(20s)), "ready");
  }
  for (auto* group : {&writers, &readers}) {
    for (auto& process : *group) process->Messages().Send("go");
  }

  // The bound holds at every moment: sampled while the writers work.
  int64_t largest = 0;
  std::vector<std::optional<std::string>> written(writers.size());
  const auto limit = std::chrono::steady_clock::now() + TimeLimit(120s);
  while (std::any_of(written.begin(), written.end(), [](const auto& line) { return !line; }) &&
         std::chrono::steady_clock::now() < limit) {
    largest = std::max(largest, FilesBytes(path));
    for (size_t i = 0; i < writers.size(); ++i) {
      if (!written[i]) written[i] = writers[i]->Messages().Receive(2ms);
    }
  }
  for (auto& reader : readers) reader->Messages().Send("stop");
  for (const auto& line : written) {
    ASSERT_TRUE(line);
    EXPECT_EQ(line->substr(line->find(" wrong ")), " wrong 0") << *line;
    EXPECT_GT(std::stoi(line->substr(6)), 250) << *line;
  }
  for (auto& reader : readers) {
    const std::optional<std::string> line = reader->Messages().Receive(TimeLimit(20s));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->substr(line->find(" wrong ")), " wrong 0") << *line;
  }
  for (auto* group : {&writers, &readers}) {
    for (auto& process : *group) EXPECT_EQ(process->Wait(TimeLimit(20s)), 0);
  }
  EXPECT_LE(largest, (1 << 20) + (3 << 20));
  // Every process has closed: no log is left.
  EXPECT_EQ(SizeOf(path + "-wal"), 0);
}

// A log that another connection leaves (it ended without emptying it, or it
// was still open when the cache closed) is emptied when the cache opens and
// when it closes.
TEST(KxCacheDiskTest, TheCacheEmptiesALogLeftByAnotherConnectionWhenItOpensAndWhenItCloses) {
  TempDir dir;
  const std::string path = dir / "cache.db";
  KxCache("cache.db", dir.Path());
  // Keeps its log when it closes, as a connection does that closes while
  // another is still open.
  const auto keepingItsLog = [&] {
    auto other = std::make_unique<PlainConnection>(path);
    sqlite3_db_config(other->Handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_wal_autocheckpoint(other->Handle(), 0);
    return other;
  };
  {
    auto other = keepingItsLog();
    for (int i = 0; i < 40; ++i) {
      ASSERT_EQ(other->Exec("INSERT INTO entries VALUES ('" + std::to_string(i) +
                            "', 1, 1, 2147483647, 0, 0, 65536, 1, zeroblob(65536))"),
                SQLITE_OK);
    }
  }
  ASSERT_GT(SizeOf(path + "-wal"), 2 << 20);
  {
    KxCache cache("cache.db", dir.Path());
    ASSERT_TRUE(cache.IsOpen());
    EXPECT_EQ(SizeOf(path + "-wal"), 0);
    auto other = keepingItsLog();
    for (int i = 0; i < 10; ++i) {
      const std::string name = "http://tiles/" + std::to_string(i);
      ASSERT_TRUE(cache.Store(name, kTiles.Of(name)));
    }
    ASSERT_GT(SizeOf(path + "-wal"), 0);
  }
  EXPECT_EQ(SizeOf(path + "-wal"), 0);
  EXPECT_EQ(PlainConnection(path).Integer("SELECT COUNT(*) FROM entries"), 50);
}

}  // namespace
