#pragma once
// One SQLite database connection with a nesting transaction counter: only the
// outermost Begin/Commit pair reaches the database. Failures are reported by
// the result and an Error under the topic "sqlite" (SQLite's own message),
// never thrown. No lock: one thread at a time uses a connection.
#include <cstdint>
#include <string>

struct sqlite3;

class sqlite {
 public:
  // Opens (or creates) the file; on failure the connection has no handle and
  // every later operation reports "Invalid database".
  sqlite(const std::string& path, int busyTimeoutMs);
  ~sqlite();
  sqlite(const sqlite&) = delete;
  sqlite& operator=(const sqlite&) = delete;

  sqlite3* Handle() const { return m_handle; }

  bool Execute(const std::string& text);
  bool Begin();
  // A Commit without a matching Begin does nothing and succeeds.
  bool Commit();
  // Ends the transaction whatever the depth.
  bool Rollback();
  // Whether a table or view of that name exists (temporary ones included).
  bool Exists(const std::string& table);
  int64_t LastRow();
  // Rows written by every successful INSERT, UPDATE and DELETE since the
  // connection opened: a statement wrote as many rows as it raised this.
  int64_t TotalChanges();

 private:
  bool ExistsIn(const char* query, const std::string& table);

  sqlite3* m_handle = nullptr;
  int32_t m_depth = 0;
};
