#include "GenericProxy/KxCache.h"

#include <sqlite3.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <vector>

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

// "Never expires" stays fresh past 2038. Expired by the wall clock (?1),
// unless fresh by the device clock (?2 its start, NULL where not known, ?3
// its reading; ?4 the file's count as this process read it, where the file
// keeps one) as KxCacheStamps::IsFresh has it: a date set forward expires
// nothing.
const char* const kExpiredQuery =
    "SELECT e.name,e.size FROM entries e LEFT JOIN deviceTimes d ON d.name = e.name WHERE e.expireTime <= ?1 "
    "AND e.expireTime <> 2147483647 AND NOT (d.start IS ?2 AND d.storedMs <= ?3 "
    "AND ?3 - d.storedMs < (e.expireTime - e.modifyTime) * 1000) ORDER BY e.expireTime";
const char* const kExpiredByOrderQuery =
    "SELECT e.name,e.size FROM entries e LEFT JOIN deviceTimes d ON d.name = e.name "
    "LEFT JOIN entryOrder o ON o.name = e.name WHERE e.expireTime <= ?1 AND e.expireTime <> 2147483647 "
    "AND NOT IFNULL((d.start IS ?2 OR o.written > ?4) AND d.storedMs <= ?3 "
    "AND ?3 - d.storedMs < (e.expireTime - e.modifyTime) * 1000, 0) ORDER BY e.expireTime";
const char* const kExpiredByWallQuery =
    "SELECT name,size FROM entries WHERE expireTime <= ?1 AND expireTime <> 2147483647 ORDER BY expireTime";
// Then by use: the least recently used before now, then those used "after
// now", stamped by a clock since set back, which rank as just used, then
// those used now. Rows these find again after an expired one are taken once.
const char* const kPastQuery = "SELECT name,size FROM entries WHERE accessTime < ?1 ORDER BY accessTime";
const char* const kFutureQuery = "SELECT name,size FROM entries WHERE accessTime > ?1 ORDER BY accessTime";
const char* const kPresentQuery = "SELECT name,size FROM entries WHERE accessTime = ?1";
// In a file that orders its entries' uses: in that order, then any entry
// without a place in it (none, as the triggers keep it).
const char* const kUseOrderQuery =
    "SELECT e.name,e.size FROM entryOrder o JOIN entries e ON e.name = o.name ORDER BY o.used";
const char* const kUnorderedQuery =
    "SELECT name,size FROM entries e WHERE NOT EXISTS (SELECT 1 FROM entryOrder o WHERE o.name = e.name)";
// Read on both connections: the wall clock's columns, then the device
// clock's and the file's count as the entry was written, where the file
// holds them.
const char* const kStatusQueries[] = {
    "SELECT expireTime,modifyTime,NULL,NULL,NULL FROM entries WHERE name = ?",
    "SELECT expireTime,modifyTime,NULL,NULL,NULL FROM entries WHERE name = ?",
    "SELECT e.expireTime,e.modifyTime,d.start,d.storedMs,NULL FROM entries e "
    "LEFT JOIN deviceTimes d ON d.name = e.name WHERE e.name = ?",
    "SELECT e.expireTime,e.modifyTime,d.start,d.storedMs,o.written FROM entries e "
    "LEFT JOIN deviceTimes d ON d.name = e.name LEFT JOIN entryOrder o ON o.name = e.name WHERE e.name = ?",
};
const char* const kFindQueries[] = {
    "SELECT expireTime,modifyTime,NULL,NULL,NULL,crc,size,data FROM entries WHERE name = ?",
    "SELECT expireTime,modifyTime,NULL,NULL,NULL,crc,size,data FROM entries WHERE name = ?",
    "SELECT e.expireTime,e.modifyTime,d.start,d.storedMs,NULL,e.crc,e.size,e.data FROM entries e "
    "LEFT JOIN deviceTimes d ON d.name = e.name WHERE e.name = ?",
    "SELECT e.expireTime,e.modifyTime,d.start,d.storedMs,o.written,e.crc,e.size,e.data FROM entries e "
    "LEFT JOIN deviceTimes d ON d.name = e.name LEFT JOIN entryOrder o ON o.name = e.name WHERE e.name = ?",
};
const char kDefaultFolder[] = "/sdcard/vardelmo/";

