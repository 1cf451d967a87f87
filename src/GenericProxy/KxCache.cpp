#include "GenericProxy/KxCache.h"

#include <sqlite3.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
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
using Kx::Url::MaskUrl;

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("KxCache");

namespace {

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
// Read on both connections.
const char kStatusQuery[] = "SELECT expireTime,modifyTime FROM entries WHERE name = ?";
const char kFindQuery[] = "SELECT expireTime,modifyTime,crc,size,data FROM entries WHERE name = ?";
const char kDefaultFolder[] = "/sdcard/vardelmo/";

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

// The folder as it names itself from the working directory of this moment:
// a later open must not find another file after the directory changed.
std::string AbsoluteFolder(const std::string& folder) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(folder, error);
  return error ? folder : absolute.string();
}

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
      m_file(Kx::Foundation::SimpleFileSystem::ConcatenatePath(AbsoluteFolder(folder), baseName),
             {[this] { return PrepareStatements(); }, [this] { FinalizeStatements(); }}),
      m_totals(m_file.Db()),
      m_status(m_file.Db()),
      m_find(m_file.Db()),
      m_answerTime(m_file.Db()),
      m_setAnswerTime(m_file.Db()),
      m_expired(m_file.Db()),
      m_future(m_file.Db()),
      m_live(m_file.Db()),
      m_insert(m_file.Db()),
      m_update(m_file.Db()),
      m_touch(m_file.Db()),
      m_clear(m_file.Db()),
      m_deleteOne(m_file.Db()),
      m_deleteTransient(m_file.Db()),
      m_reader(m_file.Path()),
      m_readStatus(m_reader.Db()),
      m_readFind(m_reader.Db()) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_file.Open();
}

KxCache::~KxCache() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // A file that may only be read keeps what it holds.
  if (m_file.IsOpen() && !m_file.ReadOnly()) {
    bool usesLeft = false;
    {
      std::lock_guard<std::mutex> usesLock(m_usesMutex);
      usesLeft = !m_uses.empty();
    }
    if (usesLeft) Write([this] { RecordUses(); }, 0);
    Fresh(m_deleteTransient) << sql::end;
  }
  // Before the writes' connection, which then empties the log as the last.
  std::lock_guard<std::mutex> readLock(m_readMutex);
  CloseReader();
}

bool KxCache::IsOpen() {
  // A file replaced while open is opened again by the next find or write.
  if (m_file.IsOpen()) return true;
  std::lock_guard<std::mutex> lock(m_mutex);
  return Ready();
}

const KxCache::Statement KxCache::kStatements[] = {
    {&KxCache::m_totals, "SELECT COUNT(size),SUM(size) FROM entries", false},
    {&KxCache::m_status, kStatusQuery, false},
    {&KxCache::m_find, kFindQuery, false},
    {&KxCache::m_answerTime, "SELECT answerTime FROM answerTimes WHERE name = ?", true},
    {&KxCache::m_expired, kExpiredQuery, false},
    {&KxCache::m_future, kFutureQuery, false},
    {&KxCache::m_live, kLiveQuery, false},
    {&KxCache::m_insert,
     "INSERT INTO entries (name,modifyTime,accessTime,expireTime,usecount,crc,size,persist,data) VALUES "
     "(?,?,?,?,0,?,?,?,?)",
     false},
    {&KxCache::m_update,
     "UPDATE entries SET modifyTime = ?, accessTime = ?, expireTime = ?, usecount = usecount + 1, crc = ?, "
     "size = ?, persist = ?, data = ? WHERE name = ?",
     false},
    {&KxCache::m_setAnswerTime, "INSERT OR REPLACE INTO answerTimes (name,answerTime) VALUES (?,?)", true},
    {&KxCache::m_touch, "UPDATE entries SET accessTime = ?, usecount = usecount + 1 WHERE name = ?", false},
    {&KxCache::m_clear, "DELETE FROM entries", false},
    {&KxCache::m_deleteOne, "DELETE FROM entries WHERE name = ?", false},
    {&KxCache::m_deleteTransient, "DELETE FROM entries WHERE persist = 0", false},
};

