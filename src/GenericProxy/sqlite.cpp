#include "GenericProxy/sqlite.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "foundation/Log.h"
#include "foundation/NeverDestroyed.h"

using Kx::Foundation::LogLevel_Error;

KX_LOG_INIT();
// SQLite's own messages ("database is locked", "disk I/O error") go to the
// engine's log like every other failure.
static Kx::Foundation::Topic s_topic("sqlite");

namespace {

using Clock = std::chrono::steady_clock;

// The pauses of a wait for a lock: from 100 us, doubling, at most 2 ms.
constexpr int64_t kFirstPauseUs = 100;
constexpr int64_t kLongestPauseUs = 2000;

struct PauseHook {
  std::atomic<bool> set{false};
  std::mutex mutex;
  std::shared_ptr<const std::function<void()>> hook;
};

PauseHook& Pauses() {
  static Kx::Foundation::NeverDestroyed<PauseHook> s_hook;
  return s_hook.Get();
}

void CallPauseHook() {
  PauseHook& pauses = Pauses();
  if (!pauses.set.load(std::memory_order_acquire)) return;
  std::shared_ptr<const std::function<void()>> hook;
  {
    std::lock_guard<std::mutex> lock(pauses.mutex);
    hook = pauses.hook;
  }
  if (hook && *hook) (*hook)();
}

// The URI of `path`, which SQLite takes its Unchanging open from: the
// characters that would end or escape the path are escaped.
std::string UnchangingUri(const std::string& path) {
  std::string uri = "file:";
  for (const char c : path) {
    if (c == '%' || c == '?' || c == '#') {
      static const char kHex[] = "0123456789ABCDEF";
      uri += '%';
      uri += kHex[static_cast<unsigned char>(c) >> 4];
      uri += kHex[static_cast<unsigned char>(c) & 0xf];
    } else {
      uri += c;
    }
  }
  return uri + "?immutable=1";
}

}  // namespace

void sqlite::SetPauseHook(std::function<void()> hook) {
  PauseHook& pauses = Pauses();
  std::lock_guard<std::mutex> lock(pauses.mutex);
  pauses.set = static_cast<bool>(hook);
  pauses.hook = hook ? std::make_shared<const std::function<void()>>(std::move(hook)) : nullptr;
}

sqlite::sqlite(const std::string& path, int busyTimeoutMs) { Open(path, busyTimeoutMs); }

sqlite::~sqlite() {
  if (m_handle) {
    Close();
    sqlite3_thread_cleanup();
  }
}

bool sqlite::Open(const std::string& path, int busyTimeoutMs, Access access) {
  Close();
  m_failure = 0;
  m_path = path;
  m_access = access;
  const int result = access == Access::Unchanging
                         ? sqlite3_open_v2(UnchangingUri(path).c_str(), &m_handle,
                                           SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr)
                         : sqlite3_open(path.c_str(), &m_handle);
  if (result != SQLITE_OK) {
    // A handle is made even when the open fails; it only carries the message.
    if (!m_quiet) KX_LOG(s_topic, LogLevel_Error) << (m_handle ? sqlite3_errmsg(m_handle) : "out of memory") << ": " << path;
    NoteFailure(result);
    sqlite3_close(m_handle);
    m_handle = nullptr;
    return false;
  }
  if (!m_handle) {
    KX_LOG(s_topic, LogLevel_Error) << "can't open database: " << path;
    NoteFailure(SQLITE_CANTOPEN);
    return false;
  }
  m_busyTimeoutMs = m_waitLimitMs = busyTimeoutMs;
  sqlite3_busy_handler(m_handle, &sqlite::OnBusy, this);
  m_logPages = 0;
  sqlite3_wal_hook(m_handle, &sqlite::OnCommit, this);
  return true;
}

bool sqlite::ReadOnly() const { return m_handle && sqlite3_db_readonly(m_handle, "main") == 1; }

int sqlite::OnBusy(void* self, int tries) {
  sqlite& db = *static_cast<sqlite*>(self);
  const Clock::time_point now = Clock::now();
  if (tries == 0) db.m_waitStart = now;
  const int64_t leftUs = int64_t(db.m_waitLimitMs) * 1000 -
                         std::chrono::duration_cast<std::chrono::microseconds>(now - db.m_waitStart).count();
  if (leftUs <= 0) return 0;
  // What a test's hook holds the wait for is no part of it.
  CallPauseHook();
  db.m_waitStart += Clock::now() - now;
  const int64_t pauseUs = std::min({kFirstPauseUs << std::min(tries, 8), kLongestPauseUs, leftUs});
  std::this_thread::sleep_for(std::chrono::microseconds(pauseUs));
  return 1;
}

