#include "GenericProxy/KxCache.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <map>
#include <ostream>

#include "foundation/DataPaths.h"
#include "foundation/FoundationFactory.h"
#include "foundation/Log.h"
#include "foundation/NeverDestroyed.h"
#include "foundation/Time.h"
#include "url/MaskUrl.h"

using Kx::Foundation::LogLevel_Error;
using Kx::Foundation::LogLevel_Info;
using Kx::Foundation::LogLevel_Verbose;
using Kx::Foundation::LogLevel_Warning;
using Kx::Url::MaskUrl;

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("KxCache");

namespace {

// The table statement is part of the file format: exactly as other readers
// of these files expect it. The write-ahead log keeps the file whole when
// the process is killed in the middle of a write, and lets readers and a
// writer of other connections work side by side; writes are still not
// synced, which only a power loss can make felt. Auto-vacuum is set before
// these (see Prepare).
const char* const kPragmas[] = {
    "PRAGMA SYNCHRONOUS=OFF",
    "PRAGMA JOURNAL_MODE=WAL",
    "PRAGMA TEMP_STORE=2",
    "CREATE TABLE IF NOT EXISTS entries (name TEXT PRIMARY KEY NOT NULL, modifyTime INTEGER NOT NULL, "
    "accessTime INTEGER NOT NULL, expireTime INTEGER NOT NULL, usecount INTEGER NOT NULL, crc INTEGER NOT NULL, "
    "size INTEGER NOT NULL, persist INTEGER NOT NULL, data BLOB)",
    // Eviction walks the rows in these two orders and stops as soon as
    // enough have gone; without them every store at capacity would sort the
    // whole table. Readers of the table are unaffected.
    "CREATE INDEX IF NOT EXISTS entries_expireTime ON entries (expireTime)",
    "CREATE INDEX IF NOT EXISTS entries_accessTime ON entries (accessTime)",
};

// "Never expires" stays fresh past 2038. The unary + keeps the planner on
// the order's index rather than a range scan of expireTime and a sort.
const char* const kExpiredQuery =
    "SELECT name,size FROM entries WHERE expireTime <= ? AND expireTime <> 2147483647 ORDER BY expireTime";
const char* const kLiveQuery =
    "SELECT name,size FROM entries WHERE +expireTime > ? OR +expireTime = 2147483647 ORDER BY accessTime";

const char kDefaultFolder[] = "/sdcard/vardelmo/";

int64_t Now() { return Kx::Foundation::FoundationFactory::GetTimeObj()->time(nullptr); }

// A size column within what a row can hold; a damaged one could otherwise
// overflow the byte totals.
constexpr int64_t kMaxTotal = int64_t(1) << 62;

int64_t StoredSize(int64_t column) { return std::clamp<int64_t>(column, 0, UINT32_MAX); }

bool IsFresh(int64_t expireTime, int64_t now) { return expireTime == KxCache::kNoExpiry || now < expireTime; }

// Starts a new execution whatever the last one left behind (one that
// stopped before its last row).
sql& Fresh(sql& statement) {
  statement.Reset();
  return statement;
}

// The file's auto-vacuum mode: 0 none, 1 full, 2 incremental; -1 when it
// cannot be read.
int64_t AutoVacuum(sqlite& db) {
  constexpr int64_t kUnread = -1;
  int64_t mode = kUnread;
  sql query(db);
  if (query.Prepare("PRAGMA AUTO_VACUUM")) {
    while (query.Step()) query >> mode;
  }
  return mode;
}

bool IsDamage(int result) {
  const int primary = result & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

bool IsLock(int result) {
  const int primary = result & 0xff;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

std::pair<uint64_t, uint64_t> FileId(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return {0, 0};
  return {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
}

// The files SQLite keeps beside a database: a stale one next to a new file
// would be read as part of it.
const char* const kDatabaseFileSuffixes[] = {"-wal", "-shm", "-journal", ""};

// One spelling for each folder, so that "dir", "dir/", "dir//" and "dir/."
// find the same cache.
std::string FolderKey(const std::string& folder) {
  std::error_code error;
  std::string key = std::filesystem::weakly_canonical(folder, error).string();
  if (error) key = std::filesystem::path(folder).lexically_normal().string();
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, eKxCacheDataStatus status) {
  switch (status) {
    case eKxCacheDataStatus_NotInStore:
      return out << "not in store";
    case eKxCacheDataStatus_Expired:
      return out << "is expired";
    case eKxCacheDataStatus_InStore:
      return out << "is in store";
    case eKxCacheDataStatus_Corrupt:
      return out << "corrupt";
    case eKxCacheDataStatus_MissingFromStore:
      return out << "missing from store";
  }
  return out << "invalid status";
}

std::string KxCache::DefaultFolder() {
  const std::string hostPath = Kx::Foundation::SimpleFileSystem::GetDataCachePath();
  return hostPath.empty() ? kDefaultFolder : hostPath;
}

std::shared_ptr<KxCache> KxCache::Shared(const std::string& baseName, const std::string& folder) {
  // Never destroyed: data sources may open caches while the process exits.
  static Kx::Foundation::NeverDestroyed<std::mutex> s_mutex;
  static auto* const s_caches = new std::map<std::string, std::weak_ptr<KxCache>>;
  const std::string path = FolderKey(folder) + '/' + baseName;
  std::lock_guard<std::mutex> lock(s_mutex.Get());
  for (auto it = s_caches->begin(); it != s_caches->end();) {
    it = it->second.expired() ? s_caches->erase(it) : std::next(it);
  }
  std::weak_ptr<KxCache>& entry = (*s_caches)[path];
  std::shared_ptr<KxCache> cache = entry.lock();
  if (!cache) {
    cache = std::make_shared<KxCache>(baseName, folder);
    entry = cache;
  }
  return cache;
}

KxCache::KxCache(const std::string& baseName, const std::string& folder)
    : m_baseName(baseName),
      m_fullPath(Kx::Foundation::SimpleFileSystem::ConcatenatePath(folder, baseName)),
      m_db(m_fullPath, kBusyTimeoutMs),
      m_totals(m_db),
      m_status(m_db),
      m_find(m_db),
      m_expired(m_db),
      m_live(m_db),
      m_insert(m_db),
      m_update(m_db),
      m_touch(m_db),
      m_clear(m_db),
      m_deleteOne(m_db),
      m_deleteTransient(m_db) {
  m_open = Open();
}

KxCache::~KxCache() {
  if (m_open) Fresh(m_deleteTransient) << sql::end;
}

bool KxCache::IsOpen() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return Ready();
}

bool KxCache::Ready() {
  if (!m_open && m_openMetLock) m_open = Open();
  return m_open;
}

bool KxCache::Open() {
  // A file that cannot be opened has been reported by the connection.
  if (!m_db.Handle()) return false;
  return Opened(Prepare() || (IsDamage(m_db.Failure()) && StartAfresh()));
}

bool KxCache::Opened(bool ok) {
  m_openMetLock = !ok && IsLock(m_db.Failure());
  m_db.ClearFailure();
  if (!ok) {
    KX_LOG(s_topic, LogLevel_Error) << m_fullPath << ": Open: failure";
    return false;
  }
  KX_LOG(s_topic, LogLevel_Info) << m_fullPath << ": Open: success";
  return true;
}

const KxCache::Statement KxCache::kStatements[] = {
    {&KxCache::m_totals, "SELECT COUNT(size),SUM(size) FROM entries"},
    {&KxCache::m_status, "SELECT expireTime,modifyTime,size FROM entries WHERE name = ?"},
    {&KxCache::m_find, "SELECT expireTime,crc,size,data FROM entries WHERE name = ?"},
    {&KxCache::m_expired, kExpiredQuery},
    {&KxCache::m_live, kLiveQuery},
    {&KxCache::m_insert,
     "INSERT INTO entries (name,modifyTime,accessTime,expireTime,usecount,crc,size,persist,data) VALUES "
     "(?,?,?,?,0,?,?,?,?)"},
    {&KxCache::m_update,
     "UPDATE entries SET modifyTime = ?, accessTime = ?, expireTime = ?, usecount = usecount + 1, crc = ?, "
     "size = ?, persist = ?, data = ? WHERE name = ?"},
    {&KxCache::m_touch, "UPDATE entries SET accessTime = ?, usecount = usecount + 1 WHERE name = ?"},
    {&KxCache::m_clear, "DELETE FROM entries"},
    {&KxCache::m_deleteOne, "DELETE FROM entries WHERE name = ?"},
    {&KxCache::m_deleteTransient, "DELETE FROM entries WHERE persist = 0"},
};

bool KxCache::Prepare() {
  m_fileId = FileId(m_fullPath);
  m_totalsKnown = false;
  // A new file takes it before the log writes its header, which fixes it;
  // set again on a file that has it, it would wait for the write lock.
  constexpr int64_t kFull = 1;
  bool ok = AutoVacuum(m_db) == kFull || m_db.Execute("PRAGMA AUTO_VACUUM=FULL");
  for (const char* text : kPragmas) {
    ok = ok && m_db.Execute(text);
  }
  for (const auto& [member, text] : kStatements) {
    ok = ok && (this->*member).Prepare(text);
  }
  return ok;
}

bool KxCache::StartAfresh() {
  for (const Statement& statement : kStatements) (this->*statement.member).Finalize();
  m_db.Close();
  // Another process that found the damage first may have put a fresh file
  // in its place already.
  if (FileId(m_fullPath) == m_fileId) {
    for (const char* suffix : kDatabaseFileSuffixes) std::remove((m_fullPath + suffix).c_str());
  }
  KX_LOG(s_topic, LogLevel_Warning) << m_fullPath << ": damaged: removed, starting empty";
  return m_db.Open(m_fullPath, kBusyTimeoutMs) && Prepare();
}

template <typename Work>
bool KxCache::Write(Work work) {
  if (m_db.BeginWrite()) {
    work();
    if (m_db.Failure() == SQLITE_OK) m_db.Commit();
  }
  return Finish();
}

bool KxCache::Finish() {
  const int failure = m_db.Failure();
  if (failure == SQLITE_OK) return true;
  if (m_db.Handle()) m_db.Rollback();
  m_db.ClearFailure();
  // What it wrote before it failed is gone.
  m_totalsKnown = false;
  if (IsDamage(failure)) m_open = Opened(StartAfresh());
  return false;
}

eKxCacheDataStatus KxCache::GetStatus(const std::string& name) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!Ready()) return eKxCacheDataStatus_NotInStore;
  const Row row = GetStatusInternal(name, Now());
  return Finish() ? row.status : eKxCacheDataStatus_NotInStore;
}

KxCache::Row KxCache::GetStatusInternal(const std::string& name, int64_t now) {
  Row row;
  Fresh(m_status) << name;
  while (m_status.Step()) {
    int64_t expireTime = 0;
    int64_t modifyTime = 0;
    m_status >> expireTime >> modifyTime >> row.size;
    row.size = StoredSize(row.size);
    row.status = IsFresh(expireTime, now) ? eKxCacheDataStatus_InStore : eKxCacheDataStatus_Expired;
  }
  KX_LOG(s_topic, LogLevel_Verbose) << m_fullPath << ": GetStatus(" << MaskUrl(name) << "): " << row.status;
  return row;
}

std::pair<eKxCacheDataStatus, KxMapResource> KxCache::Find(const std::string& name) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const int64_t now = Now();
  eKxCacheDataStatus status = eKxCacheDataStatus_NotInStore;
  KxMapResource resource;
  if (!Ready()) return {status, resource};
  Fresh(m_find) << name;
  while (m_find.Step()) {
    int64_t expireTime = 0;
    int64_t crc = 0;
    int64_t size = 0;
    sql::BlobCopy blob;
    m_find >> expireTime >> crc >> size >> blob;
    resource.data = blob.first;
    resource.size = resource.length = blob.second;
    resource.offset = 0;
    if (blob.second == 0) {
      status = eKxCacheDataStatus_MissingFromStore;
    } else if (size != blob.second || static_cast<uint32_t>(crc) != Crc(blob.first.get(), blob.second)) {
      status = eKxCacheDataStatus_Corrupt;
    } else {
      status = IsFresh(expireTime, now) ? eKxCacheDataStatus_InStore : eKxCacheDataStatus_Expired;
    }
  }
  if (!Finish()) return {eKxCacheDataStatus_NotInStore, KxMapResource()};
  // The use is recorded in a write of its own, after the read: the bytes
  // read are served even when the record fails.
  if (status == eKxCacheDataStatus_InStore || status == eKxCacheDataStatus_Expired) {
    Fresh(m_touch) << now << name << sql::end;
    Finish();
  }
  return {status, resource};
}