bool KxCache::PrepareStatements() {
  // Another file, or the same one after other connections wrote: counted
  // again.
  m_totalsKnown = false;
  bool ok = true;
  for (const auto& [member, text, answerTimes] : kStatements) {
    sql& statement = this->*member;
    if (answerTimes && !m_file.HoldsAnswerTimes()) {
      statement.Finalize();
    } else {
      ok = ok && statement.Prepare(text);
    }
  }
  if (ok) {
    std::lock_guard<std::mutex> lock(m_readMutex);
    OpenReader();
  }
  return ok;
}

void KxCache::FinalizeStatements() {
  {
    std::lock_guard<std::mutex> lock(m_readMutex);
    CloseReader();
  }
  for (const Statement& statement : kStatements) (this->*statement.member).Finalize();
}

bool KxCache::Ready() {
  if (!m_file.Ready()) return false;
  // Not opened with the writes' connection, for a lock met then.
  std::lock_guard<std::mutex> lock(m_readMutex);
  OpenReader();
  return true;
}

void KxCache::OpenReader() {
  if (m_reader.Current()) return;
  CloseReader();
  // Reads find nothing until this connection opens again (a find does).
  if (m_reader.Open(m_file.Key(), m_file.Access()) && m_readStatus.Prepare(kStatusQuery) &&
      m_readFind.Prepare(kFindQuery)) {
    return;
  }
  m_reader.Db().ClearFailure();
  CloseReader();
}

void KxCache::CloseReader() {
  m_readStatus.Finalize();
  m_readFind.Finalize();
  m_reader.Close();
}

bool KxCache::FinishRead() {
  sqlite& db = m_reader.Db();
  if (db.Failure() == SQLITE_OK) return true;
  db.ClearFailure();
  return false;
}

template <typename Work>
bool KxCache::Write(Work work, int64_t room, bool wait) {
  if (!m_file.MayWrite(wait)) return false;
  sqlite& db = m_file.Db();
  // One that may not wait leaves what it could not write to the next write
  // that may, which says why it failed.
  const sqlite::Quiet quiet(db, !wait);
  KxCacheFile::RoomMaking making;
  making.own = room;
  bool reopened = false;
  bool damaged = false;
  for (;;) {
    bool copyNow = false;
    const bool begun = db.BeginWrite(wait);
    if (begun) {
      work();
      // Growth copied at once leaves the log short. While the disk is full
      // every write is copied, so that the next is written at the log's
      // start: a log that grows takes room the disk does not have, and the
      // room a write gives back goes back to the disk at once.
      if (db.Failure() == SQLITE_OK) copyNow = m_file.ReserveGrowth() || m_file.DiskFull();
      if (db.Failure() == SQLITE_OK) db.Commit();
    }
    const int failure = db.Failure();
    // Another connection's lock, met without waiting.
    if (!begun && failure == SQLITE_OK) return false;
    if (failure == SQLITE_OK) {
      // In write-ahead-log mode SQLite goes on writing to a file that was
      // removed or renamed: the write would be lost with it.
      if (!db.FileMoved()) {
        m_file.Written(copyNow, making.attempts > 0, wait);
        if (wait) m_writesWait = false;
        return true;
      }
      if (!wait || reopened || !m_file.Reopen()) return false;
      reopened = true;
      continue;
    }
    Finish();
    if (!wait) {
      // A full disk, say: not tried again by every find.
      m_writesWait = true;
      return false;
    }
    if (KxCacheFile::IsDamage(failure) && m_file.IsOpen() && !damaged) {
      damaged = true;
      continue;
    }
    if (!KxCacheFile::IsFull(failure) ||
        !m_file.MakeRoom(making, [this](int64_t bytes) { return EvictOneByOne(bytes); })) {
      return false;
    }
  }
}

bool KxCache::Finish() {
  sqlite& db = m_file.Db();
  const int failure = db.Failure();
  if (failure == SQLITE_OK) return true;
  if (db.Handle()) db.Rollback();
  db.ClearFailure();
  // What it wrote before it failed is gone.
  m_totalsKnown = false;
  if (KxCacheFile::IsDamage(failure)) m_file.SetAsideDamaged();
  return false;
}