Kx::Foundation::ClockReadings Now() { return Kx::Foundation::FoundationFactory::GetTimeObj()->readClocks(); }

// A size column within what a row can hold; a damaged one could otherwise
// overflow the byte totals.
constexpr int64_t kMaxTotal = int64_t(1) << 62;

int64_t StoredSize(int64_t column) { return std::clamp<int64_t>(column, 0, UINT32_MAX); }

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
      m_setDeviceTimes(m_file.Db()),
      m_expired(m_file.Db()),
      m_past(m_file.Db()),
      m_future(m_file.Db()),
      m_present(m_file.Db()),
      m_insert(m_file.Db()),
      m_update(m_file.Db()),
      m_touch(m_file.Db()),
      m_clear(m_file.Db()),
      m_deleteOne(m_file.Db()),
      m_deleteTransient(m_file.Db()),
      m_writeCount(m_file.Db()),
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

namespace {

// The same text for every kind of file.
constexpr std::array<const char*, 4> AllFiles(const char* text) { return {text, text, text, text}; }

}  // namespace

const KxCache::Statement KxCache::kStatements[] = {
    {&KxCache::m_totals, AllFiles("SELECT COUNT(size),SUM(size) FROM entries")},
    {&KxCache::m_status, {kStatusQueries[0], kStatusQueries[1], kStatusQueries[2], kStatusQueries[3]}},
    {&KxCache::m_find, {kFindQueries[0], kFindQueries[1], kFindQueries[2], kFindQueries[3]}},
    {&KxCache::m_answerTime,
     {nullptr, "SELECT answerTime,NULL,NULL,NULL FROM answerTimes WHERE name = ?",
      "SELECT a.answerTime,d.start,d.askedMs,NULL FROM entries e LEFT JOIN answerTimes a ON a.name = e.name "
      "LEFT JOIN deviceTimes d ON d.name = e.name WHERE e.name = ?",
      "SELECT a.answerTime,d.start,d.askedMs,o.written FROM entries e LEFT JOIN answerTimes a ON a.name = e.name "
      "LEFT JOIN deviceTimes d ON d.name = e.name LEFT JOIN entryOrder o ON o.name = e.name WHERE e.name = ?"}},
    {&KxCache::m_expired, {kExpiredByWallQuery, kExpiredByWallQuery, kExpiredQuery, kExpiredByOrderQuery}},
    {&KxCache::m_past, {kPastQuery, kPastQuery, kPastQuery, kUseOrderQuery}},
    {&KxCache::m_future, {kFutureQuery, kFutureQuery, kFutureQuery, kUnorderedQuery}},
    {&KxCache::m_present, {kPresentQuery, kPresentQuery, kPresentQuery, nullptr}},
    {&KxCache::m_insert,
     AllFiles("INSERT INTO entries (name,modifyTime,accessTime,expireTime,usecount,crc,size,persist,data) "
                  "VALUES (?,?,?,?,0,?,?,?,?)")},
    {&KxCache::m_update,
     AllFiles("UPDATE entries SET modifyTime = ?, accessTime = ?, expireTime = ?, usecount = usecount + 1, "
                  "crc = ?, size = ?, persist = ?, data = ? WHERE name = ?")},
    {&KxCache::m_setAnswerTime,
     {nullptr, "INSERT OR REPLACE INTO answerTimes (name,answerTime) VALUES (?,?)",
      "INSERT OR REPLACE INTO answerTimes (name,answerTime) VALUES (?,?)",
      "INSERT OR REPLACE INTO answerTimes (name,answerTime) VALUES (?,?)"}},
    {&KxCache::m_setDeviceTimes,
     {nullptr, nullptr, "INSERT OR REPLACE INTO deviceTimes (name,start,storedMs,askedMs) VALUES (?,?,?,?)",
      "INSERT OR REPLACE INTO deviceTimes (name,start,storedMs,askedMs) VALUES (?,?,?,?)"}},
    {&KxCache::m_writeCount, {nullptr, nullptr, nullptr, "SELECT n FROM writeCount"}},
    {&KxCache::m_touch, AllFiles("UPDATE entries SET accessTime = ?, usecount = usecount + 1 WHERE name = ?")},
    {&KxCache::m_clear, AllFiles("DELETE FROM entries")},
    {&KxCache::m_deleteOne, AllFiles("DELETE FROM entries WHERE name = ?")},
    {&KxCache::m_deleteTransient, AllFiles("DELETE FROM entries WHERE persist = 0")},
};