int sqlite::OnCommit(void* self, sqlite3*, const char*, int logPages) {
  static_cast<sqlite*>(self)->m_logPages = logPages;
  return SQLITE_OK;
}

void sqlite::Close() {
  if (m_handle && FileMoved()) sqlite3_db_config(m_handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  if (m_handle) sqlite3_close(m_handle);
  m_handle = nullptr;
  m_depth = 0;
  m_log.reset();
  m_sharedMemory.reset();
}

void sqlite::NoteFailure(int result) {
  if (m_failure == SQLITE_OK) m_failure = result;
}

bool sqlite::Execute(const std::string& text) {
  if (!m_handle) {
    KX_LOG(s_topic, LogLevel_Error) << "Invalid database";
    NoteFailure(SQLITE_MISUSE);
    return false;
  }
  char* message = nullptr;
  const int result = sqlite3_exec(m_handle, text.c_str(), nullptr, nullptr, &message);
  sqlite3_free(message);
  if (result == SQLITE_OK) return true;
  LogFailure();
  NoteFailure(result);
  return false;
}

void sqlite::LogFailure(const std::string& prefix) {
  if (!m_quiet) KX_LOG(s_topic, LogLevel_Error) << prefix << sqlite3_errmsg(m_handle);
}

bool sqlite::Begin() { return StartTransaction("begin"); }

bool sqlite::BeginWrite(bool wait) {
  if (wait || m_depth > 0) return StartTransaction("begin immediate");
  // Another connection's write lock is no failure here: the caller tries
  // again later.
  const int before = m_failure;
  m_waitLimitMs = 0;
  bool begun = false;
  {
    const Quiet quiet(*this, true);
    begun = StartTransaction("begin immediate");
  }
  m_waitLimitMs = m_busyTimeoutMs;
  if (begun) return true;
  const int result = sqlite3_errcode(m_handle);
  if ((result & 0xff) == SQLITE_BUSY) {
    m_failure = before;
  } else {
    LogFailure();
  }
  return false;
}

bool sqlite::StartTransaction(const char* text) {
  if (++m_depth > 1) return true;
  if (Execute(text)) return true;
  m_depth = 0;
  return false;
}

bool sqlite::Commit() {
  if (m_depth == 0) return true;
  if (--m_depth > 0) return true;
  if (Execute("commit")) return true;
  // SQLite keeps a transaction whose commit failed open, and with it the
  // lock that other connections wait for.
  Rollback();
  return false;
}

bool sqlite::Rollback() {
  m_depth = 0;
  // Some failures (a full disk, an I/O error) have SQLite end the
  // transaction itself.
  if (m_handle && sqlite3_get_autocommit(m_handle)) return true;
  return Execute("rollback");
}

bool sqlite::Exists(const std::string& table) {
  if (!m_handle) {
    KX_LOG(s_topic, LogLevel_Error) << "Invalid database";
    return false;
  }
  return ExistsIn("select name from sqlite_master where type IN ('table','view') AND name=?", table) ||
         ExistsIn("select name from sqlite_temp_master where type IN ('table','view') AND name=?", table);
}

bool sqlite::ExistsIn(const char* query, const std::string& table) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(m_handle, query, -1, &statement, nullptr) != SQLITE_OK) {
    LogFailure();
    return false;
  }
  sqlite3_bind_text(statement, 1, table.data(), static_cast<int>(table.size()), SQLITE_TRANSIENT);
  const bool found = sqlite3_step(statement) == SQLITE_ROW;
  sqlite3_finalize(statement);
  return found;
}

int64_t sqlite::LastRow() {
  if (!m_handle) {
    KX_LOG(s_topic, LogLevel_Error) << "Invalid database";
    return 0;
  }
  return sqlite3_last_insert_rowid(m_handle);
}

int64_t sqlite::TotalChanges() { return m_handle ? sqlite3_total_changes64(m_handle) : 0; }

int64_t sqlite::Changes() { return m_handle ? sqlite3_changes64(m_handle) : 0; }

int sqlite::CheckpointLog(Checkpoint mode, bool wait) {
  if (!m_handle) return SQLITE_MISUSE;
  const int modes[] = {SQLITE_CHECKPOINT_PASSIVE, SQLITE_CHECKPOINT_RESTART, SQLITE_CHECKPOINT_TRUNCATE};
  // SQLite waits for the write lock and for readers, but not for another
  // connection's checkpoint: that wait is made here, within the same time,
  // or a connection whose checkpoints always meet another's never makes one.
  constexpr std::chrono::milliseconds kLongestPause(16);
  const bool waits = wait && mode != Checkpoint::Copy;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(m_busyTimeoutMs);
  int result = SQLITE_BUSY;
  for (std::chrono::milliseconds pause(1);; pause = std::min(pause * 2, kLongestPause)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    m_waitLimitMs = waits ? static_cast<int>(std::max<int64_t>(left.count(), 0)) : 0;
    result = sqlite3_wal_checkpoint_v2(m_handle, nullptr, modes[static_cast<int>(mode)], nullptr, nullptr);
    if (!waits || (result & 0xff) != SQLITE_BUSY || Clock::now() + pause >= deadline) break;
    CallPauseHook();
    std::this_thread::sleep_for(pause);
  }
  m_waitLimitMs = m_busyTimeoutMs;
  if (result == SQLITE_OK) {
    if (mode != Checkpoint::Copy) m_logPages = 0;
    return result;
  }
  // Other connections at work are no failure: the checkpoint is tried again.
  const int primary = result & 0xff;
  if (primary != SQLITE_BUSY && primary != SQLITE_LOCKED) LogFailure();
  return result;
}

