// The cache's files on the disk: together (file, log, shared memory) within
// the byte capacity and a few MiB however many processes read and write, on
// a small or full disk a cache that makes room and works again once there is
// room, and no log left once the cache has closed.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "GenericProxy/KxCache.h"
#include "support/EarlierCacheFormat.h"
#include "support/ForkedChild.h"
#include "support/LogCapture.h"
#include "support/NamedBytes.h"
#include "support/PlainConnection.h"
#include "support/QuotaVfs.h"
#include "support/SmallTmpfs.h"
#include "support/TempDir.h"
#include "support/TimeLimit.h"

using Kx::Test::ForkedChild;
using Kx::Test::LogCapture;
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

using Kx::Test::OnATmpfs;
const std::string kCannotMount = Kx::Test::kCannotMountTmpfs;

// The same on a real file system of 2 MiB.
TEST(KxCacheDiskTest, ASmallTmpfsHoldsTheCacheWithinItsCapacityRunAfterRun) {
  TempDir dir;
  const std::optional<std::string> report = OnATmpfs(dir, "2m", [&] {
    const SmallDiskRuns runs = StoreRunsOnASmallDisk(dir.Path());
    std::string kept;
    for (int count : runs.kept) kept += std::to_string(count) + " ";
    return "kept " + kept + "wrong " + std::to_string(runs.wrong);
  });
  if (report == kCannotMount) GTEST_SKIP() << *report;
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
// room by evicting; with no room at all it fits in the file's own pages,
// evicting as much as it adds, or fails; once the room is back, it works at
// once.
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
  const std::vector<std::string> noRoom = StoreNames(cache, "c", 3);
  EXPECT_EQ(StillHeld(cache, noRoom), static_cast<int>(noRoom.size()));
  EXPECT_TRUE(kTiles.Holds(cache.Find(kept.back()).second, kept.back()));

  disk.SetOtherBytes(0);
  EXPECT_EQ(StoreNames(cache, "d", 1).size(), 1u);
  KxCache other("cache.db", dir.Path());
  ASSERT_TRUE(other.IsOpen());
  EXPECT_EQ(StoreNames(other, "e", 1).size(), 1u);
  EXPECT_EQ(StillHeld(cache, {"http://tiles/d/0", "http://tiles/e/0"}), 2);
}

