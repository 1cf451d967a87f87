#include "GenericProxy/KxCache.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>

#include "GenericProxy/KxCacheFileLock.h"
#include "GenericProxy/KxCacheNameKey.h"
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
// synced, which only a power loss can make felt. Writes stop syncing and
// auto-vacuum is set before these (see Prepare).
const char* const kPragmas[] = {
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
// the order's index rather than a range scan of expireTime and a sort. A
// row last used "after now" was stamped by a clock that ran ahead and has
// since been put right: it counts as the least recently used, or every new
// row would go before it until the wrong time has passed.
const char* const kExpiredQuery =
    "SELECT name,size FROM entries WHERE expireTime <= ? AND expireTime <> 2147483647 ORDER BY expireTime";
const char* const kFutureQuery =
    "SELECT name,size FROM entries WHERE accessTime > ?1 AND (+expireTime > ?1 OR +expireTime = 2147483647) "
    "ORDER BY accessTime";
const char* const kLiveQuery =
    "SELECT name,size FROM entries WHERE accessTime <= ?1 AND (+expireTime > ?1 OR +expireTime = 2147483647) "
    "ORDER BY accessTime";
// Free pages count until auto-vacuum gives them back at the commit.
const char* const kPageBytesQuery =
    "SELECT page_count * page_size, (page_count - freelist_count) * page_size FROM pragma_page_count(), "
    "pragma_freelist_count(), pragma_page_size()";

const char kDefaultFolder[] = "/sdcard/vardelmo/";

// Earlier user_versions: until 1 entries were named by their whole URLs,
// until kNamesVersion with "***" for secret values, which several requests
// shared.
constexpr int64_t kNamesMasked = 1;

int64_t UserVersion(sqlite& db) {
  int64_t version = -1;
  sql query(db);
  if (query.Prepare("PRAGMA USER_VERSION")) {
    while (query.Step()) query >> version;
  }
  return version;
}

int64_t Now() { return Kx::Foundation::FoundationFactory::GetTimeObj()->time(nullptr); }

// A size column within what a row can hold; a damaged one could otherwise
// overflow the byte totals.
constexpr int64_t kMaxTotal = int64_t(1) << 62;

int64_t StoredSize(int64_t column) { return std::clamp<int64_t>(column, 0, UINT32_MAX); }

// Expiry stays on wall time, as the files hold it. Data written "after
// now" had its lifetime stamped by a clock that ran ahead: it is stale.
bool IsFresh(int64_t expireTime, int64_t modifyTime, int64_t now) {
  return modifyTime <= now && (expireTime == KxCache::kNoExpiry || now < expireTime);
}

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

bool IsFull(int result) { return (result & 0xff) == SQLITE_FULL; }

int64_t FileSize(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 ? static_cast<int64_t>(status.st_size) : 0;
}

// The room left on the disk of the file's folder, as its file system
// reports it; nothing when it cannot be read.
std::optional<int64_t> FreeBytes(const std::string& path) {
  struct statvfs disk {};
  const std::string folder = std::filesystem::path(path).parent_path().string();
  if (statvfs(folder.c_str(), &disk) != 0) return std::nullopt;
  return static_cast<int64_t>(disk.f_bavail) * disk.f_frsize;
}

// Whether the file system has no room for `bytes` more. A reservation it
// has no room for is not undone: it would take what room there is.
bool NoRoomFor(const std::string& path, int64_t bytes) { return FreeBytes(path).value_or(INT64_MAX) < bytes; }

// The folder as it names itself from the working directory of this moment:
// a later open must not find another file after the directory changed.
std::string AbsoluteFolder(const std::string& folder) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(folder, error);
  return error ? folder : absolute.string();
}

// The disk has room again, after it was full, once it has room for what a
// write adds beyond the cache's limit and this much more.
constexpr int64_t kRoomAgain = 256 * 1024;

// Why a file is set aside and started afresh.
const char kDamaged[] = "damaged";
const char kDiskFull[] = "disk full";
const char kNamedWithCredentials[] = "written with credentials in its entries' names";
const char kNamesShared[] = "written under names that requests with different answers share";