int sqlite::Reserve(int64_t bytes) {
  if (!m_handle) return SQLITE_MISUSE;
  // Where the system lacks posix_fallocate SQLite reserves by writing a
  // byte into each block past the end the file had when it looked: a
  // checkpoint of another connection, process or version that copies pages
  // there in between would lose a byte of each. The checkpoints' own lock in
  // the log's shared memory (its slot fixed by the log's format) keeps them
  // out meanwhile. A file without a log has no checkpoints.
  sqlite3_file* file = nullptr;
  sqlite3_file_control(m_handle, "main", SQLITE_FCNTL_FILE_POINTER, &file);
  constexpr int kCheckpointLock = 1;
  const bool shared = file && file->pMethods && file->pMethods->iVersion >= 2 && file->pMethods->xShmLock;
  const int locked = shared ? file->pMethods->xShmLock(file, kCheckpointLock, 1,
                                                        SQLITE_SHM_LOCK | SQLITE_SHM_EXCLUSIVE)
                            : SQLITE_IOERR_SHMLOCK;
  if ((locked & 0xff) == SQLITE_BUSY) return locked;
  // The file system reserves room only for a file that grows in chunks; a
  // chunk no larger than any page reserves what is asked for, and a file
  // cut back to its pages keeps no more.
  int chunk = 512;
  sqlite3_file_control(m_handle, "main", SQLITE_FCNTL_CHUNK_SIZE, &chunk);
  sqlite3_int64 size = bytes;
  const int result = sqlite3_file_control(m_handle, "main", SQLITE_FCNTL_SIZE_HINT, &size);
  if (locked == SQLITE_OK) file->pMethods->xShmLock(file, kCheckpointLock, 1, SQLITE_SHM_UNLOCK | SQLITE_SHM_EXCLUSIVE);
  return result;
}

std::optional<sqlite::FileId> sqlite::IdOf(const std::string& path) {
  struct stat file {};
  if (stat(path.c_str(), &file) != 0) return std::nullopt;
  return FileId{static_cast<uint64_t>(file.st_dev), static_cast<uint64_t>(file.st_ino)};
}

namespace {

int64_t BytesOf(const std::string& path) {
  struct stat file {};
  return stat(path.c_str(), &file) == 0 ? static_cast<int64_t>(file.st_size) : 0;
}

}  // namespace

void sqlite::NoteFiles() {
  m_log = IdOf(m_path + "-wal");
  m_sharedMemory = IdOf(m_path + "-shm");
  m_sharedMemoryBytes = BytesOf(m_path + "-shm");
}

bool sqlite::WrittenBeside() {
  if (!m_handle || m_access != Access::Unchanging) return false;
  // What a failed open for writing left (an empty log, shared memory cut
  // short on a full disk) is no writer.
  return BytesOf(m_path + "-wal") > 0 || IdOf(m_path + "-shm") != m_sharedMemory ||
         BytesOf(m_path + "-shm") != m_sharedMemoryBytes;
}

sqlite::Moved sqlite::WhatMoved() {
  Moved moved;
  if (!m_handle) return moved;
  int fileMoved = 0;
  moved.file = sqlite3_file_control(m_handle, "main", SQLITE_FCNTL_HAS_MOVED, &fileMoved) == SQLITE_OK && fileMoved;
  // SQLite asks this of the database file alone; it never removes or
  // replaces the other two while a connection has them open.
  moved.log = m_log && IdOf(m_path + "-wal") != m_log;
  moved.sharedMemory = m_sharedMemory && IdOf(m_path + "-shm") != m_sharedMemory;
  return moved;
}

int64_t sqlite::LogBytes() {
  sqlite3_file* log = nullptr;
  if (!m_handle || sqlite3_file_control(m_handle, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) != SQLITE_OK || !log ||
      !log->pMethods) {
    return 0;
  }
  sqlite3_int64 bytes = 0;
  return log->pMethods->xFileSize(log, &bytes) == SQLITE_OK ? bytes : 0;
}
