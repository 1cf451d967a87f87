#include "GenericProxy/KxCache.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/DataPaths.h"
#include "support/FakeTime.h"
#include "support/EarlierCacheFormat.h"
#include "support/FreshProcess.h"
#include "support/LogCapture.h"
#include "support/NetworkTestRequest.h"
#include "support/PlainConnection.h"
#include "support/TempDir.h"
#include "url/SecretParameters.h"

using Kx::Test::FakeTime;
using Kx::Test::FakeTimeFactory;
using Kx::Test::PlainConnection;
using Kx::Test::ResourceOf;
using Kx::Test::TempDir;

namespace {

constexpr long kStart = 1700000000;

std::string Text(const KxMapResource& resource) {
  return resource.data ? std::string(reinterpret_cast<const char*>(resource.data.get()), resource.length) : "";
}

// The columns of one row, as the file holds them.
struct Row {
  int64_t modifyTime = -1;
  int64_t accessTime = -1;
  int64_t expireTime = -1;
  int64_t usecount = -1;
  int64_t size = -1;
  int64_t persist = -1;
  std::string data;
  bool operator==(const Row& o) const {
    return modifyTime == o.modifyTime && accessTime == o.accessTime && expireTime == o.expireTime &&
           usecount == o.usecount && size == o.size && persist == o.persist && data == o.data;
  }
};

std::ostream& operator<<(std::ostream& out, const Row& r) {
  return out << "{modify " << r.modifyTime << ", access " << r.accessTime << ", expire " << r.expireTime
             << ", uses " << r.usecount << ", size " << r.size << ", persist " << r.persist << ", data \"" << r.data
             << "\"}";
}

// The cache file and a second connection to it that reads and damages rows
// behind the cache's back.
class KxCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_clock.SetTime(kStart);
    Reopen();
  }
  void TearDown() override {
    m_cache.reset();
    m_plain.reset();
  }

  void Reopen() {
    m_cache.reset();
    m_cache = std::make_shared<KxCache>("cache.db", m_dir.Path());
    ASSERT_TRUE(m_cache->IsOpen());
    if (!m_plain) m_plain = std::make_unique<PlainConnection>(m_cache->GetFullPath());
    m_raw = m_plain->Handle();
  }

  void Exec(const std::string& text) { ASSERT_EQ(m_plain->Exec(text), SQLITE_OK) << sqlite3_errmsg(m_raw); }

  // Runs `text` with `name` bound to its one parameter.
  void ExecFor(const std::string& text, const std::string& name) {
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(m_raw, text.c_str(), -1, &statement, nullptr), SQLITE_OK);
    sqlite3_bind_text(statement, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
    sqlite3_finalize(statement);
  }

  std::optional<Row> ReadRow(const std::string& name) {
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(m_raw,
                                 "SELECT modifyTime, accessTime, expireTime, usecount, size, persist, data "
                                 "FROM entries WHERE name = ?",
                                 -1, &statement, nullptr),
              SQLITE_OK);
    sqlite3_bind_text(statement, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    std::optional<Row> row;
    if (sqlite3_step(statement) == SQLITE_ROW) {
      row.emplace();
      row->modifyTime = sqlite3_column_int64(statement, 0);
      row->accessTime = sqlite3_column_int64(statement, 1);
      row->expireTime = sqlite3_column_int64(statement, 2);
      row->usecount = sqlite3_column_int64(statement, 3);
      row->size = sqlite3_column_int64(statement, 4);
      row->persist = sqlite3_column_int64(statement, 5);
      const void* blob = sqlite3_column_blob(statement, 6);
      row->data.assign(static_cast<const char*>(blob), blob ? sqlite3_column_bytes(statement, 6) : 0);
    }
    sqlite3_finalize(statement);
    return row;
  }

  std::vector<std::string> Names() { return m_plain->Names(); }

  // The file `file`, holding credentials in its names and in the bytes of
  // a row it deleted and marked by the statement `version`, is started
  // afresh when the cache opens it, with the one line `line`.
  void ExpectStartedAfresh(const std::string& file, const std::string& version, const std::string& line);

  FakeTime& m_clock = FakeTimeFactory::Install();
  TempDir m_dir;
  std::shared_ptr<KxCache> m_cache;
  std::unique_ptr<PlainConnection> m_plain;
  sqlite3* m_raw = nullptr;
};