bool KxCache::Store(const std::string& name, const KxMapResource& resource) {
  return Store(name, resource, kNoExpiry);
}

bool KxCache::Store(const std::string& name, const KxMapResource& resource, int64_t expireTime) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const int64_t now = Now();
  const char* written = nullptr;
  const bool kept = Ready() && Write([&] {
    const Row row = GetStatusInternal(name, now);
    switch (row.status) {
      case eKxCacheDataStatus_NotInStore:
        if (Insert(name, resource, expireTime, now)) written = "Inserted ";
        break;
      case eKxCacheDataStatus_Expired:
        if (Update(name, resource, expireTime, now, row.size)) written = "Updated ";
        break;
      default:
        break;
    }
    Evict(now);
  });
  if (!kept) {
    KX_LOG(s_topic, LogLevel_Error) << m_fullPath << ": Store(" << MaskUrl(name) << "): not stored";
  } else if (written) {
    LogWrite(written, name, resource.length, expireTime);
  }
  return kept;
}

namespace {

// Binds the resource's bytes without copying them, or NULL when it has none.
sql& operator<<(sql& statement, const KxMapResource& resource) {
  if (resource.data) return statement << sql::BlobRef(resource.data.get(), resource.length);
  return statement << sql::null;
}

int32_t StoredCrc(const KxMapResource& resource) {
  return static_cast<int32_t>(KxCache::Crc(resource.data.get(), resource.length));
}

}  // namespace