// What each page in the log takes beyond the page.
constexpr int64_t kLogFrameHeader = 24;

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
      m_fullPath(Kx::Foundation::SimpleFileSystem::ConcatenatePath(AbsoluteFolder(folder), baseName)),
      m_totals(m_db),
      m_status(m_db),
      m_find(m_db),
      m_expired(m_db),
      m_future(m_db),
      m_live(m_db),
      m_insert(m_db),
      m_update(m_db),
      m_touch(m_db),
      m_clear(m_db),
      m_deleteOne(m_db),
      m_deleteTransient(m_db),
      m_pageBytes(m_db) {
  m_open = Open();
}

KxCache::~KxCache() {
  if (!m_open) return;
  Fresh(m_deleteTransient) << sql::end;
  // The last connection to close removes the log, but two that close at
  // the same moment may each see the other and leave it: it is emptied here
  // all the same.
  if (FileSize(m_fullPath + "-wal") > 0) m_db.CheckpointLog(sqlite::Checkpoint::Truncate);
}

bool KxCache::IsOpen() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return Ready();
}

bool KxCache::Ready() {
  std::error_code error;
  if (!m_open && std::filesystem::is_directory(std::filesystem::path(m_fullPath).parent_path(), error)) {
    m_open = Open();
  }
  if (m_open && m_checkpointDue) KeepLogShort(false);
  return m_open;
}

bool KxCache::Open(const char* setAside) {
  const bool ok = setAside ? StartAfresh(setAside) : Connect();
  const int failure = m_db.Failure();
  m_db.ClearFailure();
  if (ok) {
    m_openFailureLogged = false;
    KX_LOG(s_topic, LogLevel_Info) << m_fullPath << ": Open: success";
    // A log that a process which ended left behind, maybe one of any length
    // that an earlier version left: cut to nothing.
    m_logLeftBehind = m_checkpointDue = FileSize(m_fullPath + "-wal") >= kLogLimitBytes;
    KeepLogShort(true);
    return true;
  }
  // A file that cannot be opened has been reported by the connection.
  if ((m_db.Handle() || IsLock(failure)) && !m_openFailureLogged) {
    KX_LOG(s_topic, LogLevel_Error) << m_fullPath << ": Open: failure";
    m_openFailureLogged = true;
  }
  Disconnect();
  return false;
}

bool KxCache::Connect() {
  if (ConnectUnderLock()) {
    return !m_namedTheOldWay || (StartAfresh(m_namedTheOldWay) && !m_namedTheOldWay);
  }
  return IsDamage(m_db.Failure()) && StartAfresh(kDamaged);
}

bool KxCache::ConnectUnderLock() {
  // Until the log and the shared memory are open, a process that sets a
  // damaged file aside could leave this connection with the old file and
  // the new file's log.
  const KxCacheFileLock lock(m_fullPath, KxCacheFileLock::Mode::Shared, kBusyTimeoutMs);
  if (!lock.Held()) {
    m_db.NoteFailure(SQLITE_BUSY);
    return false;
  }
  // In write-ahead-log mode a file's first pages may stand in its log alone.
  const bool existed = FileSize(m_fullPath) > 0 || FileSize(m_fullPath + "-wal") > 0;
  return m_db.Open(m_fullPath, kBusyTimeoutMs) && LoadNames() && Prepare(existed);
}

bool KxCache::LoadNames() {
  // Read at every open: a folder whose files were cleared has a new key.
  m_names.reset();
  std::string fault;
  const std::optional<std::string> key =
      KxCacheNameKey::Of(std::filesystem::path(m_fullPath).parent_path().string(), &fault);
  if (!key) {
    if (!m_openFailureLogged) {
      KX_LOG(s_topic, LogLevel_Error) << m_fullPath << ": Open: failure: the key of its entries' names " << fault;
    }
    m_openFailureLogged = true;
    m_db.NoteFailure(SQLITE_CANTOPEN);
    return false;
  }
  m_names.emplace(*key);
  return true;
}

const KxCache::Statement KxCache::kStatements[] = {
    {&KxCache::m_totals, "SELECT COUNT(size),SUM(size) FROM entries"},
    {&KxCache::m_status, "SELECT expireTime,modifyTime,size FROM entries WHERE name = ?"},
    {&KxCache::m_find, "SELECT expireTime,modifyTime,crc,size,data FROM entries WHERE name = ?"},
    {&KxCache::m_expired, kExpiredQuery},
    {&KxCache::m_future, kFutureQuery},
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
    {&KxCache::m_pageBytes, kPageBytesQuery},
};