int64_t KxCache::EvictOneByOne(int64_t bytes) {
  sqlite& db = m_file.Db();
  int64_t evicted = 0;
  while (evicted < bytes) {
    Excess gone;
    if (db.BeginWrite()) {
      gone = EvictOldest(Now(), Excess{1, 0});
      if (db.Failure() == SQLITE_OK) db.Commit();
    }
    if (!Finish() || !gone.Any()) break;
    // Auto-vacuum gives the evicted pages back as the log is copied in.
    m_file.CopyLog();
    evicted += std::max<int64_t>(gone.bytes, 1);
  }
  return evicted;
}

eKxCacheDataStatus KxCache::GetStatus(const std::string& url) {
  const int64_t now = Now();
  std::lock_guard<std::mutex> lock(m_readMutex);
  // A file not open, or replaced, is opened off the host's thread, by the
  // next find or write.
  if (!m_reader.Current()) return eKxCacheDataStatus_NotInStore;
  const eKxCacheDataStatus status = StatusOf(m_readStatus, m_reader.NameOf(url), now);
  return FinishRead() ? status : eKxCacheDataStatus_NotInStore;
}

eKxCacheDataStatus KxCache::StatusOf(sql& statement, const std::string& name, int64_t now) {
  eKxCacheDataStatus status = eKxCacheDataStatus_NotInStore;
  Fresh(statement) << name;
  while (statement.Step()) {
    int64_t expireTime = 0;
    int64_t modifyTime = 0;
    statement >> expireTime >> modifyTime;
    status = IsFresh(expireTime, modifyTime, now) ? eKxCacheDataStatus_InStore : eKxCacheDataStatus_Expired;
  }
  KX_LOG(s_topic, LogLevel_Verbose) << GetFullPath() << ": GetStatus(" << MaskUrl(name) << "): " << status;
  return status;
}

KxCache::Entry KxCache::EntryOf(sql& statement, const std::string& name, int64_t now) {
  Entry entry;
  Fresh(statement) << name;
  while (statement.Step()) {
    int64_t expireTime = 0;
    int64_t modifyTime = 0;
    int64_t crc = 0;
    sql::BlobCopy blob;
    statement >> expireTime >> modifyTime >> crc >> entry.size >> blob;
    KxMapResource& resource = entry.resource;
    resource.data = blob.first;
    resource.size = resource.length = blob.second;
    resource.offset = 0;
    if (blob.second == 0) {
      entry.status = eKxCacheDataStatus_MissingFromStore;
    } else if (entry.size != blob.second || static_cast<uint32_t>(crc) != Crc(blob.first.get(), blob.second)) {
      entry.status = eKxCacheDataStatus_Corrupt;
    } else {
      entry.status = IsFresh(expireTime, modifyTime, now) ? eKxCacheDataStatus_InStore : eKxCacheDataStatus_Expired;
    }
    entry.size = StoredSize(entry.size);
  }
  return entry;
}

std::optional<int64_t> KxCache::AnswerTime(const std::string& name) {
  std::optional<int64_t> askedAt;
  // A file of the earlier format, read as it is: of unknown age.
  if (!m_file.HoldsAnswerTimes()) return askedAt;
  Fresh(m_answerTime) << name;
  while (m_answerTime.Step()) {
    int64_t time = 0;
    m_answerTime >> time;
    askedAt = time;
  }
  return askedAt;
}

namespace {

bool IsUse(eKxCacheDataStatus status) {
  return status == eKxCacheDataStatus_InStore || status == eKxCacheDataStatus_Expired;
}

}  // namespace

