// The cache on a full disk: a store makes room by evicting the oldest
// entries, a moment of full disk leaves no limit behind, a disk that stays
// full costs each store only the room it needs, never the file another
// process shares, and a cache works again once there is room.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "GenericProxy/Cache/KxCache.h"
#include "src/GenericProxy/Cache/CacheHeldEntries.h"
#include "support/ForkedChild.h"
#include "support/LogCapture.h"
#include "support/NamedBytes.h"
#include "support/PlainConnection.h"
#include "support/QuotaVfs.h"
#include "support/SmallTmpfs.h"
#include "support/TempDir.h"
#include "support/TimeLimit.h"

using Kx::Test::ForkedChild;
using Kx::Test::HeldOf;
using Kx::Test::OnATmpfs;
using Kx::Test::StoreFound;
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
const std::string kCannotMount = Kx::Test::kCannotMountTmpfs;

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
TEST(KxCacheFullDiskTest, AFullDiskMakesRoomByEvictingAndTheCacheWorksAgainOnceThereIsRoom) {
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

TEST(KxCacheFullDiskTest, AMomentOfFullDiskCostsTheOldestEntriesAndLeavesNoLimitBehind) {
  constexpr int64_t kDisk = 4 << 20;
  TempDir dir;
  QuotaVfs disk(kDisk);
  const FullDiskMoment moment = ThroughAMomentOfFullDisk(
      dir.Path(), [&] { disk.SetOtherBytes(kDisk - disk.FileBytes()); }, [&] { disk.SetOtherBytes(0); });
  EXPECT_GT(disk.Refusals(), 0);
  ExpectCostOfAMomentOfFullDisk(moment);
}

// The same on a real file system of 4 MiB, filled by a file of zeros.
TEST(KxCacheFullDiskTest, AMomentOfFullTmpfsCostsTheOldestEntriesAndLeavesNoLimitBehind) {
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

TEST(KxCacheFullDiskTest, ADiskThatStaysFullCostsEachStoreOnlyTheRoomItNeeds) {
  constexpr int64_t kDisk = 4 << 20;
  TempDir dir;
  QuotaVfs disk(kDisk);
  disk.SetOtherBytes(2 << 20);
  ExpectACacheThatStaysFullKeepsHalf(StoreOnADiskThatStaysFull(dir.Path()));
}

TEST(KxCacheFullDiskTest, ATmpfsThatStaysFullCostsEachStoreOnlyTheRoomItNeeds) {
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
TEST(KxCacheFullDiskTest, AFullTmpfsSharedWithAWidgetCostsOldEntriesNeverTheFile) {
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
TEST(KxCacheFullDiskTest, ACacheLargerThanTheDiskKeepsStoringAndItsFile) {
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
TEST(KxCacheFullDiskTest, OnADiskSmallerThanItsLogAStoreReportedKeptIsFound) {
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

}  // namespace