void KxCache::Disconnect() {
  for (const Statement& statement : kStatements) (this->*statement.member).Finalize();
  m_db.Close();
}

bool KxCache::Prepare(bool existed) {
  m_totalsKnown = false;
  // A new file takes it before the log writes its header, which fixes it;
  // set again on a file that has it, it would wait for the write lock.
  constexpr int64_t kFull = 1;
  // First: on a new file setting auto-vacuum is already a write, which
  // would otherwise sync the file and its journal.
  bool ok = m_db.Execute("PRAGMA SYNCHRONOUS=OFF");
  ok = ok && (AutoVacuum(m_db) == kFull || m_db.Execute("PRAGMA AUTO_VACUUM=FULL"));
  for (const char* text : kPragmas) {
    ok = ok && m_db.Execute(text);
  }
  // A log emptied by a checkpoint that was not ours keeps at most this.
  ok = ok && m_db.Execute("PRAGMA JOURNAL_SIZE_LIMIT=" + std::to_string(kLogLimitBytes));
  // A file made before entries were named without credentials may hold
  // some, in its entries and in the bytes of those it deleted: it is
  // started afresh (Connect). One made now is marked.
  const int64_t mark = ok ? UserVersion(m_db) : -1;
  m_namedTheOldWay = nullptr;
  if (existed && mark >= 0 && mark < kNamesVersion) {
    m_namedTheOldWay = mark < kNamesMasked ? kNamedWithCredentials : kNamesShared;
  }
  if (!existed && mark >= 0 && mark < kNamesVersion) {
    ok = ok && m_db.Execute("PRAGMA USER_VERSION=" + std::to_string(kNamesVersion));
  }
  sql pageSize(m_db);
  ok = ok && pageSize.Prepare("PRAGMA PAGE_SIZE");
  while (ok && pageSize.Step()) pageSize >> m_pageSize;
  for (const auto& [member, text] : kStatements) {
    ok = ok && (this->*member).Prepare(text);
  }
  return ok && m_db.Failure() == SQLITE_OK;
}

bool KxCache::StartAfresh(const char* reason) {
  {
    const KxCacheFileLock lock(m_fullPath, KxCacheFileLock::Mode::Exclusive, kBusyTimeoutMs);
    // Another process that met the damage first may have put a fresh file
    // in its place already: that one is opened as it is. Asked while the
    // connection holds its file, whose inode no new file can then take, and
    // under the lock, which keeps other processes from replacing it before
    // it is removed.
    const bool ours = lock.Held() && m_db.Handle() && !m_db.FileMoved();
    Disconnect();
    m_db.ClearFailure();
    if (!lock.Held()) {
      m_db.NoteFailure(SQLITE_BUSY);
      return false;
    }
    if (ours) {
      for (const char* suffix : kDatabaseFileSuffixes) std::remove((m_fullPath + suffix).c_str());
      KX_LOG(s_topic, LogLevel_Warning) << m_fullPath << ": " << reason << ": removed, starting empty";
    } else {
      LogReplaced();
    }
  }
  return ConnectUnderLock();
}

void KxCache::LogReplaced() const {
  KX_LOG(s_topic, LogLevel_Warning) << m_fullPath << ": replaced by another file: reopening";
}

bool KxCache::Reconnect() {
  LogReplaced();
  Disconnect();
  m_open = Open();
  return m_open;
}