bool KxCache::WroteOneRow(sql& statement) {
  const int64_t before = m_db.TotalChanges();
  statement << sql::end;
  return m_db.TotalChanges() - before == 1;
}

bool KxCache::Insert(const std::string& name, const KxMapResource& resource, int64_t expireTime, int64_t now) {
  sql& insert = Fresh(m_insert);
  insert << name << now << now << expireTime << StoredCrc(resource) << static_cast<int64_t>(resource.length) << 1
         << resource;
  if (!WroteOneRow(insert)) {
    m_totalsKnown = false;
    return false;
  }
  ++m_knownTotals.count;
  m_knownTotals.bytes += resource.length;
  return true;
}

bool KxCache::Update(const std::string& name, const KxMapResource& resource, int64_t expireTime, int64_t now,
                     int64_t oldSize) {
  sql& update = Fresh(m_update);
  update << now << now << expireTime << StoredCrc(resource) << static_cast<int64_t>(resource.length) << 1
         << resource << name;
  if (!WroteOneRow(update)) {
    m_totalsKnown = false;
    return false;
  }
  m_knownTotals.bytes += static_cast<int64_t>(resource.length) - oldSize;
  return true;
}

void KxCache::LogWrite(const char* verb, const std::string& name, uint32_t length, int64_t expireTime) const {
  KX_LOG(s_topic, LogLevel_Info) << m_fullPath << ": " << verb << MaskUrl(name) << ", with size: " << length
                                 << ", and expiration: " << formatExpiration(expireTime);
}