TEST_F(KxCacheTest, StatusesOfStoredAndDamagedEntries) {
  const std::string url = "http://tiles/vector/3/2/5";
  struct Case {
    const char* what;
    std::string name;
    std::function<void(const std::string&)> arrange;
    eKxCacheDataStatus status;  // GetStatus
    eKxCacheDataStatus found;   // Find
    std::string bytes;          // Find's data
    int64_t expireTime;         // of the row; -1: no row
  };
  const auto store = [this](const std::string& name) { m_cache->Store(name, ResourceOf("tile")); };
  const auto storeThen = [this, store](const char* damage) {
    return [this, store, damage](const std::string& name) {
      store(name);
      ExecFor(damage, name);
    };
  };
  const Case cases[] = {
      {"never stored", url, [](const std::string&) {}, eKxCacheDataStatus_NotInStore,
       eKxCacheDataStatus_NotInStore, "", -1},
      {"stored without expiry", url, store, eKxCacheDataStatus_InStore, eKxCacheDataStatus_InStore, "tile",
       2147483647},
      {"expired", url,
       [this](const std::string& name) {
         m_cache->Store(name, ResourceOf("old"), kStart + 10);
         m_clock.SetTime(kStart + 10);
       },
       eKxCacheDataStatus_Expired, eKxCacheDataStatus_Expired, "old", kStart + 10},
      {"NULL blob", url, storeThen("UPDATE entries SET data = NULL WHERE name = ?"), eKxCacheDataStatus_InStore,
       eKxCacheDataStatus_MissingFromStore, "", 2147483647},
      {"empty blob", url, storeThen("UPDATE entries SET data = x'' WHERE name = ?"), eKxCacheDataStatus_InStore,
       eKxCacheDataStatus_MissingFromStore, "", 2147483647},
      {"size mismatch", url, storeThen("UPDATE entries SET size = size + 1 WHERE name = ?"),
       eKxCacheDataStatus_InStore, eKxCacheDataStatus_Corrupt, "tile", 2147483647},
      {"CRC mismatch", url, storeThen("UPDATE entries SET crc = crc + 1 WHERE name = ?"),
       eKxCacheDataStatus_InStore, eKxCacheDataStatus_Corrupt, "tile", 2147483647},
      // Names are bound, never spliced into the statements.
      {"quotes and semicolons", "http://x/a'b\";DROP TABLE entries;--", store, eKxCacheDataStatus_InStore,
       eKxCacheDataStatus_InStore, "tile", 2147483647},
      {"max-age of 4,000,000,000 s", url,
       [this](const std::string& name) { m_cache->Store(name, ResourceOf("far"), kStart + 4000000000); },
       eKxCacheDataStatus_InStore, eKxCacheDataStatus_InStore, "far", kStart + 4000000000},
      // A row as 32-bit writers left it: the CRC as a negative number.
      {"row of an older writer", url,
       [this](const std::string& name) {
         const std::string bytes = "old bytes!";
         const int32_t crc = static_cast<int32_t>(KxCache::Crc(
             reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
         ASSERT_LT(crc, 0) << "pick bytes whose CRC has its top bit set";
         ExecFor("INSERT INTO entries VALUES (?, 1600000000, 1600000000, 2000000000, 3, " + std::to_string(crc) +
                       ", 10, 1, CAST('old bytes!' AS BLOB))",
                   name);
       },
       eKxCacheDataStatus_InStore, eKxCacheDataStatus_InStore, "old bytes!", 2000000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Exec("DELETE FROM entries");
    m_clock.SetTime(kStart);
    c.arrange(c.name);
    const std::optional<Row> before = ReadRow(c.name);
    EXPECT_EQ(before ? before->expireTime : -1, c.expireTime);

    EXPECT_EQ(m_cache->GetStatus(c.name), c.status);
    m_clock.SetTime(m_clock.time(nullptr) + 5);
    const auto [found, resource] = m_cache->Find(c.name);
    EXPECT_EQ(found, c.found);
    if (c.found == eKxCacheDataStatus_InStore || c.found == eKxCacheDataStatus_Expired ||
        c.found == eKxCacheDataStatus_Corrupt) {
      EXPECT_EQ(Text(resource), c.bytes);
    }
    const std::optional<Row> after = ReadRow(c.name);
    if (c.found == eKxCacheDataStatus_InStore || c.found == eKxCacheDataStatus_Expired) {
      // A successful find is a use.
      ASSERT_TRUE(after && before);
      EXPECT_EQ(after->accessTime, m_clock.time(nullptr));
      EXPECT_EQ(after->usecount, before->usecount + 1);
    } else {
      EXPECT_EQ(after, before) << "the row must stay as it was";
    }
  }
}

TEST_F(KxCacheTest, StoreKeepsAFreshEntryAndRewritesAnExpiredOne) {
  m_cache->Store("fresh", ResourceOf("first"), kStart + 100);
  m_cache->Store("stale", ResourceOf("first"), kStart + 10);
  const Row fresh{kStart, kStart, kStart + 100, 0, 5, 1, "first"};
  EXPECT_EQ(ReadRow("fresh"), fresh);

  m_clock.SetTime(kStart + 50);
  m_cache->Store("fresh", ResourceOf("second"));
  m_cache->Store("stale", ResourceOf("second!"), kStart + 500);
  EXPECT_EQ(ReadRow("fresh"), fresh);
  EXPECT_EQ(ReadRow("stale"), (Row{kStart + 50, kStart + 50, kStart + 500, 1, 7, 1, "second!"}));
  EXPECT_EQ(m_cache->GetStatus("stale"), eKxCacheDataStatus_InStore);
  EXPECT_EQ(Text(m_cache->Find("stale").second), "second!");
}

// Of two answers for one entry the one asked for later stays, whichever is
// stored last and whether the entry is fresh or not. A row of unknown age
// (a plain store), one stamped after now by a clock since put right, and a
// damaged one are older than any answer; an answer stamped after now
// counts as asked for when it was stored.
TEST_F(KxCacheTest, TheAnswerAskedForLaterStays) {
  const auto storedAt = [this](const char* bytes, int64_t madeAt, int64_t expiry = kStart + 600) {
    return [this, bytes, madeAt, expiry](const std::string& name) {
      ASSERT_TRUE(m_cache->StoreNewest(name, ResourceOf(bytes), expiry, madeAt));
    };
  };
  struct Case {
    const char* what;
    std::function<void(const std::string&)> arrange;
    int64_t madeAt;  // of the answer "answer"; each is stored at kStart + 100
    std::string held;
  };
  const Case cases[] = {
      {"nothing stored", [](const std::string&) {}, kStart + 90, "answer"},
      {"an older answer, fresh", storedAt("older", kStart + 80), kStart + 90, "answer"},
      {"an answer of the same second", storedAt("same second", kStart + 90), kStart + 90, "answer"},
      {"a newer answer, fresh", storedAt("newer", kStart + 95), kStart + 90, "newer"},
      {"a newer answer, expired", storedAt("newer", kStart + 95, kStart + 96), kStart + 90, "newer"},
      {"a row of unknown age",
       [this](const std::string& name) { m_cache->Store(name, ResourceOf("unknown"), kStart + 600); }, kStart,
       "answer"},
      {"a row stamped by a clock since put right",
       [this](const std::string& name) {
         m_clock.SetTime(kStart + 3600);
         ASSERT_TRUE(m_cache->StoreNewest(name, ResourceOf("ahead"), kStart + 7200, kStart + 3600));
       },
       kStart + 90, "answer"},
      {"a damaged newer answer",
       [this, storedAt](const std::string& name) {
         storedAt("damaged", kStart + 95)(name);
         ExecFor("UPDATE entries SET crc = crc + 1 WHERE name = ?", name);
       },
       kStart + 90, "answer"},
      // Stored at kStart + 10, as asked for then.
      {"a newer answer stamped after it was stored",
       [this, storedAt](const std::string& name) {
         m_clock.SetTime(kStart + 10);
         storedAt("ahead", kStart + 60)(name);
       },
       kStart + 50, "answer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = std::string("entry of ") + c.what;
    m_clock.SetTime(kStart + 100);
    c.arrange(name);
    m_clock.SetTime(kStart + 100);
    const KxCache::Held held = m_cache->StoreNewest(name, ResourceOf("answer"), kStart + 600, c.madeAt);
    ASSERT_TRUE(held);
    EXPECT_EQ(Text(held->second), c.held);
    const auto [status, resource] = m_cache->Find(name);
    EXPECT_EQ(status, held->first);
    EXPECT_EQ(Text(resource), c.held);
    // What replaced the entry is dated for the next answer.
    if (c.held == "answer") {
      EXPECT_EQ(m_plain->Integer("SELECT answerTime FROM answerTimes WHERE name = '" + name + "'"), c.madeAt);
    }
  }
}

// A file of a format before the file held when answers were asked for, or
// before it held the device clock's times, keeps its entries (of unknown
// age, or ordered by the wall clock) and is marked as of this format once it
// holds the times. Whoever writes or deletes an entry drops its times.
TEST_F(KxCacheTest, AFileOfAnEarlierFormatKeepsItsEntries) {
  const struct {
    const char* what;
    bool (*takeBack)(const std::string&, std::string&);
    // When an answer asked for replaces the entry's: at any time where the
    // entry is of unknown age, else from when the entry's was, by the wall
    // clock.
    int64_t replacing;
  } cases[] = {{"before answer times", &Kx::Test::ToFormatBeforeAnswerTimes, kStart - 3600},
               {"before device times", &Kx::Test::ToFormatBeforeDeviceTimes, kStart}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    m_cache->Clear();
    ASSERT_TRUE(m_cache->StoreNewest("http://h/kept", ResourceOf("kept"), kStart + 600, kStart));
    m_cache.reset();
    std::string error;
    ASSERT_TRUE(c.takeBack(m_dir / "cache.db", error)) << error;
    Reopen();
    EXPECT_EQ(m_plain->Integer("PRAGMA user_version"), KxCacheFile::kFormatVersion);
    EXPECT_EQ(Text(m_cache->Find("http://h/kept").second), "kept");
    ASSERT_TRUE(m_cache->StoreNewest("http://h/kept", ResourceOf("answer"), kStart + 600, c.replacing));
    EXPECT_EQ(Text(m_cache->Find("http://h/kept").second), "answer");
    EXPECT_EQ(m_plain->Integer("SELECT answerTime FROM answerTimes WHERE name = 'http://h/kept'"), c.replacing);
    EXPECT_EQ(m_plain->Integer("SELECT COUNT(*) FROM deviceTimes"), 1);

    // As another writer of the file, which knows nothing of the times.
    Exec("UPDATE entries SET data = x'6f74686572', size = 5 WHERE name = 'http://h/kept'");
    EXPECT_EQ(m_plain->Integer("SELECT COUNT(*) FROM answerTimes"), 0);
    EXPECT_EQ(m_plain->Integer("SELECT COUNT(*) FROM deviceTimes"), 0);
    ASSERT_TRUE(m_cache->StoreNewest("http://h/kept", ResourceOf("answer"), kStart + 600, kStart));
    EXPECT_EQ(m_plain->Integer("SELECT COUNT(*) FROM answerTimes"), 1);
    m_cache->Remove("http://h/kept");
    EXPECT_EQ(m_plain->Integer("SELECT COUNT(*) + (SELECT COUNT(*) FROM deviceTimes) FROM answerTimes"), 0);
  }
}

// A file of the format before the file counted its writes is given the
// count as it opens, its entries in the order of their last uses by the
// date; from then on every writer's use, an earlier version's too (which
// knows nothing of the order and stamps its own date), moves the entry to
// the end of that order, and eviction follows it.
TEST_F(KxCacheTest, AFileGivenTheCountOfItsWritesEvictsInTheOrderEveryWriterUsedItsEntries) {
  for (const char* name : {"http://h/a", "http://h/b", "http://h/c"}) {
    m_clock.Pass(10);
    ASSERT_TRUE(m_cache->Store(name, ResourceOf(name)));
  }
  m_clock.Pass(10);
  ASSERT_EQ(m_cache->Find("http://h/a").first, eKxCacheDataStatus_InStore);
  m_cache.reset();
  std::string error;
  ASSERT_TRUE(Kx::Test::ToFormatBeforeWriteOrder(m_dir / "cache.db", error)) << error;
  Reopen();
  EXPECT_EQ(m_plain->Integer("PRAGMA user_version"), KxCacheFile::kFormatVersion);
  EXPECT_EQ(m_plain->Text("SELECT group_concat(name, ' ') FROM (SELECT name FROM entryOrder ORDER BY used)"),
            "http://h/b http://h/c http://h/a");
  Exec("UPDATE entries SET accessTime = 0, usecount = usecount + 1 WHERE name = 'http://h/b'");
  m_cache->SetCapacityObjects(2);
  EXPECT_EQ(Names(), (std::vector<std::string>{"http://h/a", "http://h/b"}));
}

// The device restarts, its date behind, then put forward: an answer asked
// for since is newer than one asked for before, whatever the dates say, and
// dated by the device clock of this start.
TEST_F(KxCacheTest, AnAnswerAskedForSinceTheDeviceRestartedIsNewerThanOneBefore) {
  m_clock.SetDeviceTime(5000000);
  m_clock.SetTime(kStart + 95);
  ASSERT_TRUE(m_cache->StoreNewest("tile", ResourceOf("before"), kStart + 695, m_clock.readClocks()));
  m_clock.Restart(20000);
  m_clock.SetTime(kStart + 80);
  const Kx::Foundation::ClockReadings asked = m_clock.readClocks();
  m_clock.Pass(1);
  m_clock.SetTime(kStart + 100);
  const KxCache::Held held = m_cache->StoreNewest("tile", ResourceOf("after"), kStart + 700, asked);
  ASSERT_TRUE(held);
  EXPECT_EQ(Text(held->second), "after");
  EXPECT_EQ(m_plain->Integer("SELECT answerTime FROM answerTimes WHERE name = 'tile'"), kStart + 99);
}

// Where the platform does not tell the device's start, the date set back
// between two asks still does not make the answer asked for first the newer:
// the time since each was asked is taken from this process's steady clock.
TEST_F(KxCacheTest, WithoutTheDevicesStartTheAnswerAskedForLaterStaysAllTheSame) {
  m_clock.HideDeviceStart();
  m_clock.Set(1000);
  const Kx::Foundation::ClockReadings older = m_clock.readClocks();
  m_clock.SetTime(kStart - 86400);
  m_clock.Advance(1000);
  ASSERT_TRUE(m_cache->StoreNewest("tile", ResourceOf("newer"), kStart + 600, m_clock.readClocks()));
  m_clock.Advance(1500);
  const KxCache::Held held = m_cache->StoreNewest("tile", ResourceOf("older"), kStart + 600, older);
  ASSERT_TRUE(held);
  EXPECT_EQ(Text(held->second), "newer");
  // Its device times kept all the same, of a start not named.
  EXPECT_EQ(m_plain->Integer("SELECT COUNT(*) FROM deviceTimes WHERE start = ''"), 1);
}

TEST_F(KxCacheTest, EvictsExpiredEntriesFirstThenTheLeastRecentlyUsed) {
  m_cache->SetCapacityObjects(3);
  m_cache->SetCapacityBytes(30);
  m_cache->Store("a", ResourceOf("0123456789"));
  m_clock.SetTime(kStart + 1);
  m_cache->Store("b", ResourceOf("0123456789"), kStart + 2);
  m_clock.SetTime(kStart + 2);
  m_cache->Store("c", ResourceOf("0123456789"));
  m_clock.SetTime(kStart + 3);
  // Totals equal to both limits: nothing goes.
  EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b", "c"}));

  // One more: the expired "b" goes, although "a" was used longer ago.
  m_cache->Store("d", ResourceOf("0123456789"));
  EXPECT_EQ(Names(), (std::vector<std::string>{"a", "c", "d"}));

  // Then by last use: "a" was read last, so "c" goes.
  m_clock.SetTime(kStart + 4);
  EXPECT_EQ(m_cache->Find("a").first, eKxCacheDataStatus_InStore);
  m_clock.SetTime(kStart + 5);
  m_cache->Store("e", ResourceOf("0123456789"));
  EXPECT_EQ(Names(), (std::vector<std::string>{"a", "d", "e"}));

  // Bytes alone: one larger entry pushes out as many as needed.
  m_clock.SetTime(kStart + 6);
  m_cache->Store("f", ResourceOf("0123456789abcdefghij"));
  EXPECT_EQ(Names(), (std::vector<std::string>{"e", "f"}));

  // An entry larger than the byte capacity goes with everything else, and
  // its store says it was not kept.
  EXPECT_FALSE(m_cache->Store("huge", ResourceOf(std::string(31, 'x'))));
  EXPECT_TRUE(Names().empty());
}

// Entries written while the date was set ahead, then put right: they stay
// fresh for the lifetime they were written with, by the device clock, and
// rank as just used, so that a full cache evicts what was used before them
// and keeps what is used now. Of the rows without the device clock's times,
// as an earlier version wrote them, those written "after now" are stale.
TEST_F(KxCacheTest, EntriesWrittenWhileTheDateWasAheadKeepTheirLifetimeAndRankAsJustUsed) {
  for (const long ahead : {600L, 86400L, 365L * 86400}) {
    SCOPED_TRACE(ahead);
    m_cache->Clear();
    m_cache->SetCapacityObjects(41);
    m_clock.SetDeviceTime(5000000);
    m_clock.SetTime(kStart - 10);
    m_cache->Store("before", ResourceOf("right"));
    m_clock.Pass(10);
    m_clock.SetTime(kStart + ahead);
    for (int i = 0; i < 39; ++i) m_cache->Store("ahead/" + std::to_string(i), ResourceOf("old"), kStart + ahead + 60);
    m_cache->Store("undated", ResourceOf("old"));
    m_clock.SetTime(kStart);

    EXPECT_EQ(m_cache->GetStatus("ahead/0"), eKxCacheDataStatus_InStore);
    for (int i = 0; i < 20; ++i) {
      const std::string name = "new/" + std::to_string(i);
      EXPECT_TRUE(m_cache->Store(name, ResourceOf("new")));
      EXPECT_EQ(m_cache->Find(name).first, eKxCacheDataStatus_InStore) << name;
    }
    std::vector<std::string> expected = {"undated"};
    for (int i = 19; i < 39; ++i) expected.push_back("ahead/" + std::to_string(i));
    for (int i = 0; i < 20; ++i) expected.push_back("new/" + std::to_string(i));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names(), expected) << "the one used before, and the first 19 used while the date was ahead, go";

    m_clock.Pass(59);
    EXPECT_EQ(m_cache->GetStatus("ahead/20"), eKxCacheDataStatus_InStore);
    m_clock.Pass(1);
    EXPECT_EQ(m_cache->GetStatus("ahead/20"), eKxCacheDataStatus_Expired);
    EXPECT_EQ(m_cache->GetStatus("undated"), eKxCacheDataStatus_InStore);
    Exec("DELETE FROM deviceTimes WHERE name = 'undated'");
    EXPECT_EQ(m_cache->Find("undated").first, eKxCacheDataStatus_Expired);
    // Written again with the stamps of the date put right.
    EXPECT_TRUE(m_cache->Store("undated", ResourceOf("again"), kStart + 120));
    EXPECT_EQ(ReadRow("undated"), (Row{kStart + 60, kStart + 60, kStart + 120, 2, 5, 1, "again"}));
  }
}

TEST_F(KxCacheTest, EntryCapacityOfZeroDeletesEveryRow) {
  m_cache->Store("a", ResourceOf("x"));
  m_cache->Store("b", ResourceOf("y"), kStart - 1);
  m_cache->SetCapacityObjects(0);
  EXPECT_TRUE(Names().empty());
  m_cache->SetCapacityObjects(10);
  EXPECT_TRUE(Names().empty());
  m_cache->Store("c", ResourceOf("z"));
  EXPECT_EQ(Names(), std::vector<std::string>{"c"});
}

TEST_F(KxCacheTest, RowsSurviveClosingAndReopening) {
  m_cache->Store("kept", ResourceOf("bytes"), kStart + 100);
  ExecFor("INSERT INTO entries VALUES (?, 1, 1, 2147483647, 0, 0, 0, 0, NULL)", "transient");
  Reopen();
  EXPECT_EQ(m_cache->GetStatus("kept"), eKxCacheDataStatus_InStore);
  EXPECT_EQ(Text(m_cache->Find("kept").second), "bytes");
  m_cache.reset();
  // Rows not marked persistent go when the cache closes.
  EXPECT_EQ(Names(), std::vector<std::string>{"kept"});
}

// An entry is named by everything in its URL that can change the answer:
// requests that differ in any of it have entries of their own, while the
// same tile asked with another key or token is found. No byte of a secret
// stands in the cache's folder, while the cache is open or once it has
// closed, and the key of the names' hashes stays beside the file, the
// user's alone.
TEST_F(KxCacheTest, EntriesAreNamedByWhatChangesTheAnswerAndShowNoSecret) {
  EXPECT_IN_FRESH_PROCESS({
    // As a host gives it with an address: secret whatever its name.
    Kx::Url::SecretParameters::Add("pwd=SECRET4");
    const struct {
      std::string stored;
      std::string asked;
      bool shared;  // one answer
    } cases[] = {
        {"http://h/v/2?x=1&access_token=SECRET2", "http://h/v/2?x=1&access_token=other", true},
        {"http://h/v/3?x=1;api_key=SECRET3", "http://h/v/3?x=1;api_key=other", true},
        {"http://u:SECRET1@h/v/1", "http://u:other@h/v/1", false},
        {"http://h/v/4?lang=en&pwd=SECRET4", "http://h/v/4?lang=en&pwd=other", false},
        {"http://h/v/5?next=http%3A%2F%2Fu%3ASECRET5%40g%2F", "http://h/v/5?next=http%3A%2F%2Fg%2F", false},
        {"http://h/t?quadkey=0231&g=1", "http://h/t?quadkey=0232&g=1", false},
        {"http://h/t?filter=type%3Droad", "http://h/t?filter=type%3Drail", false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
      const auto& c = cases[i];
      const std::string bytes = "tile " + std::to_string(i);
      ASSERT_TRUE(m_cache->Store(c.stored, ResourceOf(bytes)));
      const auto [status, resource] = m_cache->Find(c.asked);
      EXPECT_EQ(status, c.shared ? eKxCacheDataStatus_InStore : eKxCacheDataStatus_NotInStore) << c.asked;
      EXPECT_EQ(Text(resource), c.shared ? bytes : "") << c.asked;
      EXPECT_EQ(Text(m_cache->Find(c.stored).second), bytes);
    }
    EXPECT_EQ(Names().size(), std::size(cases));
    EXPECT_EQ(m_dir.FilesHolding("SECRET"), std::vector<std::string>()) << "open";
    m_cache->Remove("http://h/v/2?x=1&access_token=again");
    EXPECT_EQ(m_cache->GetStatus("http://h/v/2?x=1"), eKxCacheDataStatus_NotInStore);
    m_cache.reset();
    m_plain.reset();
    EXPECT_EQ(m_dir.FilesHolding("SECRET"), std::vector<std::string>()) << "closed";
    struct stat key {};
    ASSERT_EQ(stat((m_dir / "cache-names.key").c_str(), &key), 0);
    EXPECT_EQ(key.st_size, 32);
    EXPECT_EQ(key.st_mode & 0777, 0600u);
  });
}

// A file written while entries were named by their whole URLs holds
// credentials in its rows and in the bytes of rows it deleted; one written
// while secret values were named "***" has entries that several requests
// share. The cache starts either afresh when it first opens it, saying why
// once, and keeps the file it made.
TEST_F(KxCacheTest, AFileNamedAnotherWayStartsAfreshAtItsFirstOpen) {
  const struct {
    int version;
    const char* why;
  } cases[] = {{0, "written with credentials in its entries' names"},
               {1, "written under names that requests with different answers share"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    const std::string file = "old" + std::to_string(c.version) + ".db";
    ExpectStartedAfresh(file, "PRAGMA user_version=" + std::to_string(c.version),
                        m_dir / file + ": " + c.why + ": removed, starting empty");
  }
}

void KxCacheTest::ExpectStartedAfresh(const std::string& file, const std::string& version, const std::string& line) {
  const std::string path = m_dir / file;
  {
    PlainConnection old(path);
    for (const std::string& text :
         std::vector<std::string>{version, "PRAGMA journal_mode=WAL",
          "CREATE TABLE entries (name TEXT PRIMARY KEY NOT NULL, modifyTime INTEGER NOT NULL, accessTime INTEGER "
          "NOT NULL, expireTime INTEGER NOT NULL, usecount INTEGER NOT NULL, crc INTEGER NOT NULL, size INTEGER "
          "NOT NULL, persist INTEGER NOT NULL, data BLOB)",
          "INSERT INTO entries VALUES ('http://u:SECRET1@h/v/1', 1, 1, 2147483647, 0, 0, 1, 1, x'61')",
          "INSERT INTO entries VALUES ('http://h/v/2?access_token=SECRET2', 1, 1, 2147483647, 0, 0, 1, 1, x'62')",
          "INSERT INTO entries VALUES ('http://h/v/3?pwd=SECRET3', 1, 1, 2147483647, 0, 0, 1, 1, x'63')",
          "DELETE FROM entries WHERE name LIKE '%SECRET3'",
          "INSERT INTO entries VALUES ('http://h/plain', 1, 1, 2147483647, 0, 0, 1, 1, x'64')"}) {
      ASSERT_EQ(old.Exec(text), SQLITE_OK) << text;
    }
    ASSERT_FALSE(m_dir.FilesHolding("SECRET3").empty()) << "a deleted row's bytes stay";
  }
  Kx::Test::LogCapture log;
  {
    KxCache cache(file, m_dir.Path());
    ASSERT_TRUE(cache.IsOpen());
    EXPECT_EQ(m_dir.FilesHolding("SECRET"), std::vector<std::string>());
    EXPECT_EQ(cache.GetStatus("http://h/plain"), eKxCacheDataStatus_NotInStore);
    ASSERT_TRUE(cache.Store("http://h/new", ResourceOf("n")));
  }
  EXPECT_EQ(log.Count(line), 1u);
  KxCache again(file, m_dir.Path());
  EXPECT_EQ(Text(again.Find("http://h/new").second), "n");
  EXPECT_EQ(PlainConnection(path).Integer("PRAGMA user_version"), KxCacheFile::kFormatVersion);
  EXPECT_EQ(log.Count("starting empty"), 1u);
}

// The log keeps the file whole through a killed process; auto-vacuum gives
// evicted pages back to the system.
TEST_F(KxCacheTest, ANewFileIsJournalledAndShrinks) {
  EXPECT_EQ(m_plain->Text("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(m_plain->Integer("PRAGMA auto_vacuum"), 1);
}

TEST_F(KxCacheTest, TimesPast2038) {
  const long later = (1L << 31) + 1000;
  m_clock.SetTime(later);
  m_cache->Store("dated", ResourceOf("x"), later + 600);
  m_cache->Store("undated", ResourceOf("y"));
  EXPECT_EQ(ReadRow("dated"), (Row{later, later, later + 600, 0, 1, 1, "x"}));
  EXPECT_EQ(m_cache->GetStatus("dated"), eKxCacheDataStatus_InStore);
  // "No expiry" stays what it says once the clock has passed it.
  EXPECT_EQ(m_cache->GetStatus("undated"), eKxCacheDataStatus_InStore);

  m_clock.SetTime(later + 600);
  EXPECT_EQ(m_cache->GetStatus("dated"), eKxCacheDataStatus_Expired);
  m_cache->SetCapacityObjects(1);
  EXPECT_EQ(Names(), std::vector<std::string>{"undated"});
}

TEST_F(KxCacheTest, OneObjectPerFileInTheProcess) {
  const std::shared_ptr<KxCache> first = KxCache::Shared("cache.db", m_dir.Path());
  // Every spelling of the folder names the same file.
  for (const std::string& spelling : {m_dir.Path() + "/", m_dir.Path() + "//", m_dir.Path() + "/.",
                                      m_dir.Path() + "/./", m_dir.Path() + "/sub/.."}) {
    SCOPED_TRACE(spelling);
    EXPECT_EQ(KxCache::Shared("cache.db", spelling).get(), first.get());
  }
  EXPECT_NE(KxCache::Shared("raster.db", m_dir.Path()), first);
  TempDir other;
  EXPECT_NE(KxCache::Shared("cache.db", other.Path()), first);
  EXPECT_EQ(first->GetFullPath(), m_dir / "cache.db");
}

TEST_F(KxCacheTest, FileThatCannotBeOpenedFindsNothing) {
  KxCache missing("cache.db", m_dir / "no-such-folder");
  EXPECT_FALSE(missing.IsOpen());
  missing.Store("a", ResourceOf("x"));
  EXPECT_EQ(missing.GetStatus("a"), eKxCacheDataStatus_NotInStore);
  EXPECT_EQ(missing.Find("a").first, eKxCacheDataStatus_NotInStore);
}

TEST(KxCacheStatusTest, StatusTexts) {
  const std::pair<int, const char*> texts[] = {
      {0, "not in store"}, {1, "is expired"}, {2, "is in store"}, {3, "corrupt"}, {4, "missing from store"},
      {5, "invalid status"}, {-1, "invalid status"}};
  for (const auto& [value, text] : texts) {
    std::ostringstream out;
    out << static_cast<eKxCacheDataStatus>(value);
    EXPECT_EQ(out.str(), text);
  }
}

TEST(KxCacheFolderTest, HostDataCachePathOrTheDevicesSharedFolder) {
  EXPECT_IN_FRESH_PROCESS({ EXPECT_EQ(KxCache::DefaultFolder(), "/sdcard/vardelmo/"); });
  EXPECT_IN_FRESH_PROCESS({
    TempDir dir;
    Kx::Foundation::SimpleFileSystem::SetDataCachePath(dir.Path());
    const std::shared_ptr<KxCache> cache = KxCache::Shared("cache.db");
    EXPECT_EQ(cache->GetFullPath(), dir / "cache.db");
    EXPECT_TRUE(cache->IsOpen());
  });
}

}  // namespace
