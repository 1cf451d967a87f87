// Seeds: small cache files written by the cache itself, then damaged the
// ways the cache tests damage them, one way per row or page; one as the
// unjournalled writer of earlier versions left its files.
#include <sqlite3.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "FuzzSeeds.h"
#include "GenericProxy/Cache/KxCache.h"
#include "foundation/FoundationFactory.h"
#include "foundation/Time.h"
#include "support/NetworkTestRequest.h"
#include "support/TempDir.h"

namespace {

void Exec(const std::string& path, const char* text) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db, text, nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

// A cache file of small pages, filled by `fill`, then changed by `damage`
// and `after`.
Kx::Fuzz::Seed CacheFile(const char* name, void (*fill)(KxCache&), const char* damage,
                         void (*after)(const std::string& path) = nullptr) {
  Kx::Test::TempDir dir;
  const std::string path = dir / "cache.db";
  Exec(path, "PRAGMA page_size=512; PRAGMA auto_vacuum=FULL; VACUUM");
  {
    KxCache cache("cache.db", dir.Path());
    fill(cache);
  }
  // The same seed bytes on every run, the device times of the start the
  // target's device clock reads.
  Exec(path,
       "UPDATE entries SET modifyTime = 1700000000, accessTime = 1700000000; UPDATE answerTimes SET "
       "answerTime = 1700000000; UPDATE deviceTimes SET start = 'seed start', storedMs = 999000, "
       "askedMs = CASE WHEN askedMs IS NULL THEN NULL ELSE 998000 END");
  if (damage) Exec(path, damage);
  if (after) after(path);
  std::ifstream in(path, std::ios::binary);
  return {name, std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>())};
}

void Rows(KxCache& cache) {
  cache.Store("http://127.0.0.1/vector/3/2/5", Kx::Test::ResourceOf("a vector tile"));
  cache.Store("http://127.0.0.1/expired", Kx::Test::ResourceOf("old"), 1000);
  cache.Store("http://127.0.0.1/null", Kx::Test::ResourceOf("nulled"));
  cache.Store("http://127.0.0.1/empty", Kx::Test::ResourceOf("emptied"));
  cache.Store("http://127.0.0.1/size", Kx::Test::ResourceOf("resized"));
  cache.Store("http://127.0.0.1/crc", Kx::Test::ResourceOf("checksummed"));
  cache.Store("http://x/a'b\";DROP TABLE entries;--", Kx::Test::ResourceOf("quoted"));
  cache.StoreNewest("http://127.0.0.1/dated", Kx::Test::ResourceOf("dated"), KxCache::kNoExpiry, 1700000000);
  cache.StoreNewest("http://127.0.0.1/asked", Kx::Test::ResourceOf("asked"), KxCache::kNoExpiry,
                    Kx::Foundation::FoundationFactory::GetTimeObj()->readClocks());
}

void Nothing(KxCache&) {}

void Unjournalled(const std::string& path) { Exec(path, "PRAGMA journal_mode=DELETE"); }

// The table's first page overwritten: SQLite finds the file damaged.
void DamagedPage(const std::string& path) {
  Unjournalled(path);
  sqlite3* db = nullptr;
  sqlite3_stmt* root = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_master WHERE name = 'entries'", -1, &root, nullptr);
  const int page = sqlite3_step(root) == SQLITE_ROW ? sqlite3_column_int(root, 0) : 2;
  sqlite3_finalize(root);
  sqlite3_close(db);
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp((page - 1) * 512);
  for (int i = 0; i < 512; ++i) file.put(static_cast<char>(i * 37));
}

std::vector<Kx::Fuzz::Seed> MakeSeeds() {
  return {
      CacheFile("empty-table", Nothing, nullptr),
      CacheFile("rows", Rows, nullptr),
      CacheFile("damaged-rows", Rows,
                "UPDATE entries SET data = NULL WHERE name = 'http://127.0.0.1/null';"
                "UPDATE entries SET data = x'' WHERE name = 'http://127.0.0.1/empty';"
                "UPDATE entries SET size = size + 1 WHERE name = 'http://127.0.0.1/size';"
                "UPDATE entries SET crc = crc + 1 WHERE name = 'http://127.0.0.1/crc';"),
      // A row as a 32-bit writer left it, and columns of the wrong kinds.
      CacheFile("foreign-rows", Nothing,
                "INSERT INTO entries VALUES ('http://127.0.0.1/legacy', 1600000000, 1600000000, 2000000000, 3, "
                "-1310066078, 10, 1, CAST('old bytes!' AS BLOB));"
                "INSERT INTO entries VALUES ('http://127.0.0.1/text', 'now', 'then', 'never', 'x', 'crc', "
                "-9223372036854775808, 0, 'text, not a blob');"
                "INSERT INTO entries VALUES ('http://127.0.0.1/huge', 1, 1, 1, 1, 1, 9223372036854775807, 1, "
                "x'00');"),
      CacheFile("unjournalled-rows", Rows, nullptr, Unjournalled),
      // Device times as no clock wrote them: ahead of the clock, of another
      // start, at the ends of the range, of the wrong kinds.
      CacheFile("damaged-device-times", Rows,
                "UPDATE deviceTimes SET storedMs = 9223372036854775807 WHERE name = 'http://127.0.0.1/vector/3/2/5';"
                "UPDATE deviceTimes SET storedMs = -9223372036854775808 WHERE name = 'http://127.0.0.1/expired';"
                "UPDATE deviceTimes SET start = 'another start' WHERE name = 'http://127.0.0.1/size';"
                "UPDATE deviceTimes SET askedMs = 'text', storedMs = x'00' WHERE name = 'http://127.0.0.1/asked';"
                "UPDATE entries SET modifyTime = -9223372036854775808, expireTime = 9223372036854775807 "
                "WHERE name = 'http://127.0.0.1/crc';"),
      CacheFile("damaged-page", Rows, nullptr, DamagedPage),
  };
}

VELMARA_FUZZ_SEEDS(cacherow, MakeSeeds);

}  // namespace
