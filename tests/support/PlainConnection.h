#pragma once
// A connection of its own to an SQLite file, beside the code under test: to
// read, damage or lock the file behind that code's back.
#include <cstdint>
#include <string>
#include <vector>

struct sqlite3;

namespace Kx {
namespace Test {

class PlainConnection {
 public:
  // Meets a lock of another connection with a wait of `busyTimeoutMs`.
  explicit PlainConnection(const std::string& path, int busyTimeoutMs = 0);
  ~PlainConnection();
  PlainConnection(const PlainConnection&) = delete;
  PlainConnection& operator=(const PlainConnection&) = delete;

  sqlite3* Handle() const { return m_db; }
  // SQLite's result of running `text`.
  int Exec(const std::string& text);
  // The first column of the first row of `query` as text, "" without one.
  std::string Text(const std::string& query);
  // The same as an integer, -1 without a row.
  int64_t Integer(const std::string& query);
  // The names of the cache table, sorted.
  std::vector<std::string> Names();

 private:
  sqlite3* m_db = nullptr;
};

}  // namespace Test
}  // namespace Kx