KxCache::Times KxCache::TimesHeld() const {
  if (m_file.HoldsWriteOrder()) return kWriteOrder;
  if (m_file.HoldsDeviceTimes()) return kDeviceTimes;
  return m_file.HoldsAnswerTimes() ? kAnswerTimes : kNoTimes;
}

bool KxCache::PrepareStatements() {
  // Another file, or the same one after other connections wrote: counted
  // again.
  m_totalsKnown = false;
  bool ok = true;
  const Times held = TimesHeld();
  for (const auto& [member, texts] : kStatements) {
    sql& statement = this->*member;
    if (!texts[held]) {
      statement.Finalize();
    } else {
      ok = ok && statement.Prepare(texts[held]);
    }
  }
  // Read once the file is open, before any answer of this process asked for
  // since: what the file counts later was written in this start of the
  // device.
  int64_t count = -1;
  if (ok && held == kWriteOrder) {
    Fresh(m_writeCount);
    while (m_writeCount.Step()) m_writeCount >> count;
    ok = m_file.Db().Failure() == SQLITE_OK;
  }
  m_countReadSteadyMs = Now().steadyMs.value_or(0);
  m_countAtOpen = count;
  if (ok) {
    // Its statements too may read what the file did not hold before.
    std::lock_guard<std::mutex> lock(m_readMutex);
    CloseReader();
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
  const Times held = m_readerTimes = TimesHeld();
  if (m_reader.Open(m_file.Key(), m_file.Access()) && m_readStatus.Prepare(kStatusQueries[held]) &&
      m_readFind.Prepare(kFindQueries[held])) {
    return;
  }
  m_reader.Db().ClearFailure();
  CloseReader();
}

bool KxCache::ReaderCurrent() {
  if (m_reader.Current()) return true;
  if (!m_reader.WrittenBeside()) return false;
  m_readStatus.Finalize();
  m_readFind.Finalize();
  if (m_reader.ReadWithWriters() && m_readStatus.Prepare(kStatusQueries[m_readerTimes]) &&
      m_readFind.Prepare(kFindQueries[m_readerTimes])) {
    return true;
  }
  m_reader.Db().ClearFailure();
  CloseReader();
  return false;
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
  const Clocks now = Now();
  std::lock_guard<std::mutex> lock(m_readMutex);
  // A file not open, or replaced, is opened off the host's thread, by the
  // next find or write.
  if (!ReaderCurrent()) return eKxCacheDataStatus_NotInStore;
  const eKxCacheDataStatus status = StatusOf(m_readStatus, m_reader.NameOf(url), now);
  return FinishRead() ? status : eKxCacheDataStatus_NotInStore;
}

eKxCacheDataStatus KxCache::StatusOf(sql& statement, const std::string& name, const Clocks& now) {
  eKxCacheDataStatus status = eKxCacheDataStatus_NotInStore;
  Fresh(statement) << name;
  while (statement.Step()) {
    KxCacheStamps::Written written;
    statement >> written.expireTime >> written.modifyTime >> written.start >> written.storedMs >> written.written;
    status = KxCacheStamps::IsFresh(written, now, CountRead()) ? eKxCacheDataStatus_InStore
                                                               : eKxCacheDataStatus_Expired;
  }
  KX_LOG(s_topic, LogLevel_Verbose) << GetFullPath() << ": GetStatus(" << MaskUrl(name) << "): " << status;
  return status;
}

KxCache::Entry KxCache::EntryOf(sql& statement, const std::string& name, const Clocks& now) {
  Entry entry;
  Fresh(statement) << name;
  while (statement.Step()) {
    KxCacheStamps::Written written;
    int64_t crc = 0;
    sql::BlobCopy blob;
    statement >> written.expireTime >> written.modifyTime >> written.start >> written.storedMs >> written.written >> crc >>
        entry.size >> blob;
    KxMapResource& resource = entry.resource;
    resource.data = blob.first;
    resource.size = resource.length = blob.second;
    resource.offset = 0;
    if (blob.second == 0) {
      entry.status = eKxCacheDataStatus_MissingFromStore;
    } else if (entry.size != blob.second || static_cast<uint32_t>(crc) != Crc(blob.first.get(), blob.second)) {
      entry.status = eKxCacheDataStatus_Corrupt;
    } else {
      entry.status = KxCacheStamps::IsFresh(written, now, CountRead()) ? eKxCacheDataStatus_InStore
                                                                        : eKxCacheDataStatus_Expired;
    }
    entry.size = StoredSize(entry.size);
  }
  return entry;
}

std::optional<KxCacheStamps::Asked> KxCache::AnswerTime(const std::string& name) {
  std::optional<KxCacheStamps::Asked> asked;
  // A file of an earlier format, read as it is: of unknown age.
  if (!m_file.HoldsAnswerTimes()) return asked;
  Fresh(m_answerTime) << name;
  while (m_answerTime.Step()) {
    KxCacheStamps::Asked read;
    m_answerTime >> read.wall >> read.device.start >> read.deviceMs >> read.written;
    if (!read.deviceMs) read.device.start.clear();
    read.device.ms = read.deviceMs.value_or(0);
    if (read.wall || read.deviceMs) asked = read;
  }
  return asked;
}

namespace {

bool IsUse(eKxCacheDataStatus status) {
  return status == eKxCacheDataStatus_InStore || status == eKxCacheDataStatus_Expired;
}

}  // namespace

std::pair<eKxCacheDataStatus, KxMapResource> KxCache::Find(const std::string& url) {
  const Clocks now = Now();
  std::optional<Entry> entry;
  std::string name;
  {
    std::lock_guard<std::mutex> lock(m_readMutex);
    if (ReaderCurrent()) {
      name = m_reader.NameOf(url);
      Entry read = EntryOf(m_readFind, name, now);
      if (FinishRead()) entry = std::move(read);
    }
  }
  if (!entry) return FindOpening(url, now);
  // Recorded after the read: the bytes read are served whatever becomes of
  // the record. A write of this process under way, or waiting, records it.
  if (IsUse(entry->status)) {
    NoteUse(name, now.wall);
    std::unique_lock<std::mutex> lock(m_mutex, std::try_to_lock);
    if (lock.owns_lock()) RecordUsesNow();
  }
  return {entry->status, entry->resource};
}

std::pair<eKxCacheDataStatus, KxMapResource> KxCache::FindOpening(const std::string& url, const Clocks& now) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!Ready()) return {eKxCacheDataStatus_NotInStore, KxMapResource()};
  const std::string name = m_file.NameOf(url);
  const Entry entry = EntryOf(m_find, name, now);
  if (!Finish()) return {eKxCacheDataStatus_NotInStore, KxMapResource()};
  if (IsUse(entry.status)) {
    NoteUse(name, now.wall);
    RecordUsesNow();
  }
  return {entry.status, entry.resource};
}

