#pragma once
// One prepared statement of a `sqlite` connection with a stream-like face:
// values bind to the parameters in order, `sql::end` runs the statement to
// completion, and the columns of the current row read in order.
//
//   sql insert(db);
//   insert.Prepare("INSERT INTO t (a, b) VALUES (?, ?)");
//   insert << name << size << sql::end;
//   sql select(db);
//   select.Prepare("SELECT a, b FROM t WHERE a = ?");
//   select << name;
//   while (select.Step()) select >> name >> size;
//
// Failures are logged at Error under the topic "sqlite", noted on the
// connection (sqlite::Failure) and read as "no row".
// 64-bit integers (long included) bind and read as 64-bit values.
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "GenericProxy/Cache/sqlite.h"

struct sqlite3_stmt;

class sql {
 public:
  struct NullTag {};
  struct EndTag {};
  // Binds SQL NULL.
  static constexpr NullTag null{};
  // Runs the statement until it reports no more rows.
  static constexpr EndTag end{};

  // A blob bound without copying: the bytes must outlive the execution.
  using BlobRef = std::pair<const unsigned char*, unsigned int>;
  // A blob read into a fresh array, with its byte count.
  using BlobCopy = std::pair<std::shared_ptr<unsigned char[]>, unsigned int>;

  // The connection must outlive the statement.
  explicit sql(sqlite& db);
  // A statement whose parameters were all bound since its last step runs
  // once before it is finalised.
  ~sql();
  sql(const sql&) = delete;
  sql& operator=(const sql&) = delete;

  bool Prepare(const std::string& text);
  // True when a row is ready; false at the end or on an error. Either way
  // the statement is then reset and the cursors restart.
  bool Step();
  // Keeps the bindings.
  int Reset();
  int Finalize();
  int ColumnType(int index) const;
  int Inputs() const { return m_inputs; }
  int Outputs() const { return m_outputs; }

  sql& operator<<(NullTag);
  sql& operator<<(EndTag);
  sql& operator<<(bool value);
  sql& operator<<(char value);
  sql& operator<<(signed char value);
  sql& operator<<(unsigned char value);
  sql& operator<<(short value);
  sql& operator<<(unsigned short value);
  sql& operator<<(int value);
  sql& operator<<(unsigned int value);
  sql& operator<<(long value);
  sql& operator<<(unsigned long value);
  sql& operator<<(long long value);
  sql& operator<<(unsigned long long value);
  sql& operator<<(float value);
  sql& operator<<(double value);
  // Text is copied by SQLite.
  sql& operator<<(const char* text);
  sql& operator<<(const std::string& text);
  sql& operator<<(const BlobRef& blob);
  // Not copied: the vector must outlive the execution.
  sql& operator<<(const std::vector<unsigned char>& blob);
  // The whole stream, read into a block SQLite owns; an empty one binds NULL.
  sql& operator<<(std::istream& stream);

  sql& operator>>(bool& value);
  sql& operator>>(char& value);
  sql& operator>>(signed char& value);
  sql& operator>>(unsigned char& value);
  sql& operator>>(short& value);
  sql& operator>>(unsigned short& value);
  sql& operator>>(int& value);
  sql& operator>>(unsigned int& value);
  sql& operator>>(long& value);
  sql& operator>>(unsigned long& value);
  sql& operator>>(long long& value);
  sql& operator>>(unsigned long long& value);
  sql& operator>>(float& value);
  sql& operator>>(double& value);
  // A NULL column gives none.
  sql& operator>>(std::optional<int64_t>& value);
  // A NULL column leaves the string as it was.
  sql& operator>>(std::string& value);
  sql& operator>>(std::ostream& stream);
  sql& operator>>(std::vector<unsigned char>& blob);
  // An empty or NULL blob leaves the array as it was and sets the count to 0.
  sql& operator>>(BlobCopy& blob);

 private:
  bool HasDatabase() const;
  // The parameter number of the next bind; advances the bind cursor.
  int NextParameter();
  // The index of the next column; advances the column cursor.
  int NextColumn();
  int ReadInt();
  int64_t ReadInt64();

  sqlite* m_db;
  sqlite3_stmt* m_statement = nullptr;
  int32_t m_bindCursor = 0;
  int32_t m_columnCursor = 0;
  int m_inputs = 0;
  int m_outputs = 0;
};