std::pair<eKxCacheDataStatus, KxMapResource> KxCache::Find(const std::string& url) {
  const int64_t now = Now();
  std::optional<Entry> entry;
  std::string name;
  {
    std::lock_guard<std::mutex> lock(m_readMutex);
    if (m_reader.Current()) {
      name = m_reader.NameOf(url);
      Entry read = EntryOf(m_readFind, name, now);
      if (FinishRead()) entry = std::move(read);
    }
  }
  if (!entry) return FindOpening(url, now);
  // Recorded after the read: the bytes read are served whatever becomes of
  // the record. A write of this process under way, or waiting, records it.
  if (IsUse(entry->status)) {
    NoteUse(name, now);
    std::unique_lock<std::mutex> lock(m_mutex, std::try_to_lock);
    if (lock.owns_lock()) RecordUsesNow();
  }
  return {entry->status, entry->resource};
}

std::pair<eKxCacheDataStatus, KxMapResource> KxCache::FindOpening(const std::string& url, int64_t now) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!Ready()) return {eKxCacheDataStatus_NotInStore, KxMapResource()};
  const std::string name = m_file.NameOf(url);
  const Entry entry = EntryOf(m_find, name, now);
  if (!Finish()) return {eKxCacheDataStatus_NotInStore, KxMapResource()};
  if (IsUse(entry.status)) {
    NoteUse(name, now);
    RecordUsesNow();
  }
  return {entry.status, entry.resource};
}

void KxCache::NoteUse(const std::string& name, int64_t now) {
  std::lock_guard<std::mutex> lock(m_usesMutex);
  if (m_uses.size() < kMostUses || m_uses.count(name)) m_uses[name] = now;
}

void KxCache::RecordUsesNow() {
  // Else the next write records them: when another connection's is in the
  // way, or when such a write could not be made.
  if (m_file.IsOpen() && !m_writesWait) Write([this] { RecordUses(); }, 0, false);
}

void KxCache::RecordUses() {
  std::map<std::string, int64_t> uses;
  {
    std::lock_guard<std::mutex> lock(m_usesMutex);
    uses.swap(m_uses);
  }
  for (const auto& [name, when] : uses) Fresh(m_touch) << when << name << sql::end;
}

bool KxCache::Store(const std::string& name, const KxMapResource& resource) {
  return Store(name, resource, kNoExpiry);
}

bool KxCache::Store(const std::string& url, const KxMapResource& resource, int64_t expireTime) {
  const Held held = Put(url, resource, expireTime, std::nullopt);
  return held && held->first != eKxCacheDataStatus_NotInStore;
}

KxCache::Held KxCache::StoreNewest(const std::string& url, const KxMapResource& resource, int64_t expireTime,
                                   int64_t askedAt) {
  return Put(url, resource, expireTime, askedAt);
}

bool KxCache::Replaces(const Entry& entry, std::optional<int64_t> entryAskedAt, std::optional<int64_t> askedAt,
                       int64_t now) {
  switch (entry.status) {
    case eKxCacheDataStatus_InStore:
      // A plain store keeps a fresh entry as it is.
      if (!askedAt) return false;
      break;
    case eKxCacheDataStatus_Expired:
      break;
    default:
      // Nothing, or nothing that can be served.
      return true;
  }
  // A row of unknown age, or one stamped by a clock since put right, is
  // no newer than anything.
  if (!askedAt || !entryAskedAt || *entryAskedAt > now) return true;
  return *askedAt >= *entryAskedAt;
}

