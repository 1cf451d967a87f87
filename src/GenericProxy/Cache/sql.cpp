#include "GenericProxy/Cache/sql.h"

#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <iostream>

#include "foundation/Log.h"

using Kx::Foundation::LogLevel_Error;

KX_LOG_INIT();
// The connection's topic: SQLite's messages go to the engine's log.
static Kx::Foundation::Topic s_topic("sqlite");

sql::sql(sqlite& db) : m_db(&db) {}

sql::~sql() {
  if (m_inputs > 0 && m_bindCursor == m_inputs) {
    while (Step()) {
    }
  }
  Finalize();
}

bool sql::HasDatabase() const {
  if (m_db->Handle()) return true;
  KX_LOG(s_topic, LogLevel_Error) << "Invalid database";
  m_db->NoteFailure(SQLITE_MISUSE);
  return false;
}

bool sql::Prepare(const std::string& text) {
  if (!HasDatabase()) return false;
  Finalize();
  const int result =
      sqlite3_prepare_v2(m_db->Handle(), text.c_str(), static_cast<int>(text.size()), &m_statement, nullptr);
  if (result != SQLITE_OK) {
    m_db->LogFailure(text + " ");
    m_db->NoteFailure(result);
    m_statement = nullptr;
    return false;
  }
  m_inputs = sqlite3_bind_parameter_count(m_statement);
  m_outputs = sqlite3_column_count(m_statement);
  return true;
}

bool sql::Step() {
  if (!HasDatabase()) return false;
  m_bindCursor = 0;
  m_columnCursor = 0;
  const int result = sqlite3_step(m_statement);
  if (result == SQLITE_ROW) return true;
  if (result != SQLITE_DONE) {
    m_db->LogFailure();
    m_db->NoteFailure(result);
  }
  // A statement left unreset after a failure would keep its read lock, or
  // its part in a transaction, until its next use.
  Reset();
  return false;
}

int sql::Reset() {
  const int result = m_statement ? sqlite3_reset(m_statement) : SQLITE_OK;
  m_bindCursor = 0;
  m_columnCursor = 0;
  return result;
}

int sql::Finalize() {
  const int result = m_statement ? sqlite3_finalize(m_statement) : SQLITE_OK;
  m_statement = nullptr;
  m_bindCursor = 0;
  m_columnCursor = 0;
  m_inputs = 0;
  m_outputs = 0;
  return result;
}

int sql::ColumnType(int index) const { return sqlite3_column_type(m_statement, index); }

int sql::NextParameter() { return ++m_bindCursor; }

int sql::NextColumn() { return m_columnCursor++; }

int sql::ReadInt() { return sqlite3_column_int(m_statement, NextColumn()); }

int64_t sql::ReadInt64() { return sqlite3_column_int64(m_statement, NextColumn()); }

sql& sql::operator<<(NullTag) {
  sqlite3_bind_null(m_statement, NextParameter());
  return *this;
}

sql& sql::operator<<(EndTag) {
  while (Step()) {
  }
  return *this;
}

// The values of at most 32 bits.
#define SQL_BIND_INT(type)                                             \
  sql& sql::operator<<(type value) {                                   \
    sqlite3_bind_int(m_statement, NextParameter(), static_cast<int>(value)); \
    return *this;                                                      \
  }
SQL_BIND_INT(bool)
SQL_BIND_INT(char)
SQL_BIND_INT(signed char)
SQL_BIND_INT(unsigned char)
SQL_BIND_INT(short)
SQL_BIND_INT(unsigned short)
SQL_BIND_INT(int)
SQL_BIND_INT(unsigned int)
#undef SQL_BIND_INT

// A long holds 64 bits here (times, for one), so it must not be cut to 32.
#define SQL_BIND_INT64(type)                                                          \
  sql& sql::operator<<(type value) {                                                  \
    sqlite3_bind_int64(m_statement, NextParameter(), static_cast<sqlite3_int64>(value)); \
    return *this;                                                                     \
  }
SQL_BIND_INT64(long)
SQL_BIND_INT64(unsigned long)
SQL_BIND_INT64(long long)
SQL_BIND_INT64(unsigned long long)
#undef SQL_BIND_INT64

sql& sql::operator<<(float value) { return *this << static_cast<double>(value); }

sql& sql::operator<<(double value) {
  sqlite3_bind_double(m_statement, NextParameter(), value);
  return *this;
}