void KxCache::NoteUse(const std::string& name, int64_t now) {
  std::lock_guard<std::mutex> lock(m_usesMutex);
  if (m_uses.size() < kMostUses || m_uses.count(name)) m_uses[name] = {m_usesNoted++, now};
}

KxCacheStamps::CountRead KxCache::CountRead() const {
  const int64_t count = m_countAtOpen;
  if (count < 0) return std::nullopt;
  return count;
}

KxCacheStamps::CountRead KxCache::CountBefore(const Clocks& asked) const {
  // Read this process's own steady clock at both moments.
  const KxCacheStamps::CountRead read = CountRead();
  if (!read || !asked.steadyMs || *asked.steadyMs < m_countReadSteadyMs) return std::nullopt;
  return read;
}

void KxCache::RecordUsesNow() {
  // Else the next write records them: when another connection's is in the
  // way, or when such a write could not be made.
  if (m_file.IsOpen() && !m_writesWait) Write([this] { RecordUses(); }, 0, false);
}

void KxCache::RecordUses() {
  std::map<std::string, std::pair<uint64_t, int64_t>> noted;
  {
    std::lock_guard<std::mutex> lock(m_usesMutex);
    noted.swap(m_uses);
  }
  // In the order they came: the file orders its entries by the order their
  // uses are written.
  std::vector<std::pair<std::pair<uint64_t, int64_t>, const std::string*>> uses;
  uses.reserve(noted.size());
  for (const auto& [name, use] : noted) uses.emplace_back(use, &name);
  std::sort(uses.begin(), uses.end());
  for (const auto& [use, name] : uses) Fresh(m_touch) << use.second << *name << sql::end;
}