// A file of the format before answer times (an earlier build's widget
// holds it open) that cannot be given them now: on a full disk, or while
// another process holds a long write. The cache reads it as it is at
// once, reads never trying to write it; stores on the full disk are kept
// by evicting its oldest entries; and once the disk has room, or the lock
// has gone, the file is given its answer times at the next writes.
TEST(KxCacheDiskTest, AFileOfTheEarlierFormatIsReadAsItIsAndUpgradedOnceItCanBe) {
  const NamedBytes tiles(24 * 1024, 24 * 1024);
  constexpr int64_t kDisk = 4 << 20;
  const auto nameOf = [](int i) { return "http://tiles/" + std::to_string(i); };
  for (const bool locked : {false, true}) {
    SCOPED_TRACE(locked ? "a write another process holds" : "a full disk");
    TempDir dir;
    const std::string path = dir / "cache.db";
    QuotaVfs disk(kDisk);
    {
      KxCache earlier("cache.db", dir.Path());
      for (int i = 0; i < 40; ++i) ASSERT_TRUE(earlier.Store(nameOf(i), tiles.Of(nameOf(i))));
    }
    std::string error;
    ASSERT_TRUE(Kx::Test::ToFormatBeforeAnswerTimes(path, error)) << error;
    PlainConnection widget(path);
    ASSERT_EQ(widget.Integer("SELECT COUNT(*) FROM entries"), 40);
    if (locked) {
      ASSERT_EQ(widget.Exec("BEGIN IMMEDIATE"), SQLITE_OK);
    } else {
      disk.SetOtherBytes(kDisk - disk.FileBytes());
    }
    LogCapture log;
    KxCache cache("cache.db", dir.Path());
    EXPECT_TRUE(cache.IsOpen());
    EXPECT_EQ(log.Count("cache.db: of format 2, read as it is until it can be written: "), 1u);
    EXPECT_EQ(log.Count("Open: failure"), 0u);
    log.Clear();
    int found = 0;
    for (int round = 0; round < 5; ++round) {
      for (int i = 0; i < 40; ++i) {
        found += cache.GetStatus(nameOf(i)) == eKxCacheDataStatus_InStore && tiles.Holds(cache.Find(nameOf(i)).second, nameOf(i));
      }
    }
    EXPECT_EQ(found, 200);
    // No write tried per call, nor an open.
    EXPECT_EQ(log.Count("(sqlite)"), 0u);
    EXPECT_EQ(log.Count("Open"), 0u);

    if (locked) {
      ASSERT_EQ(widget.Exec("COMMIT"), SQLITE_OK);
    } else {
      int kept = 0;
      int lost = 0;
      log.Clear();
      for (int i = 40; i < 50; ++i) {
        if (!cache.Store(nameOf(i), tiles.Of(nameOf(i)))) continue;
        ++kept;
        lost += !tiles.Holds(cache.Find(nameOf(i)).second, nameOf(i));
      }
      // Not even an eviction fits in a log of no room: each store says it
      // was not kept.
      EXPECT_EQ(lost, 0);
      EXPECT_EQ(log.Count(": not stored"), static_cast<size_t>(10 - kept));
      EXPECT_EQ(widget.Integer("PRAGMA user_version"), 2);
      disk.SetOtherBytes(0);
    }
    for (int i = 50; i < 52; ++i) EXPECT_TRUE(cache.Store(nameOf(i), tiles.Of(nameOf(i))));
    EXPECT_EQ(widget.Integer("PRAGMA user_version"), KxCacheFile::kFormatVersion);
    ASSERT_TRUE(cache.StoreNewest(nameOf(52), tiles.Of(nameOf(52)), KxCache::kNoExpiry, 1700000000));
    EXPECT_EQ(widget.Integer("SELECT answerTime FROM answerTimes WHERE name = '" + nameOf(52) + "'"), 1700000000);
    EXPECT_TRUE(tiles.Holds(cache.Find(nameOf(39)).second, nameOf(39)));
  }
}

// Stores each name with bytes of `sizes`: the names reported kept. Each
// must be found with its bytes right after its store; `missing` counts
// those that are not.
std::vector<std::string> StoreFound(KxCache& cache, const NamedBytes& sizes, const std::string& prefix, int count,
                                    int& missing) {
  std::vector<std::string> kept;
  for (int i = 0; i < count; ++i) {
    const std::string name = "http://tiles/" + prefix + "/" + std::to_string(i);
    if (!cache.Store(name, sizes.Of(name))) continue;
    kept.push_back(name);
    missing += !sizes.Holds(cache.Find(name).second, name);
  }
  return kept;
}

int HeldOf(KxCache& cache, const NamedBytes& sizes, const std::vector<std::string>& names) {
  int held = 0;
  for (const std::string& name : names) held += sizes.Holds(cache.Find(name).second, name);
  return held;
}

bool SetReadOnly(const TempDir& dir, bool readOnly) { return Kx::Test::SetTmpfsReadOnly(dir, readOnly); }

