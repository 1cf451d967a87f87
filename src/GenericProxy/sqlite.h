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
#include <cstdint>
#include <string>

struct sqlite3;

class sqlite {
 public:
  // Opens (or creates) the file; on failure the connection has no handle and
  // every later operation reports "Invalid database". Where a lock of
  // another connection is met, a statement waits up to `busyTimeoutMs` for
  // it to pass before it fails with "database is locked".
  sqlite(const std::string& path, int busyTimeoutMs);
  // No connection until Open.
  sqlite() = default;
  ~sqlite();
  sqlite(const sqlite&) = delete;
  sqlite& operator=(const sqlite&) = delete;

  // Closes the connection and opens `path` anew, as the constructor does.
  bool Open(const std::string& path, int busyTimeoutMs);
  // Every statement of the connection must have been finalised.
  void Close();
  sqlite3* Handle() const { return m_handle; }

  bool Execute(const std::string& text);
  bool Begin();
  // Begin, with the write lock taken at once (waiting for it as any lock):
  // a transaction that reads and then writes would otherwise fail without
  // waiting when another connection writes in between.
  bool BeginWrite();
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
  // Whether the path no longer names the file the connection has open: it
  // was removed, renamed or replaced behind the connection's back.
  bool FileMoved();
  // Has the file take at least `bytes` on the disk at once, so that the
  // pages a write adds find their room when the log is copied into the file.
  // SQLite's result: SQLITE_FULL or an I/O error where it cannot.
  int Reserve(int64_t bytes);

  // SQLite's result code of the first failure since the last ClearFailure
  // (or the open), 0 when there was none.
  int Failure() const { return m_failure; }
  void ClearFailure() { m_failure = 0; }
  // Notes a failure met beside the connection, unless one is noted already.
  void NoteFailure(int result);

 private:
  friend class sql;

  bool StartTransaction(const char* text);
  bool ExistsIn(const char* query, const std::string& table);
  static int OnCommit(void* self, sqlite3* handle, const char* database, int logPages);

  sqlite3* m_handle = nullptr;
  int64_t m_logPages = 0;
  int m_busyTimeoutMs = 0;
  int32_t m_depth = 0;
  int m_failure = 0;
};