void KxCache::Remove(const std::string& name) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!Ready()) return;
  // Its size column may be anything: count again.
  m_totalsKnown = false;
  if (Write([&] { Fresh(m_deleteOne) << name << sql::end; })) {
    KX_LOG(s_topic, LogLevel_Info) << m_fullPath << ": Removed " << MaskUrl(name);
  }
}

void KxCache::Clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!Ready()) return;
  m_totalsKnown = false;
  if (Write([&] { Fresh(m_clear) << sql::end; })) KX_LOG(s_topic, LogLevel_Info) << "Cache cleared.";
}

void KxCache::SetCapacityBytes(uint64_t bytes) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_capacityBytes = bytes;
  EvictToCapacity("setting byte capacity: ", bytes);
}

void KxCache::SetCapacityObjects(uint32_t count) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_capacityObjects = count;
  EvictToCapacity("setting object capacity: ", count);
}

uint64_t KxCache::GetCapacityBytes() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_capacityBytes;
}

uint32_t KxCache::GetCapacityObjects() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_capacityObjects;
}

void KxCache::EvictToCapacity(const char* setting, uint64_t value) {
  KX_LOG(s_topic, LogLevel_Info) << m_fullPath << ": " << setting << value;
  if (Ready()) Write([&] { Evict(Now()); });
}

