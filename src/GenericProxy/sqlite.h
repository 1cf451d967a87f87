#pragma once
// One SQLite database connection with a nesting transaction counter: only the
// outermost Begin/Commit pair reaches the database. Failures are reported by
// the result and an Error under the topic "sqlite" (SQLite's own message),
// never thrown; the first one since ClearFailure() is kept for the caller to
// look at. No lock: one thread at a time uses a connection.
//
// A connection in write-ahead-log mode checkpoints only when told
// (CheckpointLog): the automatic checkpoint, which gives up whenever a
// reader is in the way, is replaced by a count of the log's pages.
//
// A lock of another connection is waited for in short pauses, tried again
// after each: a writer that slept long between tries would let writers of
// other processes that write back to back take the lock again and again
// until its wait ran out.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

struct sqlite3;

class sqlite {
 public:
  // Opens (or creates) the file; on failure the connection has no handle and
  // every later operation reports "Invalid database". Where a lock of
  // another connection is met, a statement waits up to `busyTimeoutMs` for
  // it to pass before it fails with "database is locked"; with 0 it fails
  // at once.
  sqlite(const std::string& path, int busyTimeoutMs);
  // No connection until Open.
  sqlite() = default;
  ~sqlite();
  sqlite(const sqlite&) = delete;
  sqlite& operator=(const sqlite&) = delete;

  // How the file is opened.
  enum class Access {
    // Read and written, made where it is missing.
    ReadWrite,
    // Read only, as a file no one changes while it is open: the only way
    // to read a write-ahead-log file that left no log and shared memory in
    // a folder that cannot be written, where SQLite could make neither.
    Unchanging,
  };
  // Closes the connection and opens `path` anew, as the constructor does.
  bool Open(const std::string& path, int busyTimeoutMs, Access access = Access::ReadWrite);
  // Every statement of the connection must have been finalised. One whose
  // files the path no longer names leaves every file as it is: SQLite's last
  // connection would copy its log into its file and remove the log and the
  // shared memory by their names, which now name another file's.
  void Close();
  sqlite3* Handle() const { return m_handle; }
  // Whether the connection may only read: opened Unchanging, or on a file
  // SQLite could not open for writing.
  bool ReadOnly() const;

  bool Execute(const std::string& text);
  bool Begin();
  // Begin, with the write lock taken at once (waiting for it as any lock):
  // a transaction that reads and then writes would otherwise fail without
  // waiting when another connection writes in between. Without `wait` it
  // fails at once, unlogged, while another connection holds that lock.
  bool BeginWrite(bool wait = true);
  // A Commit without a matching Begin does nothing and succeeds. A failed
  // commit is rolled back at once, so no transaction and no lock outlive it.
  bool Commit();
  // Ends the transaction whatever the depth.
  bool Rollback();
  // Whether a table or view of that name exists (temporary ones included).
  bool Exists(const std::string& table);
  int64_t LastRow();
  // Rows written by every successful INSERT, UPDATE and DELETE since the
  // connection opened, those their triggers wrote included: a statement
  // that did not raise this wrote nothing.
  int64_t TotalChanges();
  // Rows the last INSERT, UPDATE or DELETE that ran to its end wrote
  // itself, without those its triggers wrote.
  int64_t Changes();

  // The pages of the write-ahead log as this connection's last commit left
  // it (other connections' commits included); 0 before the first.
  int64_t LogPages() const { return m_logPages; }
  // How a checkpoint copies the write-ahead log into the file.
  enum class Checkpoint {
    // What no reader still needs, without waiting; the log stays as it is.
    Copy,
    // All of it, waiting as for any lock while another connection writes
    // or reads from the log: the next write starts the log afresh, cutting
    // the file back to the journal size limit.
    Restart,
    // As Restart, and the log's file is cut to nothing.
    Truncate,
  };
  // Copy never waits, the others only with `wait`: for the busy timeout in
  // all, another connection's checkpoint included. SQLite's result:
  // SQLITE_OK once the checkpoint did all it does; a failure is not noted.
  int CheckpointLog(Checkpoint mode, bool wait = true);
  // Notes the files the path names now beside the database file, its
  // write-ahead log and the log's shared memory, for WhatMoved: once the
  // connection has read the file, which opens them.
  void NoteFiles();
  // Which of the connection's files the path no longer names: each removed,
  // renamed or replaced behind the connection's back.
  struct Moved {
    bool file = false;
    bool log = false;
    bool sharedMemory = false;
    bool Any() const { return file || log || sharedMemory; }
  };
  Moved WhatMoved();
  bool FileMoved() { return WhatMoved().Any(); }
  // Of a connection opened Unchanging: whether another connection has
  // opened the file to write it since NoteFiles (a log with frames at the
  // path, or shared memory made or grown there). It no longer reads a file
  // that stays as it is.
  bool WrittenBeside();
  // The length of the write-ahead log the connection has open, which the
  // path may no longer name; 0 without one.
  int64_t LogBytes();
  // Has the file take at least `bytes` on the disk at once, so that the
  // pages a write adds find their room when the log is copied into the file.
  // SQLite's result: SQLITE_FULL or an I/O error where it cannot, and
  // SQLITE_BUSY, without waiting, while another connection copies its log
  // into the file.
  int Reserve(int64_t bytes);

  // SQLite's result code of the first failure since the last ClearFailure
  // (or the open), 0 when there was none.
  int Failure() const { return m_failure; }
  void ClearFailure() { m_failure = 0; }
  // Notes a failure met beside the connection, unless one is noted already.
  void NoteFailure(int result);
  // While it lives, with `quiet`, the connection's failures are noted but
  // not logged: the caller expects them (a full disk, a lock) and says
  // what they mean in a line of its own.
  class Quiet {
   public:
    Quiet(sqlite& db, bool quiet) : m_db(db), m_was(db.m_quiet) { m_db.m_quiet = m_was || quiet; }
    ~Quiet() { m_db.m_quiet = m_was; }
    Quiet(const Quiet&) = delete;
    Quiet& operator=(const Quiet&) = delete;

   private:
    sqlite& m_db;
    const bool m_was;
  };

  // Called on the thread of a connection of this process before each pause
  // in its wait for another connection's lock; none by default. For tests
  // that hold a write there.
  static void SetPauseHook(std::function<void()> hook);

 private:
  friend class sql;

  bool StartTransaction(const char* text);
  bool ExistsIn(const char* query, const std::string& table);
  // Logs SQLite's message of a failure, unless quiet.
  void LogFailure(const std::string& prefix = "");
  // The wait for another connection's lock: the busy handler.
  static int OnBusy(void* self, int tries);
  static int OnCommit(void* self, sqlite3* handle, const char* database, int logPages);

  // A file as the system knows it, whatever its name.
  struct FileId {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const FileId& other) const { return device == other.device && inode == other.inode; }
    bool operator!=(const FileId& other) const { return !(*this == other); }
  };
  static std::optional<FileId> IdOf(const std::string& path);

  sqlite3* m_handle = nullptr;
  std::string m_path;
  Access m_access = Access::ReadWrite;
  // The log and its shared memory as NoteFiles found them; none: not noted.
  std::optional<FileId> m_log;
  std::optional<FileId> m_sharedMemory;
  int64_t m_sharedMemoryBytes = 0;
  int64_t m_logPages = 0;
  // How long a statement waits for another connection's lock, and how long
  // the current one may; when the current wait began.
  int m_busyTimeoutMs = 0;
  int m_waitLimitMs = 0;
  std::chrono::steady_clock::time_point m_waitStart;
  int32_t m_depth = 0;
  int m_failure = 0;
  bool m_quiet = false;
};
