#include "GenericProxy/sqlite.h"

#include <sqlite3.h>

#include "foundation/Log.h"

using Kx::Foundation::LogLevel_Error;

KX_LOG_INIT();
// SQLite's own messages ("database is locked", "disk I/O error") go to the
// engine's log like every other failure.
static Kx::Foundation::Topic s_topic("sqlite");

sqlite::sqlite(const std::string& path, int busyTimeoutMs) {
  if (sqlite3_open(path.c_str(), &m_handle) != SQLITE_OK) {
    // A handle is made even when the open fails; it only carries the message.
    KX_LOG(s_topic, LogLevel_Error) << (m_handle ? sqlite3_errmsg(m_handle) : "out of memory") << ": " << path;
    sqlite3_close(m_handle);
    m_handle = nullptr;
  } else if (!m_handle) {
    KX_LOG(s_topic, LogLevel_Error) << "can't open database: " << path;
  } else {
    sqlite3_busy_timeout(m_handle, busyTimeoutMs);
  }
}

sqlite::~sqlite() {
  if (m_handle) {
    sqlite3_close(m_handle);
    sqlite3_thread_cleanup();
  }
}

bool sqlite::Execute(const std::string& text) {
  if (!m_handle) {
    KX_LOG(s_topic, LogLevel_Error) << "Invalid database";
    return false;
  }
  char* message = nullptr;
  const int result = sqlite3_exec(m_handle, text.c_str(), nullptr, nullptr, &message);
  sqlite3_free(message);
  if (result == SQLITE_OK) return true;
  KX_LOG(s_topic, LogLevel_Error) << sqlite3_errmsg(m_handle);
  return false;
}

bool sqlite::Begin() {
  if (++m_depth == 1) return Execute("begin");
  return true;
}

bool sqlite::Commit() {
  --m_depth;
  if (m_depth == 0) return Execute("commit");
  if (m_depth < 0) m_depth = 0;
  return true;
}

bool sqlite::Rollback() {
  m_depth = 0;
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
    KX_LOG(s_topic, LogLevel_Error) << sqlite3_errmsg(m_handle);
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
