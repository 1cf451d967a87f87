// A cache file as a crash or another writer may leave it, read back and
// written over through the download cache: every operation must end with a
// status, never with a crash, a hang or an unbounded allocation. A file
// SQLite finds damaged is set aside on the way and the cache goes on with
// an empty one; one of the format before answer times is given them. The
// device clock reads the start the seeds' device times name, so that those
// times, fuzzed, are what freshness and order are read from.
#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "GenericProxy/Cache/KxCache.h"
#include "foundation/FoundationFactory.h"
#include "foundation/Log.h"
#include "foundation/TimeStd.h"

KX_LOG_INIT();

namespace {

// As the seeds' device times were written (CacheRowSeeds.cpp).
class SeedStartTime : public Kx::Foundation::TimeStd {
 public:
  Kx::Foundation::DeviceClockReading deviceClock() override { return {"seed start", 1000000}; }
};

class SeedStartFactory : public Kx::Foundation::FoundationFactoryDelegate {
 public:
  std::shared_ptr<Kx::Foundation::Logger> GetLoggerObj() override { return FoundationFactoryDelegate::GetLoggerObj(); }
  std::shared_ptr<Kx::Foundation::Time> GetTimeObj() override { return std::make_shared<SeedStartTime>(); }
  std::shared_ptr<Kx::Foundation::SimpleFileSystem::Directory> GetDirectoryObj(const std::string& path) override {
    return FoundationFactoryDelegate::GetDirectoryObj(path);
  }
  std::shared_ptr<Kx::Foundation::TaskManager> GetTaskManagerObj() override {
    return FoundationFactoryDelegate::GetTaskManagerObj();
  }
};

// A folder of this process's own, in memory where the system has one.
const std::string& Folder() {
  static const std::string folder = [] {
    Kx::Foundation::FoundationFactory::LoadFactoryDelegate(new SeedStartFactory);
    Kx::Foundation::Topic("KxCache").SetLevel(Kx::Foundation::LogLevel_Disabled);
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    const std::filesystem::path own = base / ("velmara-cacherow-" + std::to_string(getpid()));
    std::filesystem::create_directories(own);
    return own.string();
  }();
  return folder;
}

// The first names of the table, as far as the damaged file gives them.
std::vector<std::string> Names(const std::string& path) {
  std::vector<std::string> names;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name FROM entries LIMIT 8", -1, &statement, nullptr) == SQLITE_OK) {
      while (sqlite3_step(statement) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(statement, 0);
        if (text) names.emplace_back(reinterpret_cast<const char*>(text), sqlite3_column_bytes(statement, 0));
      }
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return names;
}

// The input's file alone: journals of an earlier input would be read as
// part of it.
void RemoveFiles(const std::string& path) {
  for (const char* suffix : {"-wal", "-shm", "-journal", ""}) std::remove((path + suffix).c_str());
}

KxMapResource Bytes(const std::string& text) {
  KxMapResource resource;
  resource.data.reset(new unsigned char[text.size()]);
  std::copy(text.begin(), text.end(), resource.data.get());
  resource.size = resource.length = static_cast<uint32_t>(text.size());
  return resource;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = Folder() + "/cache.db";
  RemoveFiles(path);
  {
    // Marked as named the way the cache names entries, in the header's
    // user_version (bytes 60 to 63): a file named another way would only be
    // set aside unread.
    std::vector<uint8_t> bytes(data, data + size);
    if (bytes.size() >= 100) {
      for (int i = 0; i < 4; ++i) bytes[60 + i] = static_cast<uint8_t>(KxCache::kNamesVersion >> (8 * (3 - i)));
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return 0;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
  std::vector<std::string> names = Names(path);
  names.push_back("http://127.0.0.1/vector/3/2/5");
  {
    KxCache cache("cache.db", Folder());
    for (const std::string& name : names) {
      const eKxCacheDataStatus status = cache.GetStatus(name);
      VELMARA_FUZZ_CHECK(status == eKxCacheDataStatus_NotInStore || status == eKxCacheDataStatus_Expired ||
                         status == eKxCacheDataStatus_InStore);
      const auto [found, resource] = cache.Find(name);
      VELMARA_FUZZ_CHECK(found >= eKxCacheDataStatus_NotInStore && found <= eKxCacheDataStatus_MissingFromStore);
      if (found == eKxCacheDataStatus_InStore || found == eKxCacheDataStatus_Expired) {
        // Served bytes are never empty.
        VELMARA_FUZZ_CHECK(resource.data && resource.length > 0);
      }
      // What the caching proxy does with a damaged entry.
      if (found == eKxCacheDataStatus_Corrupt || found == eKxCacheDataStatus_MissingFromStore) {
        cache.Remove(name);
        cache.Store(name, Bytes("downloaded again"));
      }
      // What a refresh of it does: what the entry then holds can be served.
      Kx::Foundation::ClockReadings asked;
      asked.wall = 1700000000;
      asked.device = {"seed start", 999500};
      const KxCache::Held held = cache.StoreNewest(name, Bytes("refreshed"), 1, asked);
      VELMARA_FUZZ_CHECK(!held || held->first == eKxCacheDataStatus_NotInStore ||
                         ((held->first == eKxCacheDataStatus_InStore || held->first == eKxCacheDataStatus_Expired) &&
                          held->second.data && held->second.length > 0));
    }
    cache.Store("http://127.0.0.1/new", Bytes("new bytes"), 1);
    cache.SetCapacityObjects(2);
    cache.SetCapacityBytes(64);
  }
  RemoveFiles(path);
  return 0;
}
