// The cache file after a killed process and after damage it cannot avoid
// (power loss, a bad disk, a file of the earlier unjournalled writer): a
// kill never damages it, a damaged one is set aside, and the cache never
// serves wrong bytes.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <memory>
#include <string>
#include <vector>

#include "GenericProxy/Cache/KxCache.h"
#include "support/ForkedChild.h"
#include "support/LogCapture.h"
#include "support/NamedBytes.h"
#include "support/PlainConnection.h"
#include "support/TempDir.h"
#include "support/TimeLimit.h"

using Kx::Test::ForkedChild;
using Kx::Test::LogCapture;
using Kx::Test::PlainConnection;
using Kx::Test::TempDir;
using Kx::Test::TimeLimit;
using namespace std::chrono_literals;

namespace {

constexpr char kSetAside[] = "damaged: removed, starting empty";
constexpr char kReplaced[] = "removed or replaced while in use: reopened";

// The bytes stored under a name: 1 to 120 kB made from the name.
const Kx::Test::NamedBytes kEntries(1024, 120 * 1024 - 1);

KxMapResource BytesOf(const std::string& name) { return kEntries.Of(name); }

bool HoldsBytesOf(const KxMapResource& resource, const std::string& name) { return kEntries.Holds(resource, name); }

// Every entry of the file is the one stored under its name, and the cache
// stores and finds again.
void ExpectWholeAndWorking(KxCache& cache, const std::string& newName) {
  PlainConnection plain(cache.GetFullPath(), KxCache::kBusyTimeoutMs);
  EXPECT_EQ(plain.Text("PRAGMA integrity_check"), "ok");
  for (const std::string& name : plain.Names()) {
    const auto [status, resource] = cache.Find(name);
    EXPECT_EQ(status, eKxCacheDataStatus_InStore) << name;
    EXPECT_TRUE(HoldsBytesOf(resource, name)) << name;
  }
  EXPECT_TRUE(cache.Store(newName, BytesOf(newName)));
  const auto [status, resource] = cache.Find(newName);
  EXPECT_EQ(status, eKxCacheDataStatus_InStore);
  EXPECT_TRUE(HoldsBytesOf(resource, newName));
}

// A child storing entries of 1 to 120 kB with eviction at work, reporting
// each name whose store it was told was kept, until it is killed.
int StoreUntilKilled(const std::string& folder, int round, ForkedChild::Channel& parent) {
  KxCache cache("cache.db", folder);
  if (!cache.IsOpen()) return 2;
  cache.SetCapacityBytes(3 << 20);
  for (int i = 0;; ++i) {
    const std::string name = "round" + std::to_string(round) + "/" + std::to_string(i);
    if (cache.Store(name, BytesOf(name))) parent.Send(name);
  }
}

TEST(KxCacheDamageTest, AProcessKilledAtAnyInstantLeavesTheFileWholeWithWhatItReportedKept) {
  constexpr int kRounds = 30;
  TempDir dir;
  const std::string path = dir / "cache.db";
  const unsigned seed = std::random_device()();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> killAfterMs(50, 400);
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Every fourth round on a new file: a kill may also land while the
    // file is made.
    if (round % 4 == 0) {
      for (const char* suffix : {"", "-wal", "-shm"}) std::remove((path + suffix).c_str());
    }
    ForkedChild child([&](ForkedChild::Channel& parent) { return StoreUntilKilled(dir.Path(), round, parent); });
    std::optional<std::string> lastKept;
    const auto killAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(killAfterMs(random));
    while (std::chrono::steady_clock::now() < killAt) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(killAt - std::chrono::steady_clock::now());
      if (std::optional<std::string> name = child.Messages().Receive(left)) lastKept = name;
    }
    child.Kill();
    ASSERT_EQ(child.Wait(TimeLimit(10s)), std::nullopt) << "the child ended by itself";
    while (std::optional<std::string> name = child.Messages().Receive(0ms)) lastKept = name;

    LogCapture log;
    KxCache cache("cache.db", dir.Path());
    ASSERT_TRUE(cache.IsOpen());
    if (lastKept) {
      EXPECT_EQ(cache.GetStatus(*lastKept), eKxCacheDataStatus_InStore) << "the last store reported kept: "
                                                                        << *lastKept;
    }
    ExpectWholeAndWorking(cache, "after/" + std::to_string(round));
    EXPECT_FALSE(log.Contains(kSetAside));
  }
}

