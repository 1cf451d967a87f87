/*
 * Runs raw SQL on a separate SQLite handle that lives as long as the object. Each query prepares a
 * statement, reads from it and finalizes it before returning, so no statement stays open to hold a
 * lock or keep the destructor's close from succeeding. Query errors do not throw; they come back
 * as the empty result.
 */
#include "support/PlainConnection.h"

#include <sqlite3.h>

#include <stdexcept>

namespace Kx {
namespace Test {

PlainConnection::PlainConnection(const std::string& path, int busyTimeoutMs) {
  if (sqlite3_open(path.c_str(), &m_db) != SQLITE_OK) {
    // A failed open can still leave a handle to free, and the destructor does not run for an
    // object whose constructor throws.
    sqlite3_close(m_db);
    throw std::runtime_error("cannot open " + path);
  }
  sqlite3_busy_timeout(m_db, busyTimeoutMs);
}

PlainConnection::~PlainConnection() { sqlite3_close(m_db); }

int PlainConnection::Exec(const std::string& text) {
  return sqlite3_exec(m_db, text.c_str(), nullptr, nullptr, nullptr);
}

std::string PlainConnection::Text(const std::string& query) {
  sqlite3_stmt* statement = nullptr;
  std::string text;
  // A NULL column gives a null pointer, which must not reach the string, so it reads as "" just as
  // a failed query does.
  if (sqlite3_prepare_v2(m_db, query.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0)) {
    text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
  }
  sqlite3_finalize(statement);
  return text;
}

int64_t PlainConnection::Integer(const std::string& query) {
  sqlite3_stmt* statement = nullptr;
  // Stays -1 when the query cannot be prepared or stepped; a NULL column instead reads as 0.
  int64_t value = -1;
  if (sqlite3_prepare_v2(m_db, query.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW) {
    value = sqlite3_column_int64(statement, 0);
  }
  sqlite3_finalize(statement);
  return value;
}

std::vector<std::string> PlainConnection::Names() {
  std::vector<std::string> names;
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(m_db, "SELECT name FROM entries ORDER BY name", -1, &statement, nullptr);
  // If the prepare failed, the statement is null and stepping it returns an error code, so the
  // loop ends with no names.
  while (sqlite3_step(statement) == SQLITE_ROW) {
    names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
  }
  sqlite3_finalize(statement);
  return names;
}

}  // namespace Test
}  // namespace Kx
