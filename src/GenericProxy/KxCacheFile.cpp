#include "GenericProxy/KxCacheFile.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>

#include "GenericProxy/KxCacheFileLock.h"
#include "foundation/Log.h"

using Kx::Foundation::LogLevel_Error;
using Kx::Foundation::LogLevel_Info;
using Kx::Foundation::LogLevel_Warning;

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("KxCache");

namespace {

// Applied at every open. The write-ahead log keeps the file whole when the
// process is killed in the middle of a write, and lets readers and a writer
// of other connections work side by side; writes are still not synced,
// which only a power loss can make felt. Writes stop syncing and
// auto-vacuum is set before these (see Prepare).
const char* const kPragmas[] = {
    "PRAGMA JOURNAL_MODE=WAL",
    "PRAGMA TEMP_STORE=2",
};

// The table statement is part of the file format: exactly as other readers
// of these files expect it.
const char kTable[] =
    "CREATE TABLE IF NOT EXISTS entries (name TEXT PRIMARY KEY NOT NULL, modifyTime INTEGER NOT NULL, "
    "accessTime INTEGER NOT NULL, expireTime INTEGER NOT NULL, usecount INTEGER NOT NULL, crc INTEGER NOT NULL, "
    "size INTEGER NOT NULL, persist INTEGER NOT NULL, data BLOB)";
// Eviction walks the rows in these two orders and stops as soon as enough
// have gone; without them every store at capacity would sort the whole
// table. Readers of the table are unaffected.
const char* const kIndexes[] = {
    "CREATE INDEX IF NOT EXISTS entries_expireTime ON entries (expireTime)",
    "CREATE INDEX IF NOT EXISTS entries_accessTime ON entries (accessTime)",
};

// From kAnswerTimesVersion on: when each entry's answer was asked for
// (seconds since 1970), in a table of its own beside the entries, which
// stay as their other readers and writers know them. A name without a row
// here was written at a time not known. Whoever writes or deletes an entry
// (an earlier version of the engine too) drops its time; a writer that
// knows the time sets it again in the same transaction.
const char* const kAnswerTimes[] = {
    "CREATE TABLE IF NOT EXISTS answerTimes (name TEXT PRIMARY KEY NOT NULL, answerTime INTEGER NOT NULL)",
    "CREATE TRIGGER IF NOT EXISTS answerTimes_insert AFTER INSERT ON entries BEGIN "
    "DELETE FROM answerTimes WHERE name = NEW.name; END",
    "CREATE TRIGGER IF NOT EXISTS answerTimes_update AFTER UPDATE OF name, data ON entries BEGIN "
    "DELETE FROM answerTimes WHERE name IN (OLD.name, NEW.name); END",
    "CREATE TRIGGER IF NOT EXISTS answerTimes_delete AFTER DELETE ON entries BEGIN "
    "DELETE FROM answerTimes WHERE name = OLD.name; END",
};

// From kFormatVersion on: when each entry was written (`storedMs`) and
// its answer asked for (`askedMs`, none when not known) by the device clock,
// counted from the device's start `start`, beside the entries as the answer
// times are and dropped as they are. The wall clock may be set between the
// two, or between them and now; this clock is not: the answer asked for
// later, and how much of its lifetime has passed, are read from it.
const char* const kDeviceTimes[] = {
    "CREATE TABLE IF NOT EXISTS deviceTimes (name TEXT PRIMARY KEY NOT NULL, start TEXT NOT NULL, "
    "storedMs INTEGER NOT NULL, askedMs INTEGER)",
    "CREATE TRIGGER IF NOT EXISTS deviceTimes_insert AFTER INSERT ON entries BEGIN "
    "DELETE FROM deviceTimes WHERE name = NEW.name; END",
    "CREATE TRIGGER IF NOT EXISTS deviceTimes_update AFTER UPDATE OF name, data ON entries BEGIN "
    "DELETE FROM deviceTimes WHERE name IN (OLD.name, NEW.name); END",
    "CREATE TRIGGER IF NOT EXISTS deviceTimes_delete AFTER DELETE ON entries BEGIN "
    "DELETE FROM deviceTimes WHERE name = OLD.name; END",
};

// From kFormatVersion on: a count of the file's writes (one row), and by it
// when each entry's data was last written and the entry last written or
// used, kept by triggers so that every writer, an earlier version's too,
// keeps them. The count never goes back, whatever is done to the date or
// however often the device restarts: eviction goes by the uses' order, and
// an entry written after a process read the count was written in the
// device's current start. An entry there before the count is given its
// place by its access time, written before any count.
const char* const kWriteOrder[] = {
    "CREATE TABLE IF NOT EXISTS writeCount (n INTEGER NOT NULL)",
    "INSERT INTO writeCount (n) SELECT 0 WHERE NOT EXISTS (SELECT 1 FROM writeCount)",
    "CREATE TABLE IF NOT EXISTS entryOrder (name TEXT PRIMARY KEY NOT NULL, used INTEGER NOT NULL, "
    "written INTEGER NOT NULL)",
    "CREATE INDEX IF NOT EXISTS entryOrder_used ON entryOrder (used)",
    "INSERT OR IGNORE INTO entryOrder (name, used, written) SELECT name, (SELECT n FROM writeCount) + "
    "ROW_NUMBER() OVER (ORDER BY accessTime, rowid), 0 FROM entries",
    "UPDATE writeCount SET n = MAX(n, IFNULL((SELECT MAX(used) FROM entryOrder), 0))",
    "CREATE TRIGGER IF NOT EXISTS entryOrder_insert AFTER INSERT ON entries BEGIN "
    "UPDATE writeCount SET n = n + 1; "
    "INSERT OR REPLACE INTO entryOrder (name, used, written) SELECT NEW.name, n, n FROM writeCount; END",
    "CREATE TRIGGER IF NOT EXISTS entryOrder_write AFTER UPDATE OF name, data ON entries BEGIN "
    "UPDATE writeCount SET n = n + 1; DELETE FROM entryOrder WHERE name = OLD.name; "
    "INSERT OR REPLACE INTO entryOrder (name, used, written) SELECT NEW.name, n, n FROM writeCount; END",
    "CREATE TRIGGER IF NOT EXISTS entryOrder_use AFTER UPDATE OF accessTime ON entries BEGIN "
    "UPDATE writeCount SET n = n + 1; "
    "UPDATE entryOrder SET used = (SELECT n FROM writeCount) WHERE name = NEW.name; END",
    "CREATE TRIGGER IF NOT EXISTS entryOrder_delete AFTER DELETE ON entries BEGIN "
    "DELETE FROM entryOrder WHERE name = OLD.name; END",
};
// The tables, index and triggers above.
constexpr int64_t kWriteOrderParts = 7;

// Whether the file has its table, its mark, the tables of answer times and
// device times, the indexes and the write order, in one read.
const char kFormatQuery[] =
    "SELECT (SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'entries'), "
    "(SELECT user_version FROM pragma_user_version), "
    "(SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'answerTimes'), "
    "(SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'deviceTimes'), "
    "(SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND "
    "name IN ('entries_expireTime', 'entries_accessTime')), "
    "(SELECT COUNT(*) FROM sqlite_master WHERE name IN ('writeCount', 'entryOrder', 'entryOrder_used', "
    "'entryOrder_insert', 'entryOrder_write', 'entryOrder_use', 'entryOrder_delete'))";

// Free pages count until auto-vacuum gives them back at the commit.
const char kPageBytesQuery[] =
    "SELECT page_count * page_size, (page_count - freelist_count) * page_size FROM pragma_page_count(), "
    "pragma_freelist_count(), pragma_page_size()";

// Earlier user_versions: until 1 entries were named by their whole URLs,
// until kNamesVersion with "***" for secret values, which several requests
// shared.
constexpr int64_t kNamesMasked = 1;

// Why a file is set aside and started afresh.
const char kNamedWithCredentials[] = "written with credentials in its entries' names";
const char kNamesShared[] = "written under names that requests with different answers share";

// What each page in the log takes beyond the page.
constexpr int64_t kLogFrameHeader = 24;

// The disk has room again, after it was full, once it has room for what a
// write adds beyond the cache's limit and this much more. A file opens for
// writing only where the disk has this much room: SQLite makes its shared
// memory and log beside it.
constexpr int64_t kRoomAgain = 256 * 1024;

// The files SQLite keeps beside a database: a stale one next to a new file
// would be read as part of it.
const char* const kDatabaseFileSuffixes[] = {"-wal", "-shm", "-journal", ""};

bool IsLock(int result) {
  const int primary = result & 0xff;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

int64_t FileSize(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 ? static_cast<int64_t>(status.st_size) : 0;
}

std::string FolderOf(const std::string& path) { return std::filesystem::path(path).parent_path().string(); }

// Whether this process may write `path`: not on a read-only mount, nor
// without the right to.
bool MayBeWritten(const std::string& path) { return access(path.c_str(), W_OK) == 0; }

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The room left on the disk of the file's folder, as its file system
// reports it; nothing when it cannot be read.
std::optional<int64_t> FreeBytes(const std::string& path) {
  struct statvfs disk {};
  if (statvfs(FolderOf(path).c_str(), &disk) != 0) return std::nullopt;
  return static_cast<int64_t>(disk.f_bavail) * disk.f_frsize;
}

// Whether the file system has no room for `bytes` more. A reservation it
// has no room for is not undone: it would take what room there is.
bool NoRoomFor(const std::string& path, int64_t bytes) { return FreeBytes(path).value_or(INT64_MAX) < bytes; }

// The file's auto-vacuum mode: 0 none, 1 full, 2 incremental; -1 when it
// cannot be read.
int64_t AutoVacuum(sqlite& db) {
  int64_t mode = -1;
  sql query(db);
  if (query.Prepare("PRAGMA AUTO_VACUUM")) {
    while (query.Step()) query >> mode;
  }
  return mode;
}

}  // namespace

const char KxCacheFile::kDamaged[] = "damaged";

bool KxCacheFile::IsDamage(int result) {
  const int primary = result & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

bool KxCacheFile::IsFull(int result) { return (result & 0xff) == SQLITE_FULL; }

KxCacheFile::KxCacheFile(std::string fullPath, Statements statements)
    : m_fullPath(std::move(fullPath)), m_statements(std::move(statements)), m_pageBytes(m_db) {}

KxCacheFile::~KxCacheFile() {
  // Files the path no longer names are left as they are: the log at the
  // path may be another connection's.
  if (!m_open || m_readOnly || m_db.FileMoved()) return;
  // The last connection to close removes the log, but two that close at
  // the same moment may each see the other and leave it: it is emptied here
  // all the same.
  if (FileSize(m_fullPath + "-wal") > 0) m_db.CheckpointLog(sqlite::Checkpoint::Truncate);
}

bool KxCacheFile::Open() {
  m_open = OpenFor(nullptr);
  return m_open;
}

bool KxCacheFile::Ready() {
  if (m_open && m_db.WrittenBeside()) {
    // Read as unchanging while another connection now writes it: opened
    // again as it is now, with the others.
    KX_LOG(s_topic, LogLevel_Info) << m_fullPath << ": written by another connection: reopening";
    Disconnect();
    Open();
  } else if (m_open && m_db.FileMoved()) {
    Reopen();
  } else if (m_open && !m_key->StillTheFolders()) {
    LogReplaced("the key of its entries' names was replaced");
    Disconnect();
    Open();
  } else if (m_open && m_readOnly && MayWriteAgain()) {
    // Opened again for writing: a file of the earlier format is upgraded
    // then. Should SQLite still find it read-only, again only once the disk
    // has more room.
    KX_LOG(s_topic, LogLevel_Info) << m_fullPath << ": may be written again: reopening";
    MatchModes();
    Disconnect();
    Open();
    m_stillReadOnlyAt.reset();
    if (m_readOnly) m_stillReadOnlyAt = FreeBytes(m_fullPath).value_or(0);
  } else if (!m_open) {
    std::error_code error;
    if (std::filesystem::is_directory(FolderOf(m_fullPath), error)) Open();
  }
  if (m_open && m_checkpointDue) KeepLogShort(false);
  if (m_open && m_upgradeDue && !m_upgradeWaitsForRoom && !m_readOnly) UpgradeNow();
  return m_open;
}

bool KxCacheFile::SetAsideDamaged() {
  // A file that may only be read cannot be set aside; one read as
  // unchanging may just have been changed since its folder became
  // writable: it is opened again as it now is.
  if (m_readOnly) {
    Disconnect();
    return Open();
  }
  m_open = OpenFor(kDamaged);
  return m_open;
}

bool KxCacheFile::Reopen() {
  const sqlite::Moved moved = m_db.WhatMoved();
  // The log alone was removed: the shared memory, which every connection to
  // the file reads, the new ones too, still points into it, so that none can
  // read the file until its frames are copied into the file (which the path
  // still names, and so keeps what was said kept) and the memory is started
  // afresh. The first connection to notice does it; the others find the log
  // they hold emptied with it.
  if (moved.log && !moved.file && !moved.sharedMemory && m_db.LogBytes() > 0) {
    m_db.CheckpointLog(sqlite::Checkpoint::Truncate);
  }
  LogMoved(moved);
  if (moved.file && !(moved.log && moved.sharedMemory)) RemoveLeftBehind();
  Disconnect();
  return Open();
}

void KxCacheFile::RemoveLeftBehind() {
  // Under the lock every process making a file holds: read again, they are
  // still the removed file's, not a file's made meanwhile.
  const KxCacheFileLock lock(m_fullPath, KxCacheFileLock::Mode::Exclusive, kBusyTimeoutMs);
  const sqlite::Moved moved = m_db.WhatMoved();
  if (!lock.Held() || !moved.file) return;
  if (!moved.log) std::remove((m_fullPath + "-wal").c_str());
  if (!moved.sharedMemory) std::remove((m_fullPath + "-shm").c_str());
}

void KxCacheFile::LogMoved(const sqlite::Moved& moved) const {
  std::string what;
  for (const auto& [gone, name] : {std::pair<bool, const char*>{moved.file, "the file"},
                                   {moved.log, "its log (-wal)"},
                                   {moved.sharedMemory, "its shared memory (-shm)"}}) {
    if (!gone) continue;
    if (!what.empty()) what += ", ";
    what += name;
  }
  KX_LOG(s_topic, LogLevel_Warning) << m_fullPath << ": " << what
                                    << " removed or replaced while in use: reopened on the files at the path now. "
                                    << "Remove a cache's files all together with its apps stopped, or clear the "
                                    << "app's data";
}

bool KxCacheFile::OpenFor(const char* setAside) {
  const bool ok = setAside ? StartAfresh(setAside) : Connect();
  const int failure = m_db.Failure();
  m_db.ClearFailure();
  if (ok) {
    m_openFailureLogged = false;
    KX_LOG(s_topic, LogLevel_Info) << m_fullPath << ": Open: success";
    // A log that a process which ended left behind, maybe one of any length
    // that an earlier version left: cut to nothing.
    m_logLeftBehind = m_checkpointDue = !m_readOnly && FileSize(m_fullPath + "-wal") >= kLogLimitBytes;
    KeepLogShort(true);
    m_refusal = m_readOnly ? WhyReadOnly() : Refusal::None;
    SayRefusal();
    return true;
  }
  // A file that cannot be opened has been reported by the connection.
  if ((m_db.Handle() || IsLock(failure)) && !m_openFailureLogged) {
    KX_LOG(s_topic, LogLevel_Error) << m_fullPath << ": Open: failure: " << sqlite3_errstr(failure);
    m_openFailureLogged = true;
  }
  Disconnect();
  return false;
}

bool KxCacheFile::Connect() {
  if (ConnectUnderLock()) {
    return !m_namedTheOldWay || (StartAfresh(m_namedTheOldWay) && !m_namedTheOldWay);
  }
  return IsDamage(m_db.Failure()) && StartAfresh(kDamaged);
}

bool KxCacheFile::ConnectUnderLock() {
  // Until the log and the shared memory are open, a process that sets a
  // damaged file aside could leave this connection with the old file and
  // the new file's log.
  const KxCacheFileLock lock(m_fullPath, KxCacheFileLock::Mode::Shared, kBusyTimeoutMs);
  if (!lock.Held()) {
    m_db.NoteFailure(SQLITE_BUSY);
    return false;
  }
  // Where it cannot be written, its failures say what the line of refused
  // stores says in words of its own.
  const bool mayFail = !MayBeWritten(FolderOf(m_fullPath)) || (Exists(m_fullPath) && !MayBeWritten(m_fullPath)) ||
                       NoRoomFor(m_fullPath, kRoomAgain);
  bool ok = false;
  {
    const sqlite::Quiet quiet(m_db, mayFail);
    ok = ConnectAs(sqlite::Access::ReadWrite);
  }
  if (!ok) ok = ConnectToRead();
  m_readOnly = ok && m_db.ReadOnly();
  // The log and its shared memory are open once the file was read: those
  // at the path now are the connection's.
  if (ok) m_db.NoteFiles();
  return ok;
}

bool KxCacheFile::ConnectToRead() {
  // SQLite cannot make a log and shared memory in a folder that cannot be
  // written or on full storage, and reads nothing of a file in write-ahead
  // mode without them: a file that left no log is read as unchanging then.
  // A lock or damage is no such case; nor a file that may be written, for
  // what holds the log's frames.
  const int failure = m_db.Failure() & 0xff;
  const bool cannotWrite = failure == SQLITE_CANTOPEN || failure == SQLITE_READONLY || failure == SQLITE_IOERR ||
                           failure == SQLITE_FULL || failure == SQLITE_PERM;
  if (!cannotWrite || !Exists(m_fullPath) || FileSize(m_fullPath + "-wal") > 0) return false;
  Disconnect();
  m_db.ClearFailure();
  return ConnectAs(sqlite::Access::Unchanging);
}

KxCacheFile::Refusal KxCacheFile::WhyReadOnly() const {
  if (!MayBeWritten(FolderOf(m_fullPath))) return Refusal::FolderNotWritable;
  if (!MayBeWritten(m_fullPath)) return Refusal::FileNotWritable;
  if (NoRoomFor(m_fullPath, kRoomAgain)) return Refusal::StorageFull;
  return Refusal::SharedMemory;
}

void KxCacheFile::SayRefusal() {
  if (m_refusal == m_refusalSaid) return;
  const std::string folder = FolderOf(m_fullPath);
  const char* const shown = ": the map's tiles it holds are shown, and new ones are not kept until ";
  switch (m_refusal) {
    case Refusal::None:
      KX_LOG(s_topic, LogLevel_Info) << m_fullPath << ": can be written again: new tiles are kept again";
      break;
    case Refusal::StorageFull:
      KX_LOG(s_topic, LogLevel_Warning) << folder << ": storage full: " << m_fullPath << shown
                                        << "some storage is freed";
      break;
    case Refusal::FolderNotWritable:
      KX_LOG(s_topic, LogLevel_Warning) << folder << ": the cache folder can't be written: " << m_fullPath << shown
                                        << "the app may write the folder again";
      break;
    case Refusal::FileNotWritable:
      KX_LOG(s_topic, LogLevel_Warning) << m_fullPath << ": the cache file can't be written (in " << folder << ")"
                                        << shown << "the app may write it again";
      break;
    case Refusal::SharedMemory:
      KX_LOG(s_topic, LogLevel_Warning) << folder << ": the cache's shared memory (" << m_fullPath
                                        << "-shm) can't be made" << shown << "it can be";
      break;
  }
  m_refusalSaid = m_refusal;
}

bool KxCacheFile::MayWriteAgain() const {
  if (!MayBeWritten(m_fullPath) || !MayBeWritten(FolderOf(m_fullPath))) return false;
  const int64_t room = FreeBytes(m_fullPath).value_or(INT64_MAX);
  if (room < kRoomAgain) return false;
  return !m_stillReadOnlyAt || room >= *m_stillReadOnlyAt + kRoomAgain;
}

void KxCacheFile::MatchModes() const {
  struct stat file {};
  if (stat(m_fullPath.c_str(), &file) != 0) return;
  for (const char* suffix : {"-wal", "-shm"}) {
    const std::string path = m_fullPath + suffix;
    struct stat beside {};
    if (stat(path.c_str(), &beside) == 0 && beside.st_uid == geteuid() && !MayBeWritten(path)) {
      chmod(path.c_str(), file.st_mode & 0666);
    }
  }
}

bool KxCacheFile::ConnectAs(sqlite::Access access) {
  m_access = access;
  return m_db.Open(m_fullPath, kBusyTimeoutMs, access) && LoadNames() && Prepare();
}

bool KxCacheFile::LoadNames() {
  // Read at every open: a folder whose files were cleared has a new key.
  m_names.reset();
  m_key.reset();
  std::string fault;
  m_key = KxCacheNameKey::Of(std::filesystem::path(m_fullPath).parent_path().string(), &fault);
  if (!m_key) {
    if (!m_openFailureLogged) {
      KX_LOG(s_topic, LogLevel_Error) << m_fullPath << ": Open: failure: the key of its entries' names " << fault;
    }
    m_openFailureLogged = true;
    m_db.NoteFailure(SQLITE_CANTOPEN);
    return false;
  }
  m_names.emplace(m_key->Bytes());
  return true;
}

bool KxCacheFile::Prepare() {
  // A new file takes it before the log writes its header, which fixes it;
  // set again on a file that has it, it would wait for the write lock.
  constexpr int64_t kFull = 1;
  // First: on a new file setting auto-vacuum is already a write, which
  // would otherwise sync the file and its journal.
  bool ok = m_db.Execute("PRAGMA SYNCHRONOUS=OFF");
  ok = ok && (AutoVacuum(m_db) == kFull || m_db.Execute("PRAGMA AUTO_VACUUM=FULL"));
  for (const char* text : kPragmas) ok = ok && m_db.Execute(text);
  // A log emptied by a checkpoint that was not ours keeps at most this.
  ok = ok && m_db.Execute("PRAGMA JOURNAL_SIZE_LIMIT=" + std::to_string(kLogLimitBytes));
  ok = ok && MakeOrCheckFormat();
  // A file named an earlier way is set aside unread (Connect), and lacks
  // the answer times the statements read.
  if (ok && m_namedTheOldWay) return m_db.Failure() == SQLITE_OK;
  sql pageSize(m_db);
  ok = ok && pageSize.Prepare("PRAGMA PAGE_SIZE");
  while (ok && pageSize.Step()) pageSize >> m_pageSize;
  ok = ok && m_pageBytes.Prepare(kPageBytesQuery) && m_statements.prepare();
  return ok && m_db.Failure() == SQLITE_OK;
}

KxCacheFile::Format KxCacheFile::ReadFormat() {
  Format format;
  sql query(m_db);
  if (query.Prepare(kFormatQuery)) {
    while (query.Step()) {
      int64_t tables = 0;
      int64_t answerTimes = 0;
      int64_t deviceTimes = 0;
      int64_t indexes = 0;
      int64_t writeOrder = 0;
      query >> tables >> format.mark >> answerTimes >> deviceTimes >> indexes >> writeOrder;
      format.table = tables > 0;
      format.answerTimes = answerTimes > 0;
      format.deviceTimes = deviceTimes > 0;
      format.indexes = indexes == std::size(kIndexes);
      format.writeOrder = writeOrder == kWriteOrderParts;
    }
  }
  return format;
}

const char* KxCacheFile::OldWay(const Format& format) {
  if (!format.table || format.mark < 0 || format.mark >= kNamesVersion) return nullptr;
  return format.mark < kNamesMasked ? kNamedWithCredentials : kNamesShared;
}

bool KxCacheFile::MakeOrCheckFormat() {
  m_namedTheOldWay = nullptr;
  Format format = ReadFormat();
  if (m_db.Failure() != SQLITE_OK) return false;
  if (Unfinished(format)) {
    // A new file has nothing to read until it has its table: that waits
    // as any write. A file that has it is read as it is while it cannot be
    // written, which is no failure.
    bool upgraded = false;
    {
      const sqlite::Quiet quiet(m_db, format.table);
      upgraded = Upgrade(!format.table);
    }
    const int failure = m_db.Failure();
    if (!upgraded && (!format.table || IsDamage(failure))) return false;
    m_db.ClearFailure();
    format = ReadFormat();
    // A file that may only be read says so in the line of refused stores.
    if (Unfinished(format) && !OldWay(format) && !m_db.ReadOnly()) {
      // Without a failure of its own, another connection held the write lock.
      KX_LOG(s_topic, LogLevel_Warning) << m_fullPath << ": of format " << format.mark
                                        << ", read as it is until it can be written: "
                                        << sqlite3_errstr(failure == SQLITE_OK ? SQLITE_BUSY : failure);
      m_upgradeWaitsForRoom = failure != SQLITE_OK;
    }
  }
  // A file made before entries were named without credentials may hold
  // some, in its entries and in the bytes of those it deleted: it is
  // started afresh (Connect).
  m_namedTheOldWay = OldWay(format);
  Opened(format);
  return m_db.Failure() == SQLITE_OK;
}

bool KxCacheFile::Upgrade(bool wait) {
  // Decided on what is read again under the write lock: a process opening
  // the file meanwhile finds a new file without the table, or the table
  // with its mark, never the table of an earlier format to remove, and two
  // that open a file of kNamesVersion at once give it its answer times once.
  if (!m_db.BeginWrite(wait)) return false;
  const Format format = ReadFormat();
  if (!format.table) m_db.Execute(kTable);
  if (!format.table || Unfinished(format)) {
    for (const char* index : kIndexes) m_db.Execute(index);
    if (!format.answerTimes) {
      for (const char* text : kAnswerTimes) m_db.Execute(text);
    }
    if (!format.deviceTimes) {
      for (const char* text : kDeviceTimes) m_db.Execute(text);
    }
    if (!format.writeOrder) {
      for (const char* text : kWriteOrder) m_db.Execute(text);
    }
    if (format.mark < kFormatVersion) m_db.Execute("PRAGMA USER_VERSION=" + std::to_string(kFormatVersion));
  }
  if (m_db.Failure() != SQLITE_OK) {
    m_db.Rollback();
    return false;
  }
  return m_db.Commit();
}

void KxCacheFile::UpgradeNow() {
  bool upgraded = false;
  {
    const sqlite::Quiet quiet(m_db, true);
    upgraded = Upgrade(false);
  }
  const int failure = m_db.Failure();
  m_db.ClearFailure();
  // A lock passes by the next write; a full disk, or a file this process
  // may not write, once a write needed no room.
  if (!upgraded) {
    m_upgradeWaitsForRoom = failure != SQLITE_OK;
    return;
  }
  const Format format = ReadFormat();
  m_db.ClearFailure();
  Opened(format);
  if (m_upgradeDue) return;
  KX_LOG(s_topic, LogLevel_Info) << m_fullPath << ": now of format " << format.mark;
  if (m_statements.prepare && !m_statements.prepare()) m_db.ClearFailure();
}

void KxCacheFile::Opened(const Format& format) {
  m_answerTimes = format.answerTimes;
  m_deviceTimes = format.answerTimes && format.deviceTimes;
  m_writeOrder = m_deviceTimes && format.writeOrder;
  m_upgradeDue = Unfinished(format) && !OldWay(format);
  if (!m_upgradeDue) m_upgradeWaitsForRoom = false;
}

bool KxCacheFile::Unfinished(const Format& format) {
  return !format.table || (!OldWay(format) && (!format.answerTimes || !format.deviceTimes || !format.indexes ||
                                               !format.writeOrder || format.mark < kFormatVersion));
}

void KxCacheFile::Disconnect() {
  if (m_statements.finalize) m_statements.finalize();
  m_pageBytes.Finalize();
  m_db.Close();
}

bool KxCacheFile::StartAfresh(const char* reason) {
  {
    const KxCacheFileLock lock(m_fullPath, KxCacheFileLock::Mode::Exclusive, kBusyTimeoutMs);
    // Another process that met the damage first may have put a fresh file
    // in its place already: that one is opened as it is. Asked while the
    // connection holds its file, whose inode no new file can then take, and
    // under the lock, which keeps other processes from replacing it before
    // it is removed.
    const bool ours = lock.Held() && m_db.Handle() && !m_db.FileMoved();
    // A file of an earlier format still is one: its mark read again under
    // the lock, which every process making a file holds against it until
    // its mark is written.
    bool due = true;
    if (ours && reason != kDamaged) {
      m_db.ClearFailure();
      due = OldWay(ReadFormat()) != nullptr;
    }
    Disconnect();
    m_db.ClearFailure();
    if (!lock.Held()) {
      m_db.NoteFailure(SQLITE_BUSY);
      return false;
    }
    if (ours && due) {
      for (const char* suffix : kDatabaseFileSuffixes) std::remove((m_fullPath + suffix).c_str());
      KX_LOG(s_topic, LogLevel_Warning) << m_fullPath << ": " << reason << ": removed, starting empty";
    } else if (!ours) {
      LogReplaced("replaced by another file");
    }
  }
  return ConnectUnderLock();
}

void KxCacheFile::LogReplaced(const char* what) const {
  KX_LOG(s_topic, LogLevel_Warning) << m_fullPath << ": " << what << ": reopening";
}

bool KxCacheFile::MayWrite(bool wait) {
  // Said once as it opened; each write refused says so in its own line.
  if (m_readOnly) return false;
  // A log past its limit that could not be copied into the file is not
  // written on until it is: while another connection's checkpoint or an
  // old reader holds it up, every write would lengthen it.
  if (m_checkpointDue) KeepLogShort(wait);
  if (!m_checkpointDue) return true;
  if (!m_writesHeld) {
    KX_LOG(s_topic, LogLevel_Warning) << m_fullPath << ": log past its limit, held up by other connections: "
                                      << "writes wait until it is copied into the file";
  }
  m_writesHeld = true;
  return false;
}

void KxCacheFile::Written(bool copyNow, bool roomMade, bool wait) {
  if (copyNow) m_db.CheckpointLog(sqlite::Checkpoint::Copy);
  KeepLogShort(wait);
  m_evictingInVain = false;
  // The room it took is what the cache has while the disk stays full.
  if (roomMade) m_roomLimit = std::min(m_roomLimit, PageBytes().second);
  if (!roomMade) m_upgradeWaitsForRoom = false;
}

bool KxCacheFile::MakeRoom(RoomMaking& making, const Evict& evict) {
  if (making.attempts++ == 0) {
    if (!m_diskFull) KX_LOG(s_topic, LogLevel_Warning) << m_fullPath << ": disk full: making room";
    m_diskFull = true;
    // The log copied in gives back what the file had reserved beyond its
    // pages, and is written again from its start, in the room it has: the
    // write may fit without evicting anything.
    if (!IsFull(m_db.CheckpointLog(sqlite::Checkpoint::Restart))) return true;
    // The log holds growth of the file that the disk has no room for (a
    // connection that reserved none wrote it): the evictions that take it
    // back.
    const int64_t growth = PageBytes().first - FileSize(m_fullPath);
    if (evict(growth) >= growth && !IsFull(m_db.CheckpointLog(sqlite::Checkpoint::Restart))) return true;
    // Not even those fit: nothing is written until other files give room
    // back. The file stays as it is, with all it holds.
    return false;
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
  const int64_t gone = evict(step);
  making.evicted += gone;
  return gone > 0;
}

bool KxCacheFile::ReserveGrowth() {
  // Auto-vacuum gives the free pages back at the commit.
  const int64_t after = PageBytes().second;
  const int64_t missing = after - FileSize(m_fullPath);
  if (missing <= 0) return false;
  const int result = NoRoomFor(m_fullPath, missing) ? SQLITE_FULL : m_db.Reserve(after);
  // The file system's own word for a full disk, or too little room left for
  // what it could not reserve (while another connection copied its log, say):
  // the write is undone and room made.
  if (result != SQLITE_OK && (IsFull(result) || FreeBytes(m_fullPath).value_or(0) < missing)) {
    m_db.NoteFailure(SQLITE_FULL);
  }
  return true;
}

void KxCacheFile::KeepLogShort(bool wait) {
  if (!m_checkpointDue && m_db.LogPages() * (m_pageSize + kLogFrameHeader) < kLogLimitBytes) return;
  m_checkpointDue = m_db.CheckpointLog(m_logLeftBehind ? sqlite::Checkpoint::Truncate : sqlite::Checkpoint::Restart,
                                       wait) != SQLITE_OK;
  if (!m_checkpointDue) m_logLeftBehind = m_writesHeld = false;
}

std::pair<int64_t, int64_t> KxCacheFile::PageBytes() {
  std::pair<int64_t, int64_t> bytes{0, 0};
  m_pageBytes.Reset();
  while (m_pageBytes.Step()) m_pageBytes >> bytes.first >> bytes.second;
  return bytes;
}

int64_t KxCacheFile::RoomLimit() {
  if (m_roomLimit == kNoRoomLimit) return kNoRoomLimit;
  const int64_t inUse = PageBytes().second;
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