// A folder that cannot be written (a read-only mount), holding 40 entries
// in a file of the earlier format or of this one, or in one whose last
// write a killed process left in its log (here a delete of the newest
// entry): the cache reads every entry at once, as the log has it, says
// once, naming the folder, why the file stays as it is and stores are
// refused, and refuses them without a line more, nothing lost; a cache that only reads there opens and closes without a
// failure; once the folder can be written again, the next writes keep
// entries and give a file of the earlier format its answer times.
TEST(KxCacheDiskTest, AFileInAFolderThatCannotBeWrittenIsReadAsItIsAndUpgradedOnceItCanBe) {
  enum class File { Earlier, Current, WithALogLeft };
  const NamedBytes tiles(24 * 1024, 24 * 1024);
  const auto nameOf = [](int i) { return "http://tiles/" + std::to_string(i); };
  for (const File kind : {File::Earlier, File::Current, File::WithALogLeft}) {
    SCOPED_TRACE(kind == File::Earlier ? "a file of the earlier format"
                                       : kind == File::Current ? "a file of this format" : "a log left behind");
    TempDir dir;
    const std::string path = dir / "cache.db";
    const std::optional<std::string> report = OnATmpfs(dir, "16m", [&]() -> std::string {
      {
        KxCache before("cache.db", dir.Path());
        for (int i = 0; i < 40; ++i) {
          if (!before.Store(nameOf(i), tiles.Of(nameOf(i)))) return "not made";
        }
      }
      std::string error;
      if (kind == File::Earlier && !Kx::Test::ToFormatBeforeAnswerTimes(path, error)) return error;
      if (kind == File::WithALogLeft) {
        PlainConnection killed(path);
        sqlite3_db_config(killed.Handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        killed.Exec("DELETE FROM entries WHERE rowid = (SELECT MAX(rowid) FROM entries)");
      }
      if (!SetReadOnly(dir, true)) return "not made read-only";
      std::ostringstream out;
      LogCapture log;
      {
        KxCache glance("cache.db", dir.Path());
        glance.Find(nameOf(0));
      }
      out << "glance " << log.Lines().size();
      log.Clear();
      KxCache cache("cache.db", dir.Path());
      out << " open " << cache.IsOpen() << " said "
          << log.Count(dir.Path() + ": the cache folder can't be written: " + path) << " "
          << log.Count("read as it is until it can be written");
      log.Clear();
      int found = 0;
      for (int round = 0; round < 5; ++round) {
        for (int i = 0; i < 40; ++i) {
          found += cache.GetStatus(nameOf(i)) == eKxCacheDataStatus_InStore &&
                   tiles.Holds(cache.Find(nameOf(i)).second, nameOf(i));
        }
      }
      out << " found " << found << " lines " << log.Lines().size();
      log.Clear();
      int kept = 0;
      for (int i = 40; i < 50; ++i) kept += cache.Store(nameOf(i), tiles.Of(nameOf(i)));
      out << " kept " << kept << " lines " << log.Lines().size() << " notStored " << log.Count(": not stored")
          << " held " << HeldOf(cache, tiles, {nameOf(0), nameOf(38), nameOf(39)});

      if (!SetReadOnly(dir, false)) return "not made writable";
      for (int i = 50; i < 52; ++i) kept += cache.Store(nameOf(i), tiles.Of(nameOf(i)));
      kept += cache.StoreNewest(nameOf(52), tiles.Of(nameOf(52)), KxCache::kNoExpiry, 1700000000).has_value();
      PlainConnection file(path);
      out << " | kept " << kept << " held " << HeldOf(cache, tiles, {nameOf(38), nameOf(50), nameOf(52)})
          << " version " << file.Integer("PRAGMA user_version") << " answerTime "
          << file.Integer("SELECT answerTime FROM answerTimes WHERE name = '" + nameOf(52) + "'");
      return out.str();
    });
    if (report == kCannotMount) GTEST_SKIP() << *report;
    // Each cache says in one line as it opens that it reads the file as it
    // is, whatever its format; the log left behind holds one entry fewer.
    const bool logLeft = kind == File::WithALogLeft;
    EXPECT_EQ(report, std::string("glance 1 open 1 said 1 0 found ") + (logLeft ? "195" : "200") +
                          " lines 0 kept 0 lines 0 notStored 0 held " + (logLeft ? "2" : "3") +
                          " | kept 3 held 3 version " + std::to_string(KxCacheFile::kFormatVersion) +
                          " answerTime 1700000000");
  }
}

// What a cache of 2 MiB on a disk of 4 MiB did through a moment of full
// disk: it held 10 entries of 100 KB, another file filled the disk while it
// stored 12 of 20 KB, and once that file was gone it stored one of 1.2 MB
// and 24 of 64 KiB.
struct FullDiskMoment {
  int keptWhileFull = 0;
  int oldHeld = 0;
  bool newestOldHeld = false;
  bool startedEmpty = false;
  int hugeKept = 0;
  int tilesKept = 0;
  int tilesHeldByAnother = 0;
  // Stores reported kept and not found right after.
  int missing = 0;

  std::string Text() const {
    std::ostringstream out;
    out << keptWhileFull << ' ' << oldHeld << ' ' << newestOldHeld << ' ' << startedEmpty << ' ' << hugeKept << ' '
        << tilesKept << ' ' << tilesHeldByAnother << ' ' << missing;
    return out.str();
  }
  static FullDiskMoment Read(const std::string& text) {
    FullDiskMoment m;
    std::istringstream(text) >> m.keptWhileFull >> m.oldHeld >> m.newestOldHeld >> m.startedEmpty >> m.hugeKept >>
        m.tilesKept >> m.tilesHeldByAnother >> m.missing;
    return m;
  }
};

FullDiskMoment ThroughAMomentOfFullDisk(const std::string& folder, const std::function<void()>& fill,
                                        const std::function<void()>& empty) {
  const NamedBytes large(100000, 100000);
  const NamedBytes small(20000, 20000);
  const NamedBytes huge(1200000, 1200000);
  const NamedBytes tile(64 * 1024, 64 * 1024);
  FullDiskMoment moment;
  LogCapture log;
  KxCache cache("cache.db", folder);
  cache.SetCapacityBytes(2 << 20);
  const std::vector<std::string> old = StoreFound(cache, large, "old", 10, moment.missing);
  fill();
  moment.keptWhileFull = static_cast<int>(StoreFound(cache, small, "full", 12, moment.missing).size());
  moment.startedEmpty = log.Contains("starting empty");
  moment.oldHeld = HeldOf(cache, large, old);
  moment.newestOldHeld = !old.empty() && HeldOf(cache, large, {old.back()}) == 1;
  empty();
  moment.hugeKept = static_cast<int>(StoreFound(cache, huge, "huge", 1, moment.missing).size());
  const std::vector<std::string> tiles = StoreFound(cache, tile, "tile", 24, moment.missing);
  moment.tilesKept = static_cast<int>(tiles.size());
  KxCache other("cache.db", folder);
  moment.tilesHeldByAnother = HeldOf(other, tile, tiles);
  return moment;
}

// The cache makes room by evicting its oldest entries, never its whole file
// (room for 12 entries of 20 KB and the reserve evicting needs: the oldest
// went, the newest stayed), and once the other file is gone it keeps
// entries as large as its capacity allows.
void ExpectCostOfAMomentOfFullDisk(const FullDiskMoment& moment) {
  EXPECT_EQ(moment.keptWhileFull, 12);
  EXPECT_FALSE(moment.startedEmpty);
  EXPECT_GE(moment.oldHeld, 4);
  EXPECT_TRUE(moment.newestOldHeld);
  EXPECT_EQ(moment.hugeKept, 1);
  EXPECT_EQ(moment.tilesKept, 24);
  EXPECT_EQ(moment.tilesHeldByAnother, 24);
  EXPECT_EQ(moment.missing, 0);
}

TEST(KxCacheDiskTest, AMomentOfFullDiskCostsTheOldestEntriesAndLeavesNoLimitBehind) {
  constexpr int64_t kDisk = 4 << 20;
  TempDir dir;
  QuotaVfs disk(kDisk);
  const FullDiskMoment moment = ThroughAMomentOfFullDisk(
      dir.Path(), [&] { disk.SetOtherBytes(kDisk - disk.FileBytes()); }, [&] { disk.SetOtherBytes(0); });
  EXPECT_GT(disk.Refusals(), 0);
  ExpectCostOfAMomentOfFullDisk(moment);
}

// The same on a real file system of 4 MiB, filled by a file of zeros.
TEST(KxCacheDiskTest, AMomentOfFullTmpfsCostsTheOldestEntriesAndLeavesNoLimitBehind) {
  TempDir dir;
  const std::string filler = dir / "filler";
  const std::optional<std::string> report = OnATmpfs(dir, "4m", [&] {
    const auto fill = [&] {
      std::ofstream out(filler, std::ios::binary);
      const std::string zeros(4096, '\0');
      while (out.write(zeros.data(), zeros.size()) && out.flush()) {
      }
    };
    return ThroughAMomentOfFullDisk(dir.Path(), fill, [&] { std::filesystem::remove(filler); }).Text();
  });
  if (report == kCannotMount) GTEST_SKIP() << *report;
  ASSERT_TRUE(report);
  ExpectCostOfAMomentOfFullDisk(FullDiskMoment::Read(*report));
}

// A disk that the cache fills and that then stays full: 160 stores of 48
// KiB. Once full, each store evicts what it needs for itself and for the
// log, not more: the cache keeps at least half the entries it held when the
// disk filled, and every store it reports kept is found.
struct StaysFull {
  int heldWhenFull = 0;
  int keptAfter = 0;
  int heldAtEnd = 0;
  int missing = 0;
  int fullLines = 0;

  std::string Text() const {
    std::ostringstream out;
    out << heldWhenFull << ' ' << keptAfter << ' ' << heldAtEnd << ' ' << missing << ' ' << fullLines;
    return out.str();
  }
  static StaysFull Read(const std::string& text) {
    StaysFull s;
    std::istringstream(text) >> s.heldWhenFull >> s.keptAfter >> s.heldAtEnd >> s.missing >> s.fullLines;
    return s;
  }
};

StaysFull StoreOnADiskThatStaysFull(const std::string& folder) {
  const NamedBytes tile(48 * 1024, 48 * 1024);
  StaysFull result;
  LogCapture log;
  KxCache cache("cache.db", folder);
  std::vector<std::string> kept;
  bool full = false;
  for (int i = 0; i < 160; ++i) {
    const std::string name = "http://tiles/full/" + std::to_string(i);
    const bool stored = cache.Store(name, tile.Of(name));
    // Until then nothing was evicted: every store kept is held.
    if (!full && log.Contains("disk full")) {
      full = true;
      result.heldWhenFull = static_cast<int>(kept.size());
    }
    if (stored) {
      kept.push_back(name);
      result.missing += !tile.Holds(cache.Find(name).second, name);
    }
    if (full) result.keptAfter += stored;
  }
  result.heldAtEnd = HeldOf(cache, tile, kept);
  result.fullLines = static_cast<int>(log.Count("disk full"));
  return result;
}

void ExpectACacheThatStaysFullKeepsHalf(const StaysFull& s) {
  SCOPED_TRACE(s.Text());
  EXPECT_GT(s.heldWhenFull, 30);
  EXPECT_EQ(s.keptAfter, 160 - s.heldWhenFull);
  EXPECT_GE(2 * s.heldAtEnd, s.heldWhenFull);
  EXPECT_EQ(s.missing, 0);
  // Said once, while it stays full.
  EXPECT_EQ(s.fullLines, 1);
}

TEST(KxCacheDiskTest, ADiskThatStaysFullCostsEachStoreOnlyTheRoomItNeeds) {
  constexpr int64_t kDisk = 4 << 20;
  TempDir dir;
  QuotaVfs disk(kDisk);
  disk.SetOtherBytes(2 << 20);
  ExpectACacheThatStaysFullKeepsHalf(StoreOnADiskThatStaysFull(dir.Path()));
}

TEST(KxCacheDiskTest, ATmpfsThatStaysFullCostsEachStoreOnlyTheRoomItNeeds) {
  TempDir dir;
  const std::optional<std::string> report = OnATmpfs(dir, "4m", [&] {
    std::ofstream(dir / "other", std::ios::binary) << std::string(2 << 20, 'o');
    return StoreOnADiskThatStaysFull(dir.Path()).Text();
  });
  if (report == kCannotMount) GTEST_SKIP() << *report;
  ASSERT_TRUE(report);
  ExpectACacheThatStaysFullKeepsHalf(StaysFull::Read(*report));
}

// The app and its widget share the cache on a disk that fills: what each
// did, in order. The app held 40 entries of 24 KiB that the widget found;
// full, the app stored 20 and the widget 5, and each looked for the old
// entries; with room again, the app stored 10 and the widget 5, and each
// looked for the other's.
struct SharedFullDisk {
  int widgetFoundOld = 0;
  int appKeptWhileFull = 0;
  int oldHeld = 0;
  int widgetFoundNew = 0;
  int widgetKeptWhileFull = 0;
  int widgetFoundOldWhileFull = 0;
  int appKeptAfter = 0;
  int widgetFoundAfter = 0;
  int widgetKeptAfter = 0;
  int appFoundWidgets = 0;
  // Stores reported kept and not found right after.
  int missing = 0;
  bool startedEmpty = false;

  std::string Text() const {
    std::ostringstream out;
    out << widgetFoundOld << ' ' << appKeptWhileFull << ' ' << oldHeld << ' ' << widgetFoundNew << ' '
        << widgetKeptWhileFull << ' ' << widgetFoundOldWhileFull << ' ' << appKeptAfter << ' ' << widgetFoundAfter
        << ' ' << widgetKeptAfter << ' ' << appFoundWidgets << ' ' << missing << ' ' << startedEmpty;
    return out.str();
  }
  static SharedFullDisk Read(const std::string& text) {
    SharedFullDisk d;
    std::istringstream(text) >> d.widgetFoundOld >> d.appKeptWhileFull >> d.oldHeld >> d.widgetFoundNew >>
        d.widgetKeptWhileFull >> d.widgetFoundOldWhileFull >> d.appKeptAfter >> d.widgetFoundAfter >>
        d.widgetKeptAfter >> d.appFoundWidgets >> d.missing >> d.startedEmpty;
    return d;
  }
};

// The widget: "find <prefix> <count>" answers how many of those names it
// finds with their bytes, "store <prefix> <count>" how many it kept.
int Widget(const std::string& folder, const NamedBytes& tile, ForkedChild::Channel& app) {
  KxCache cache("cache.db", folder);
  while (const std::optional<std::string> command = app.Receive(TimeLimit(60s))) {
    std::istringstream words(*command);
    std::string verb;
    std::string prefix;
    int count = 0;
    words >> verb >> prefix >> count;
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) names.push_back("http://tiles/" + prefix + "/" + std::to_string(i));
    if (verb == "find") app.Send(std::to_string(HeldOf(cache, tile, names)));
    if (verb == "store") {
      int missing = 0;
      const size_t kept = StoreFound(cache, tile, prefix, count, missing).size();
      app.Send(std::to_string(static_cast<int>(kept) - missing));
    }
    if (verb == "quit") return 0;
  }
  return 2;
}