sql& sql::operator<<(const char* text) {
  sqlite3_bind_text(m_statement, NextParameter(), text, static_cast<int>(std::strlen(text)), SQLITE_TRANSIENT);
  return *this;
}

sql& sql::operator<<(const std::string& text) {
  sqlite3_bind_text64(m_statement, NextParameter(), text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  return *this;
}

sql& sql::operator<<(const BlobRef& blob) {
  sqlite3_bind_blob(m_statement, NextParameter(), blob.first, static_cast<int>(blob.second), SQLITE_STATIC);
  return *this;
}

sql& sql::operator<<(const std::vector<unsigned char>& blob) {
  sqlite3_bind_blob64(m_statement, NextParameter(), blob.data(), blob.size(), SQLITE_STATIC);
  return *this;
}

sql& sql::operator<<(std::istream& stream) {
  const int parameter = NextParameter();
  stream.seekg(0, std::ios::end);
  const std::streamoff size = stream.tellg();
  stream.seekg(0, std::ios::beg);
  void* block = size > 0 ? std::malloc(static_cast<size_t>(size)) : nullptr;
  if (!block) {
    sqlite3_bind_null(m_statement, parameter);
    return *this;
  }
  stream.read(static_cast<char*>(block), size);
  sqlite3_bind_blob64(m_statement, parameter, block, static_cast<sqlite3_uint64>(stream.gcount()), std::free);
  return *this;
}

#define SQL_READ_INT(type)                   \
  sql& sql::operator>>(type& value) {        \
    value = static_cast<type>(ReadInt());    \
    return *this;                            \
  }
SQL_READ_INT(char)
SQL_READ_INT(signed char)
SQL_READ_INT(unsigned char)
SQL_READ_INT(short)
SQL_READ_INT(unsigned short)
SQL_READ_INT(int)
SQL_READ_INT(unsigned int)
#undef SQL_READ_INT

#define SQL_READ_INT64(type)                 \
  sql& sql::operator>>(type& value) {        \
    value = static_cast<type>(ReadInt64());  \
    return *this;                            \
  }
SQL_READ_INT64(long)
SQL_READ_INT64(unsigned long)
SQL_READ_INT64(long long)
SQL_READ_INT64(unsigned long long)
#undef SQL_READ_INT64

sql& sql::operator>>(bool& value) {
  value = ReadInt() != 0;
  return *this;
}

sql& sql::operator>>(float& value) {
  value = static_cast<float>(sqlite3_column_double(m_statement, NextColumn()));
  return *this;
}

sql& sql::operator>>(double& value) {
  value = sqlite3_column_double(m_statement, NextColumn());
  return *this;
}

sql& sql::operator>>(std::optional<int64_t>& value) {
  const int column = NextColumn();
  value.reset();
  if (sqlite3_column_type(m_statement, column) != SQLITE_NULL) value = sqlite3_column_int64(m_statement, column);
  return *this;
}

sql& sql::operator>>(std::string& value) {
  const int column = NextColumn();
  const unsigned char* text = sqlite3_column_text(m_statement, column);
  if (text) value.assign(reinterpret_cast<const char*>(text), sqlite3_column_bytes(m_statement, column));
  return *this;
}

sql& sql::operator>>(std::ostream& stream) {
  const int column = NextColumn();
  const void* blob = sqlite3_column_blob(m_statement, column);
  const int bytes = sqlite3_column_bytes(m_statement, column);
  if (blob && bytes > 0) stream.write(static_cast<const char*>(blob), bytes);
  return *this;
}

sql& sql::operator>>(std::vector<unsigned char>& blob) {
  const int column = NextColumn();
  const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(m_statement, column));
  const int count = sqlite3_column_bytes(m_statement, column);
  blob.clear();
  if (bytes && count > 0) blob.assign(bytes, bytes + count);
  return *this;
}

sql& sql::operator>>(BlobCopy& blob) {
  const int column = NextColumn();
  const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(m_statement, column));
  const int count = sqlite3_column_bytes(m_statement, column);
  if (bytes && count > 0) {
    blob.first.reset(new unsigned char[count]);
    std::memcpy(blob.first.get(), bytes, static_cast<size_t>(count));
    blob.second = static_cast<unsigned int>(count);
  } else {
    blob.second = 0;
  }
  return *this;
}