KxCache::Held KxCache::Put(const std::string& url, const KxMapResource& resource, int64_t expireTime,
                           std::optional<int64_t> askedAt) {
  std::lock_guard<std::mutex> lock(m_mutex);
  int64_t now = Now();
  const char* written = nullptr;
  std::optional<Entry> kept;
  bool held = false;
  // On a full disk the entry's own room is made first.
  const int64_t room = std::max<int64_t>(resource.length, m_file.PageSize());
  const bool ready = Ready();
  const std::string name = ready ? m_file.NameOf(url) : url;
  const bool ok = ready && Write([&] {
    written = nullptr;
    kept.reset();
    // Read under the write lock: what other connections wrote while this
    // one waited for it was not written "after now".
    now = Now();
    // Asked for "after now" by a clock since put back: it would otherwise
    // keep every later answer out.
    if (askedAt) askedAt = std::min(*askedAt, now);
    RecordUses();
    Entry entry = EntryOf(m_find, name, now);
    const std::optional<int64_t> entryAskedAt =
        entry.status == eKxCacheDataStatus_NotInStore ? std::nullopt : AnswerTime(name);
    if (!Replaces(entry, entryAskedAt, askedAt, now)) {
      kept = std::move(entry);
    } else if (entry.status == eKxCacheDataStatus_NotInStore) {
      if (Insert(name, resource, expireTime, now)) written = "Inserted ";
    } else if (Update(name, resource, expireTime, now, entry.size)) {
      written = "Updated ";
    }
    // Writing the entry dropped its time; a plain store's stays unknown.
    if (written && askedAt) Fresh(m_setAnswerTime) << name << *askedAt << sql::end;
    Evict(now);
    // Kept is what the file holds as this write leaves it: an entry larger
    // than the room the cache has went with the evictions of its own store.
    // What other connections evict later is evicted, not refused.
    held = StatusOf(m_status, name, now) != eKxCacheDataStatus_NotInStore;
  }, room);
  if (!ok) {
    KX_LOG(s_topic, LogLevel_Error) << GetFullPath() << ": Store(" << MaskUrl(name) << "): not stored";
    return std::nullopt;
  }
  if (written) LogWrite(written, name, resource.length, expireTime);
  if (kept && askedAt) {
    KX_LOG(s_topic, LogLevel_Info) << GetFullPath() << ": Kept " << MaskUrl(name)
                                   << ": it holds an answer made after this one";
  }
  if (!held) {
    KX_LOG(s_topic, LogLevel_Error) << GetFullPath() << ": Store(" << MaskUrl(name)
                                    << "): evicted at once, larger than the room the cache has";
    return std::make_pair(eKxCacheDataStatus_NotInStore, KxMapResource());
  }
  if (kept) return std::make_pair(kept->status, kept->resource);
  const eKxCacheDataStatus status = IsFresh(expireTime, now, now) ? eKxCacheDataStatus_InStore
                                                                  : eKxCacheDataStatus_Expired;
  return std::make_pair(status, resource);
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
  sqlite& db = m_file.Db();
  const int64_t before = db.TotalChanges();
  statement << sql::end;
  // Its own rows: the triggers that drop the entries' answer times write too.
  return db.TotalChanges() != before && db.Changes() == 1;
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
  KX_LOG(s_topic, LogLevel_Info) << GetFullPath() << ": " << verb << MaskUrl(name) << ", with size: " << length
                                 << ", and expiration: " << formatExpiration(expireTime);
}

void KxCache::Remove(const std::string& url) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!Ready()) return;
  const std::string name = m_file.NameOf(url);
  // Its size column may be anything: count again.
  m_totalsKnown = false;
  if (Write([&] { Fresh(m_deleteOne) << name << sql::end; }, 0)) {
    KX_LOG(s_topic, LogLevel_Info) << GetFullPath() << ": Removed " << MaskUrl(name);
  }
}

void KxCache::Clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!Ready()) return;
  m_totalsKnown = false;
  if (Write([&] { Fresh(m_clear) << sql::end; }, 0)) KX_LOG(s_topic, LogLevel_Info) << "Cache cleared.";
}

void KxCache::SetCapacityBytes(uint64_t bytes) {
  m_capacityBytes = bytes;
  EvictToCapacity("setting byte capacity: ", bytes);
}

void KxCache::SetCapacityObjects(uint32_t count) {
  m_capacityObjects = count;
  EvictToCapacity("setting object capacity: ", count);
}

void KxCache::EvictToCapacity(const char* setting, uint64_t value) {
  KX_LOG(s_topic, LogLevel_Info) << GetFullPath() << ": " << setting << value;
  // Set from the host's thread: with a write in the way the next store
  // evicts, as every store does.
  std::unique_lock<std::mutex> lock(m_mutex, std::try_to_lock);
  if (lock.owns_lock() && m_file.IsOpen()) Write([&] { Evict(Now()); }, 0, false);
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
    const int64_t over = FileBytes() - std::min(fileLimit, m_file.RoomLimit());
    if (over <= 0 || !EvictOldest(now, Excess{0, over}).Any()) break;
  }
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