bool KxCache::OverCapacity(const Totals& totals) const {
  return totals.count > static_cast<int64_t>(m_capacityObjects) ||
         static_cast<uint64_t>(totals.bytes > 0 ? totals.bytes : 0) > m_capacityBytes;
}

void KxCache::Evict(int64_t now) {
  if (!m_totalsKnown) {
    Totals totals;
    Fresh(m_totals);
    while (m_totals.Step()) m_totals >> totals.count >> totals.bytes;
    // Damaged size columns can sum to anything; keep room for the arithmetic.
    totals.count = std::clamp<int64_t>(totals.count, 0, kMaxTotal);
    totals.bytes = std::clamp<int64_t>(totals.bytes, 0, kMaxTotal);
    m_knownTotals = totals;
    // Should the count have failed, the write is undone and counts again.
    m_totalsKnown = true;
  }
  Totals totals = m_knownTotals;
  if (!OverCapacity(totals)) return;

  std::deque<std::pair<std::string, int64_t>> candidates;
  Totals projected = totals;
  Collect(m_expired, now, projected, candidates);
  Collect(m_live, now, projected, candidates);

  while (!candidates.empty() && OverCapacity(totals)) {
    const auto [name, size] = candidates.front();
    candidates.pop_front();
    KX_LOG(s_topic, LogLevel_Info) << "Evicted " << MaskUrl(name);
    KX_LOG(s_topic, LogLevel_Verbose) << "entry count: " << totals.count << ", \t target: " << m_capacityObjects;
    KX_LOG(s_topic, LogLevel_Verbose) << "capacity bytes: " << totals.bytes << ", \t target: " << m_capacityBytes;
    KX_LOG(s_topic, LogLevel_Verbose) << "size this entry: " << size;
    if (!WroteOneRow(Fresh(m_deleteOne) << name)) m_totalsKnown = false;
    totals.count -= 1;
    totals.bytes -= size;
  }
  if (m_totalsKnown) m_knownTotals = totals;
}

void KxCache::Collect(sql& statement, int64_t now, Totals& projected,
                      std::deque<std::pair<std::string, int64_t>>& candidates) {
  if (!OverCapacity(projected)) return;
  Fresh(statement) << now;
  while (statement.Step()) {
    std::pair<std::string, int64_t> candidate;
    statement >> candidate.first >> candidate.second;
    candidate.second = StoredSize(candidate.second);
    projected.count -= 1;
    projected.bytes -= candidate.second;
    candidates.push_back(std::move(candidate));
    if (!OverCapacity(projected)) break;
  }
  // Stopped early: the statement still holds its read.
  statement.Reset();
}

uint32_t KxCache::Crc(const unsigned char* data, size_t length) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes at most 4 GiB per call.
  while (length > 0) {
    const uInt chunk = static_cast<uInt>(std::min<size_t>(length, 1u << 30));
    crc = crc32(crc, data, chunk);
    data += chunk;
    length -= chunk;
  }
  return static_cast<uint32_t>(crc);
}

std::string KxCache::formatExpiration(int64_t time) {
  // The reentrant form: several caches log from several threads.
  const time_t seconds = static_cast<time_t>(time);
  tm local{};
  char text[64] = "";
  if (!localtime_r(&seconds, &local) || !strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y\n", &local)) {
    return "?\n";
  }
  return text;
}