template <typename Work>
bool KxCache::Write(Work work, int64_t room) {
  // A log past its limit that could not be copied into the file is not
  // written on until it is: while another connection's checkpoint or an
  // old reader holds it up, every write would lengthen it.
  if (m_checkpointDue) KeepLogShort(true);
  if (m_checkpointDue) {
    if (!m_writesHeld) {
      KX_LOG(s_topic, LogLevel_Warning) << m_fullPath << ": log past its limit, held up by other connections: "
                                        << "writes wait until it is copied into the file";
    }
    m_writesHeld = true;
    return false;
  }
  RoomMaking making;
  making.own = room;
  bool reconnected = false;
  bool damaged = false;
  for (;;) {
    bool copyNow = false;
    if (m_db.BeginWrite()) {
      work();
      // Growth copied at once leaves the log short. While the disk is full
      // every write is copied, so that the next is written at the log's
      // start: a log that grows takes room the disk does not have, and the
      // room a write gives back goes back to the disk at once.
      if (m_db.Failure() == SQLITE_OK) copyNow = ReserveGrowth() || m_diskFull;
      if (m_db.Failure() == SQLITE_OK) m_db.Commit();
    }
    const int failure = m_db.Failure();
    if (failure == SQLITE_OK) {
      // In write-ahead-log mode SQLite goes on writing to a file that was
      // removed or renamed: the write would be lost with it.
      if (!m_db.FileMoved()) {
        if (copyNow) m_db.CheckpointLog(sqlite::Checkpoint::Copy);
        KeepLogShort(true);
        m_evictingInVain = false;
        // The room it took is what the cache has while the disk stays full.
        if (making.attempts > 0) m_roomLimit = std::min(m_roomLimit, FileBytes());
        return true;
      }
      if (reconnected || !Reconnect()) return false;
      reconnected = true;
      continue;
    }
    Finish();
    if (IsDamage(failure) && m_open && !damaged) {
      damaged = true;
      continue;
    }
    if (!IsFull(failure) || !MakeRoom(making)) return false;
  }
}

bool KxCache::Finish() {
  const int failure = m_db.Failure();
  if (failure == SQLITE_OK) return true;
  if (m_db.Handle()) m_db.Rollback();
  m_db.ClearFailure();
  // What it wrote before it failed is gone.
  m_totalsKnown = false;
  if (IsDamage(failure)) m_open = Open(kDamaged);
  return false;
}

bool KxCache::MakeRoom(RoomMaking& making) {
  if (making.attempts++ == 0) {
    if (!m_diskFull) KX_LOG(s_topic, LogLevel_Warning) << m_fullPath << ": disk full: making room";
    m_diskFull = true;
    // The log copied in gives back what the file had reserved beyond its
    // pages: the write may fit without evicting anything.
    if (!IsFull(m_db.CheckpointLog(sqlite::Checkpoint::Restart))) return true;
    const int64_t growth = PageBytes().first - FileSize(m_fullPath);
    if (EvictOneByOne(growth) >= growth && !IsFull(m_db.CheckpointLog(sqlite::Checkpoint::Restart))) return true;
    // The log holds growth of the file that the disk has no room for (a
    // connection that reserved none wrote it), and not even the evictions
    // that would take it back fit in the log: only the whole file can be
    // given back.
    m_open = Open(kDiskFull);
    return m_open;
  }
  // Room made and taken before the write could use it: the disk fills as
  // fast as the cache would empty itself.
  if (making.own <= 0 || m_evictingInVain) return false;
  // Its own bytes first; then, for the log's growth, as much again as has
  // gone, so that what goes is at most twice what the write needed.
  const int64_t step = making.evicted == 0 ? making.own : making.evicted;
  if (making.evicted + step > 2 * making.own + kLogLimitBytes) {
    m_evictingInVain = true;
    return false;
  }
  const int64_t gone = EvictOneByOne(step);
  making.evicted += gone;
  return gone > 0;
}

int64_t KxCache::EvictOneByOne(int64_t bytes) {
  int64_t evicted = 0;
  while (evicted < bytes) {
    Excess gone;
    if (m_db.BeginWrite()) {
      gone = EvictOldest(Now(), Excess{1, 0});
      if (m_db.Failure() == SQLITE_OK) m_db.Commit();
    }
    if (!Finish() || !gone.Any()) break;
    // Auto-vacuum gives the evicted pages back as the log is copied in.
    m_db.CheckpointLog(sqlite::Checkpoint::Restart);
    evicted += std::max<int64_t>(gone.bytes, 1);
  }
  return evicted;
}

bool KxCache::ReserveGrowth() {
  // Auto-vacuum gives the free pages back at the commit.
  const int64_t after = FileBytes();
  const int64_t missing = after - FileSize(m_fullPath);
  if (missing <= 0) return false;
  const int result = NoRoomFor(m_fullPath, missing) ? SQLITE_FULL : m_db.Reserve(after);
  // The file system's own word for a full disk, or too little room left for
  // what it could not reserve: the write is undone and room made.
  if (result != SQLITE_OK && (IsFull(result) || FreeBytes(m_fullPath).value_or(0) < missing)) {
    m_db.NoteFailure(SQLITE_FULL);
  }
  return true;
}