// A few entries of 1 to 120 kB, written by the cache and closed.
std::vector<std::string> FillFile(const TempDir& dir) {
  std::vector<std::string> names;
  KxCache cache("cache.db", dir.Path());
  for (int i = 0; i < 24; ++i) {
    names.push_back("http://tiles/" + std::to_string(i));
    EXPECT_TRUE(cache.Store(names.back(), BytesOf(names.back())));
  }
  return names;
}

void Overwrite(const std::string& path, std::streamoff offset, std::streamoff length) {
  std::mt19937 random(7);
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(offset);
  for (std::streamoff i = 0; i < length; ++i) file.put(static_cast<char>(random()));
}

// The page size and the first page of the table, read before the damage.
std::pair<int64_t, int64_t> PageSizeAndTableRoot(const std::string& path) {
  PlainConnection plain(path);
  return {plain.Integer("PRAGMA page_size"), plain.Integer("SELECT rootpage FROM sqlite_master WHERE name = 'entries'")};
}

TEST(KxCacheDamageTest, ADamagedFileIsSetAsideOnceAndTheCacheStartsEmptyAndWorks) {
  struct Case {
    const char* what;
    // Turns the file into a file of the writer before the journal.
    bool unjournalled;
    std::function<void(const std::string& path)> damage;
  };
  const auto damageTable = [](const std::string& path) {
    const auto [pageSize, root] = PageSizeAndTableRoot(path);
    Overwrite(path, (root - 1) * pageSize, pageSize);
  };
  const Case cases[] = {
      {"garbage in place of the file", false,
       [](const std::string& path) {
         std::filesystem::resize_file(path, 0);
         std::ofstream(path, std::ios::binary) << "not a cache";
         Overwrite(path, 0, 8192);
       }},
      {"header overwritten", false, [](const std::string& path) { Overwrite(path, 0, 100); }},
      {"schema page damaged", false,
       [](const std::string& path) { Overwrite(path, 100, PageSizeAndTableRoot(path).first - 100); }},
      {"table page damaged", false, damageTable},
      {"truncated to a third", false,
       [](const std::string& path) {
         const auto pageSize = PageSizeAndTableRoot(path).first;
         std::filesystem::resize_file(path, std::filesystem::file_size(path) / 3 / pageSize * pageSize);
       }},
      {"unjournalled file, table page damaged", true, damageTable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir / "cache.db";
    const std::vector<std::string> names = FillFile(dir);
    if (c.unjournalled) {
      PlainConnection plain(path);
      ASSERT_EQ(plain.Text("PRAGMA journal_mode=DELETE"), "delete");
    }
    c.damage(path);

    LogCapture log;
    KxCache cache("cache.db", dir.Path());
    ASSERT_TRUE(cache.IsOpen());
    for (const std::string& name : names) {
      const auto [status, resource] = cache.Find(name);
      if (status == eKxCacheDataStatus_InStore) {
        EXPECT_TRUE(HoldsBytesOf(resource, name)) << name;
      } else {
        EXPECT_EQ(status, eKxCacheDataStatus_NotInStore) << name;
      }
    }
    EXPECT_EQ(log.Count(kSetAside), 1u);
    ExpectWholeAndWorking(cache, "http://tiles/new");
    EXPECT_EQ(PlainConnection(path).Names(), std::vector<std::string>{"http://tiles/new"});
  }
}

TEST(KxCacheDamageTest, AWholeFileOfTheUnjournalledWriterKeepsItsEntries) {
  TempDir dir;
  const std::string path = dir / "cache.db";
  const std::vector<std::string> names = FillFile(dir);
  {
    PlainConnection plain(path);
    ASSERT_EQ(plain.Text("PRAGMA journal_mode=DELETE"), "delete");
    ASSERT_EQ(plain.Text("PRAGMA journal_mode=OFF"), "off");
  }
  LogCapture log;
  KxCache cache("cache.db", dir.Path());
  ASSERT_TRUE(cache.IsOpen());
  EXPECT_EQ(PlainConnection(path).Text("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(PlainConnection(path).Names().size(), names.size());
  ExpectWholeAndWorking(cache, "http://tiles/new");
  EXPECT_FALSE(log.Contains(kSetAside));
}

// Process B holds the cache open when process A meets the damage and sets
// the file aside: B's later stores land in A's new file, where a fresh
// cache finds them, and B says once that the file was replaced.
TEST(KxCacheDamageTest, AProcessWhoseFileAnotherSetAsideStoresInTheNewFile) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TempDir dir;
    const std::string path = dir / "cache.db";
    ForkedChild b([&](ForkedChild::Channel& test) {
      LogCapture log;
      KxCache cache("cache.db", dir.Path());
      for (int i = 0; i < 60; ++i) {
        const std::string name = "b/early/" + std::to_string(i);
        if (!cache.Store(name, BytesOf(name))) return 2;
      }
      test.Send("stored");
      if (test.Receive(TimeLimit(60s)) != "store more") return 3;
      int kept = 0;
      for (int i = 0; i < 60; ++i) {
        const std::string name = "b/later/" + std::to_string(i);
        kept += cache.Store(name, BytesOf(name));
      }
      test.Send("kept " + std::to_string(kept) + ", replaced " + std::to_string(log.Count(kReplaced)) +
                ", removed " + std::to_string(log.Count(kSetAside)));
      return 0;
    });
    ASSERT_EQ(b.Messages().Receive(TimeLimit(60s)), "stored");
    // B's pages into the file, with the log kept as it is: B goes on
    // trusting the pages it has read.
    ASSERT_EQ(PlainConnection(path).Exec("PRAGMA wal_checkpoint(PASSIVE)"), SQLITE_OK);
    const auto [pageSize, root] = PageSizeAndTableRoot(path);
    Overwrite(path, (root - 1) * pageSize, pageSize);
    {
      LogCapture log;
      KxCache a("cache.db", dir.Path());
      for (int i = 0; i < 60; ++i) {
        const std::string name = "a/" + std::to_string(i);
        EXPECT_TRUE(a.Store(name, BytesOf(name))) << name;
      }
      EXPECT_EQ(log.Count(kSetAside), 1u);
    }
    b.Messages().Send("store more");
    EXPECT_EQ(b.Messages().Receive(TimeLimit(60s)), "kept 60, replaced 1, removed 0");
    EXPECT_EQ(b.Wait(TimeLimit(10s)), 0);

    KxCache fresh("cache.db", dir.Path());
    for (const char* prefix : {"a/", "b/later/"}) {
      for (int i = 0; i < 60; ++i) {
        const std::string name = prefix + std::to_string(i);
        const auto [status, resource] = fresh.Find(name);
        EXPECT_EQ(status, eKxCacheDataStatus_InStore) << name;
        EXPECT_TRUE(HoldsBytesOf(resource, name)) << name;
      }
    }
  }
}

// Two processes released together on a file of garbage: one sets it aside,
// the other opens the new file without removing it, both stay open, and
// everything either reports kept is in the file afterwards.
TEST(KxCacheDamageTest, TwoProcessesMeetingOneDamagedFileAtOnceKeepWhatTheyReportAndStayOpen) {
  constexpr int kRounds = 100;
  const Kx::Test::NamedBytes small(64, 2048);
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TempDir dir;
    std::string garbage(8192, '\0');
    std::mt19937 random(round);
    for (char& byte : garbage) byte = static_cast<char>(random());
    dir.WriteFile("cache.db", garbage);
    std::vector<std::unique_ptr<ForkedChild>> processes;
    for (int p = 0; p < 2; ++p) {
      processes.push_back(std::make_unique<ForkedChild>([&, p](ForkedChild::Channel& test) {
        if (test.Receive(TimeLimit(60s)) != "go") return 3;
        LogCapture log;
        KxCache cache("cache.db", dir.Path());
        const bool open = cache.IsOpen();
        for (int i = 0; i < 20; ++i) {
          const std::string name = std::to_string(p) + "/" + std::to_string(i);
          if (cache.Store(name, small.Of(name))) test.Send("kept " + name);
        }
        test.Send("open " + std::to_string(open) + ", removed " + std::to_string(log.Count(kSetAside)));
        return 0;
      }));
    }
    for (auto& process : processes) process->Messages().Send("go");
    std::vector<std::string> kept;
    size_t removals = 0;
    for (auto& process : processes) {
      std::optional<std::string> line;
      while ((line = process->Messages().Receive(TimeLimit(60s))) && line->rfind("kept ", 0) == 0) {
        kept.push_back(line->substr(5));
      }
      ASSERT_TRUE(line);
      EXPECT_EQ(line->substr(0, 7), "open 1,") << *line;
      removals += line->back() - '0';
      EXPECT_EQ(process->Wait(TimeLimit(10s)), 0);
    }
    EXPECT_EQ(removals, 1u);
    KxCache fresh("cache.db", dir.Path());
    for (const std::string& name : kept) {
      const auto [status, resource] = fresh.Find(name);
      EXPECT_EQ(status, eKxCacheDataStatus_InStore) << name;
      EXPECT_TRUE(small.Holds(resource, name)) << name;
    }
    if (HasFailure()) break;
  }
}

}  // namespace