bool KxCache::Store(const std::string& name, const KxMapResource& resource) {
  return Store(name, resource, kNoExpiry);
}

bool KxCache::Store(const std::string& url, const KxMapResource& resource, int64_t expireTime) {
  const Held held = Put(url, resource, expireTime, std::nullopt);
  return held && held->first != eKxCacheDataStatus_NotInStore;
}

KxCache::Held KxCache::StoreNewest(const std::string& url, const KxMapResource& resource, int64_t expireTime,
                                   const Clocks& asked) {
  return Put(url, resource, expireTime, asked);
}

KxCache::Held KxCache::StoreNewest(const std::string& url, const KxMapResource& resource, int64_t expireTime,
                                   int64_t askedAt) {
  Clocks asked;
  asked.wall = askedAt;
  return Put(url, resource, expireTime, asked);
}

bool KxCache::Replaces(const Entry& entry, const std::optional<KxCacheStamps::Asked>& entryAsked,
                       const std::optional<Clocks>& asked, const Clocks& now, const KxCacheStamps::CountRead& read) {
  switch (entry.status) {
    case eKxCacheDataStatus_InStore:
      // A plain store keeps a fresh entry as it is.
      if (!asked) return false;
      break;
    case eKxCacheDataStatus_Expired:
      break;
    default:
      // Nothing, or nothing that can be served.
      return true;
  }
  // A row of unknown age is no newer than anything.
  if (!asked || !entryAsked) return true;
  return KxCacheStamps::Newer(*asked, *entryAsked, now, read);
}

void KxCache::SetDeviceTimes(const std::string& name, const std::optional<Clocks>& asked, const Clocks& now) {
  // Without a start (an empty one), the readings still compare with those
  // the file shows were taken in the same start (KxCacheStamps::SinceRead).
  if (!m_file.HoldsDeviceTimes() || (now.device.start.empty() && now.device.ms == 0)) return;
  sql& set = Fresh(m_setDeviceTimes);
  set << name << now.device.start << now.device.ms;
  // This process's readings: of one start whatever it was told.
  if (asked && asked->device.start == now.device.start && asked->device.ms <= now.device.ms &&
      (asked->device.ms > 0 || !asked->device.start.empty())) {
    set << asked->device.ms;
  } else {
    set << sql::null;
  }
  set << sql::end;
}