// Rows written into the log by a connection that reserves no room for the
// file's growth and leaves its log as it is (as one of an earlier version
// may): the log holds growth the file has no room for yet.
void WriteUnreservedGrowth(const std::string& path) {
  PlainConnection other(path);
  sqlite3_db_config(other.Handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  sqlite3_wal_autocheckpoint(other.Handle(), 0);
  for (int i = 0; i < 20; ++i) {
    other.Exec("INSERT INTO entries VALUES ('unreserved/" + std::to_string(i) +
               "', 1, 1, 2147483647, 0, 0, 24576, 1, zeroblob(24576))");
  }
}

SharedFullDisk ShareAFullDisk(const std::string& folder, const std::function<void()>& fill,
                              const std::function<void()>& empty) {
  const NamedBytes tile(24 * 1024, 24 * 1024);
  SharedFullDisk d;
  LogCapture log;
  KxCache app("cache.db", folder);
  const std::vector<std::string> old = StoreFound(app, tile, "old", 40, d.missing);
  ForkedChild widget([&](ForkedChild::Channel& test) { return Widget(folder, tile, test); });
  const auto ask = [&widget](const std::string& command) {
    widget.Messages().Send(command);
    return std::stoi(widget.Messages().Receive(TimeLimit(60s)).value_or("-1"));
  };
  d.widgetFoundOld = ask("find old 40");
  fill();
  d.appKeptWhileFull = static_cast<int>(StoreFound(app, tile, "full", 20, d.missing).size());
  d.oldHeld = HeldOf(app, tile, old);
  d.widgetFoundNew = ask("find full 20");
  d.widgetKeptWhileFull = ask("store widget-full 5");
  d.widgetFoundOldWhileFull = ask("find old 40");
  empty();
  d.appKeptAfter = static_cast<int>(StoreFound(app, tile, "after", 10, d.missing).size());
  d.widgetFoundAfter = ask("find after 10");
  d.widgetKeptAfter = ask("store widget-after 5");
  std::vector<std::string> widgets;
  for (int i = 0; i < 5; ++i) widgets.push_back("http://tiles/widget-after/" + std::to_string(i));
  d.appFoundWidgets = HeldOf(app, tile, widgets);
  widget.Messages().Send("quit");
  widget.Wait(TimeLimit(20s));
  d.startedEmpty = log.Contains("starting empty");
  return d;
}

// Whatever fills the disk, the cache never removes the file the widget
// holds (which would give no room back while the widget holds it, and
// cost every entry): both go on finding what either stored, and both store
// again once there is room. Where another file fills the disk, the app and
// the widget make room by evicting their oldest entries. Where the log
// holds growth the disk has no room for, no write fits, not even an
// eviction's: stores are refused, and every entry stays.
TEST(KxCacheDiskTest, AFullTmpfsSharedWithAWidgetCostsOldEntriesNeverTheFile) {
  for (const bool unreservedGrowth : {false, true}) {
    SCOPED_TRACE(unreservedGrowth ? "a log holding growth the disk has no room for" : "another file filling it");
    TempDir dir;
    const std::string filler = dir / "filler";
    const std::optional<std::string> report = OnATmpfs(dir, "4m", [&] {
      const auto fill = [&] {
        if (unreservedGrowth) WriteUnreservedGrowth(dir / "cache.db");
        std::ofstream out(filler, std::ios::binary);
        const std::string zeros(4096, '\0');
        while (out.write(zeros.data(), zeros.size()) && out.flush()) {
        }
      };
      return ShareAFullDisk(dir.Path(), fill, [&] { std::filesystem::remove(filler); }).Text();
    });
    if (report == kCannotMount) GTEST_SKIP() << *report;
    ASSERT_TRUE(report);
    const SharedFullDisk d = SharedFullDisk::Read(*report);
    SCOPED_TRACE(*report);
    EXPECT_EQ(d.widgetFoundOld, 40);
    if (unreservedGrowth) {
      EXPECT_EQ(d.oldHeld, 40);
      EXPECT_EQ(d.widgetFoundOldWhileFull, 40);
    } else {
      EXPECT_EQ(d.appKeptWhileFull, 20);
      EXPECT_GE(d.oldHeld, 10);
      EXPECT_EQ(d.widgetKeptWhileFull, 5);
    }
    EXPECT_EQ(d.widgetFoundNew, d.appKeptWhileFull);
    EXPECT_EQ(d.appKeptAfter, 10);
    EXPECT_EQ(d.widgetFoundAfter, 10);
    EXPECT_EQ(d.widgetKeptAfter, 5);
    EXPECT_EQ(d.appFoundWidgets, 5);
    EXPECT_EQ(d.missing, 0);
    EXPECT_FALSE(d.startedEmpty);
  }
}

// A capacity beyond the disk: the cache fills the disk and makes room by
// evicting its oldest entries, keeping every store and its file.
TEST(KxCacheDiskTest, ACacheLargerThanTheDiskKeepsStoringAndItsFile) {
  TempDir dir;
  QuotaVfs disk(4 << 20);
  LogCapture log;
  KxCache cache("cache.db", dir.Path());
  const std::vector<std::string> kept = StoreNames(cache, "a", 300);
  EXPECT_EQ(kept.size(), 300u);
  EXPECT_GT(StillHeld(cache, kept), 40);
  EXPECT_EQ(cache.GetStatus(kept.back()), eKxCacheDataStatus_InStore);
  EXPECT_GT(disk.Refusals(), 0);
  EXPECT_TRUE(log.Contains("disk full: making room"));
  int missing = 0;
  EXPECT_EQ(StoreFound(cache, kTiles, "b", 100, missing).size(), 100u);
  EXPECT_EQ(missing, 0);
  EXPECT_FALSE(log.Contains("starting empty"));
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
      const std::string name = "http://tiles/" + std::to_string(i % 3) + "/" + std::to_string(i % 300);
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
  for (int i = 0; i < 3; ++i) {
    writers.push_back(std::make_unique<ForkedChild>(
        [&, i](ForkedChild::Channel& test) { return DiskProcess(dir.Path(), "write", i, test); }));
    if (i < 2) {
      readers.push_back(std::make_unique<ForkedChild>(
          [&, i](ForkedChild::Channel& test) { return DiskProcess(dir.Path(), "read", i, test); }));
    }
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

// Another connection's checkpoint that waits for the write lock, as one
// does that other writers keep from it: it holds the checkpoint lock, for
// which no other connection's checkpoint waits, until the test lets it take
// the write lock.
class WaitingCheckpoint {
 public:
  explicit WaitingCheckpoint(const std::string& path) : m_connection(path) {
    // Reading it first opens its log.
    m_connection.Integer("SELECT COUNT(*) FROM entries");
    sqlite3_busy_handler(m_connection.Handle(), &WaitingCheckpoint::Busy, this);
    m_thread = std::thread([this] {
      m_result = sqlite3_wal_checkpoint_v2(m_connection.Handle(), nullptr, SQLITE_CHECKPOINT_RESTART, nullptr,
                                           nullptr);
    });
  }
  ~WaitingCheckpoint() { Finish(); }

  // Whether it waits for the write lock, within 10 s.
  bool Waiting() {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, TimeLimit(10s), [this] { return m_waiting; });
  }
  // Lets it take the write lock and checkpoint: SQLite's result.
  int Finish() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_go = true;
      m_changed.notify_all();
    }
    if (m_thread.joinable()) m_thread.join();
    return m_result;
  }

 private:
  static int Busy(void* self, int) {
    auto& checkpoint = *static_cast<WaitingCheckpoint*>(self);
    std::unique_lock<std::mutex> lock(checkpoint.m_mutex);
    checkpoint.m_waiting = true;
    checkpoint.m_changed.notify_all();
    checkpoint.m_changed.wait(lock, [&checkpoint] { return checkpoint.m_go; });
    return 1;
  }

  PlainConnection m_connection;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_waiting = false;
  bool m_go = false;
  int m_result = SQLITE_ERROR;
  std::thread m_thread;
};