void KxCache::KeepLogShort(bool wait) {
  if (!m_checkpointDue && m_db.LogPages() * (m_pageSize + kLogFrameHeader) < kLogLimitBytes) return;
  m_checkpointDue = m_db.CheckpointLog(m_logLeftBehind ? sqlite::Checkpoint::Truncate : sqlite::Checkpoint::Restart,
                                       wait) != SQLITE_OK;
  if (!m_checkpointDue) m_logLeftBehind = m_writesHeld = false;
}

eKxCacheDataStatus KxCache::GetStatus(const std::string& url) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!Ready()) return eKxCacheDataStatus_NotInStore;
  const std::string name = m_names->Of(url);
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
    row.status = IsFresh(expireTime, modifyTime, now) ? eKxCacheDataStatus_InStore : eKxCacheDataStatus_Expired;
  }
  KX_LOG(s_topic, LogLevel_Verbose) << m_fullPath << ": GetStatus(" << MaskUrl(name) << "): " << row.status;
  return row;
}

std::pair<eKxCacheDataStatus, KxMapResource> KxCache::Find(const std::string& url) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const int64_t now = Now();
  eKxCacheDataStatus status = eKxCacheDataStatus_NotInStore;
  KxMapResource resource;
  if (!Ready()) return {status, resource};
  const std::string name = m_names->Of(url);
  Fresh(m_find) << name;
  while (m_find.Step()) {
    int64_t expireTime = 0;
    int64_t modifyTime = 0;
    int64_t crc = 0;
    int64_t size = 0;
    sql::BlobCopy blob;
    m_find >> expireTime >> modifyTime >> crc >> size >> blob;
    resource.data = blob.first;
    resource.size = resource.length = blob.second;
    resource.offset = 0;
    if (blob.second == 0) {
      status = eKxCacheDataStatus_MissingFromStore;
    } else if (size != blob.second || static_cast<uint32_t>(crc) != Crc(blob.first.get(), blob.second)) {
      status = eKxCacheDataStatus_Corrupt;
    } else {
      status = IsFresh(expireTime, modifyTime, now) ? eKxCacheDataStatus_InStore : eKxCacheDataStatus_Expired;
    }
  }
  if (!Finish()) return {eKxCacheDataStatus_NotInStore, KxMapResource()};
  // The use is recorded in a write of its own, after the read: the bytes
  // read are served even when the record fails, or waits for a log past
  // its limit, which a find does not wait for.
  if ((status == eKxCacheDataStatus_InStore || status == eKxCacheDataStatus_Expired) && !m_checkpointDue) {
    Fresh(m_touch) << now << name << sql::end;
    if (Finish()) KeepLogShort(false);
  }
  return {status, resource};
}

bool KxCache::Store(const std::string& name, const KxMapResource& resource) {
  return Store(name, resource, kNoExpiry);
}

bool KxCache::Store(const std::string& url, const KxMapResource& resource, int64_t expireTime) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const int64_t now = Now();
  const char* written = nullptr;
  // On a full disk the entry's own room is made first.
  const int64_t room = std::max<int64_t>(resource.length, m_pageSize);
  const bool ready = Ready();
  const std::string name = ready ? m_names->Of(url) : url;
  const bool kept = ready && Write([&] {
    written = nullptr;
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
  }, room);
  if (!kept) {
    KX_LOG(s_topic, LogLevel_Error) << m_fullPath << ": Store(" << MaskUrl(name) << "): not stored";
    return false;
  }
  if (written) LogWrite(written, name, resource.length, expireTime);
  // Kept is what is in the file: an entry larger than the room the cache
  // has went with the evictions of its own store.
  const bool held = GetStatusInternal(name, now).status != eKxCacheDataStatus_NotInStore;
  if (!Finish()) return false;
  if (!held) {
    KX_LOG(s_topic, LogLevel_Error) << m_fullPath << ": Store(" << MaskUrl(name)
                                    << "): evicted at once, larger than the room the cache has";
  }
  return held;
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

void KxCache::Remove(const std::string& url) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!Ready()) return;
  const std::string name = m_names->Of(url);
  // Its size column may be anything: count again.
  m_totalsKnown = false;
  if (Write([&] { Fresh(m_deleteOne) << name << sql::end; }, 0)) {
    KX_LOG(s_topic, LogLevel_Info) << m_fullPath << ": Removed " << MaskUrl(name);
  }
}