KxCache::Held KxCache::Put(const std::string& url, const KxMapResource& resource, int64_t expireTime,
                           std::optional<Clocks> asked) {
  std::lock_guard<std::mutex> lock(m_mutex);
  Clocks now = Now();
  const char* written = nullptr;
  std::optional<Entry> kept;
  bool held = false;
  // On a full disk the entry's own room is made first.
  const int64_t room = std::max<int64_t>(resource.length, m_file.PageSize());
  const bool ready = Ready();
  const std::string name = ready ? m_file.NameOf(url) : url;
  // Refused: the file said why once, as it opened to be read as it is.
  if (ready && m_file.ReadOnly()) {
    KX_LOG(s_topic, LogLevel_Verbose) << GetFullPath() << ": Store(" << MaskUrl(name) << "): not stored, read only";
    return std::nullopt;
  }
  const KxCacheStamps::CountRead countBefore = asked ? CountBefore(*asked) : std::nullopt;
  const bool ok = ready && Write([&] {
    written = nullptr;
    kept.reset();
    // Read under the write lock: what other connections wrote while this
    // one waited for it was not written "after now".
    now = Now();
    RecordUses();
    Entry entry = EntryOf(m_find, name, now);
    const std::optional<KxCacheStamps::Asked> entryAsked =
        entry.status == eKxCacheDataStatus_NotInStore ? std::nullopt : AnswerTime(name);
    if (!Replaces(entry, entryAsked, asked, now, countBefore)) {
      kept = std::move(entry);
    } else if (entry.status == eKxCacheDataStatus_NotInStore) {
      if (Insert(name, resource, expireTime, now.wall)) written = "Inserted ";
    } else if (Update(name, resource, expireTime, now.wall, entry.size)) {
      written = "Updated ";
    }
    // Writing the entry dropped its times; a plain store's answer time
    // stays unknown.
    if (written && asked) Fresh(m_setAnswerTime) << name << KxCacheStamps::WallOf(*asked, now) << sql::end;
    if (written) SetDeviceTimes(name, asked, now);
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
  if (kept && asked) {
    KX_LOG(s_topic, LogLevel_Info) << GetFullPath() << ": Kept " << MaskUrl(name)
                                   << ": it holds an answer made after this one";
  }
  if (!held) {
    KX_LOG(s_topic, LogLevel_Error) << GetFullPath() << ": Store(" << MaskUrl(name)
                                    << "): evicted at once, larger than the room the cache has";
    return std::make_pair(eKxCacheDataStatus_NotInStore, KxMapResource());
  }
  if (kept) return std::make_pair(kept->status, kept->resource);
  const KxCacheStamps::Written stored{expireTime, now.wall, now.device.start, now.device.ms, std::nullopt};
  const bool fresh = KxCacheStamps::IsFresh(stored, now);
  return std::make_pair(fresh ? eKxCacheDataStatus_InStore : eKxCacheDataStatus_Expired, resource);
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

void KxCache::Evict(const Clocks& now) {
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

KxCache::Excess KxCache::EvictOldest(const Clocks& now, Excess excess) {
  Excess gone;
  Candidates candidates;
  for (sql* statement : {&m_expired, &m_past, &m_future, &m_present}) Collect(*statement, now, excess, candidates);
  for (const auto& [name, size] : candidates.names) {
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

void KxCache::Collect(sql& statement, const Clocks& now, Excess& left, Candidates& candidates) {
  // None for a file of this kind.
  if (!left.Any() || statement.Outputs() == 0) return;
  Fresh(statement);
  if (statement.Inputs() > 0) statement << now.wall;
  // The expired rows' statement asks the device clock too, where the file
  // holds its times, and the count this process read.
  if (statement.Inputs() > 1) {
    if (now.device.start.empty()) {
      statement << sql::null;
    } else {
      statement << now.device.start;
    }
    statement << now.device.ms;
  }
  if (statement.Inputs() > 3) {
    if (const KxCacheStamps::CountRead read = CountRead()) {
      statement << *read;
    } else {
      statement << sql::null;
    }
  }
  while (statement.Step()) {
    std::pair<std::string, int64_t> candidate;
    statement >> candidate.first >> candidate.second;
    if (!candidates.taken.insert(candidate.first).second) continue;
    candidate.second = StoredSize(candidate.second);
    left.count -= 1;
    left.bytes -= candidate.second;
    candidates.names.push_back(std::move(candidate));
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