// While another connection's checkpoint holds the checkpoint lock, the
// cache cannot copy its log into the file: once the log has passed its
// limit its writes are held back rather than lengthen it, and once that
// checkpoint is done they are kept again, the log written from its start.
TEST(KxCacheDiskTest, TheLogStaysWithinItsLimitWhileAnotherCheckpointKeepsItsLock) {
  TempDir dir;
  const std::string path = dir / "cache.db";
  const NamedBytes large(256 * 1024, 256 * 1024);
  KxCache cache("cache.db", dir.Path());
  ASSERT_TRUE(cache.Store("http://tiles/first", large.Of("http://tiles/first")));
  std::optional<WaitingCheckpoint> checkpoint;
  {
    PlainConnection writer(path);
    ASSERT_EQ(writer.Exec("BEGIN IMMEDIATE"), SQLITE_OK);
    checkpoint.emplace(path);
    ASSERT_TRUE(checkpoint->Waiting());
  }
  int64_t longest = 0;
  int missing = 0;
  for (int i = 0; i < 8; ++i) {
    const std::string name = "http://tiles/held/" + std::to_string(i);
    if (cache.Store(name, large.Of(name))) missing += !large.Holds(cache.Find(name).second, name);
    longest = std::max(longest, SizeOf(path + "-wal"));
  }
  EXPECT_LE(longest, KxCache::kLogLimitBytes + 2 * 256 * 1024);
  EXPECT_EQ(missing, 0);

  EXPECT_EQ(checkpoint->Finish(), SQLITE_OK);
  EXPECT_EQ(StoreFound(cache, large, "after", 4, missing).size(), 4u);
  EXPECT_EQ(missing, 0);
  EXPECT_LE(SizeOf(path + "-wal"), KxCache::kLogLimitBytes + 2 * 256 * 1024);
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