void KxCache::Clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!Ready()) return;
  m_totalsKnown = false;
  if (Write([&] { Fresh(m_clear) << sql::end; }, 0)) KX_LOG(s_topic, LogLevel_Info) << "Cache cleared.";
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
  if (Ready()) Write([&] { Evict(Now()); }, 0);
}

KxCache::Excess KxCache::OverCapacity(const Totals& totals) const {
  Excess excess;
  excess.count = totals.count - static_cast<int64_t>(m_capacityObjects);
  if (totals.bytes > 0 && static_cast<uint64_t>(totals.bytes) > m_capacityBytes) {
    excess.bytes = totals.bytes - static_cast<int64_t>(m_capacityBytes);
  }
  return excess;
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
  const Excess overCapacity = OverCapacity(m_knownTotals);
  if (overCapacity.Any()) EvictOldest(now, overCapacity);

  // The file holds more than the entries' bytes, and rows of other
  // connections this one has not counted. Sizes understate the pages a row
  // frees, so one more look is seldom needed.
  const int64_t fileLimit = static_cast<int64_t>(std::min<uint64_t>(m_capacityBytes, kMaxTotal)) + kFileMarginBytes;
  for (int look = 0; look < 2; ++look) {
    const int64_t over = FileBytes() - std::min(fileLimit, RoomLimit());
    if (over <= 0 || !EvictOldest(now, Excess{0, over}).Any()) break;
  }
}

int64_t KxCache::RoomLimit() {
  if (m_roomLimit == kNoRoomLimit) return kNoRoomLimit;
  const int64_t inUse = FileBytes();
  if (inUse <= m_roomLimit) return m_roomLimit;
  // Room for what this write adds beyond the limit, and more: someone else
  // gave room back.
  const int64_t wanted = inUse + kRoomAgain;
  if (!NoRoomFor(m_fullPath, wanted - FileSize(m_fullPath)) && m_db.Reserve(wanted) == SQLITE_OK) {
    KX_LOG(s_topic, LogLevel_Info) << m_fullPath << ": disk has room again";
    m_roomLimit = kNoRoomLimit;
    m_diskFull = false;
  }
  return m_roomLimit;
}

KxCache::Excess KxCache::EvictOldest(int64_t now, Excess excess) {
  Excess gone;
  std::deque<std::pair<std::string, int64_t>> candidates;
  Collect(m_expired, now, excess, candidates);
  Collect(m_future, now, excess, candidates);
  Collect(m_live, now, excess, candidates);
  for (const auto& [name, size] : candidates) {
    KX_LOG(s_topic, LogLevel_Info) << "Evicted " << MaskUrl(name);
    KX_LOG(s_topic, LogLevel_Verbose) << "entry count: " << m_knownTotals.count << ", \t target: "
                                      << m_capacityObjects;
    KX_LOG(s_topic, LogLevel_Verbose) << "capacity bytes: " << m_knownTotals.bytes << ", \t target: "
                                      << m_capacityBytes;
    KX_LOG(s_topic, LogLevel_Verbose) << "size this entry: " << size;
    if (WroteOneRow(Fresh(m_deleteOne) << name)) {
      m_knownTotals.count -= 1;
      m_knownTotals.bytes -= size;
      gone.count += 1;
      gone.bytes += size;
    } else {
      m_totalsKnown = false;
    }
  }
  return gone;
}

void KxCache::Collect(sql& statement, int64_t now, Excess& left,
                      std::deque<std::pair<std::string, int64_t>>& candidates) {
  if (!left.Any()) return;
  Fresh(statement) << now;
  while (statement.Step()) {
    std::pair<std::string, int64_t> candidate;
    statement >> candidate.first >> candidate.second;
    candidate.second = StoredSize(candidate.second);
    left.count -= 1;
    left.bytes -= candidate.second;
    candidates.push_back(std::move(candidate));
    if (!left.Any()) break;
  }
  // Stopped early: the statement still holds its read.
  statement.Reset();
}

std::pair<int64_t, int64_t> KxCache::PageBytes() {
  std::pair<int64_t, int64_t> bytes{0, 0};
  Fresh(m_pageBytes);
  while (m_pageBytes.Step()) m_pageBytes >> bytes.first >> bytes.second;
  return bytes;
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
