#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "GenericProxy/Cache/sql.h"
#include "GenericProxy/Cache/sqlite.h"
#include "support/LogCapture.h"
#include "support/StderrCapture.h"
#include "support/TempDir.h"

using Kx::Test::LogCapture;
using Kx::Test::StderrCapture;
using Kx::Test::TempDir;

namespace {

class SqlTest : public ::testing::Test {
 protected:
  TempDir m_dir;
  sqlite m_db{m_dir / "test.db", 0};

  // The one integer a query gives; -1 without a row.
  int64_t Integer(const std::string& query) {
    sql statement(m_db);
    int64_t value = -1;
    if (statement.Prepare(query) && statement.Step()) statement >> value;
    statement.Reset();
    return value;
  }
};

TEST_F(SqlTest, NestedBeginAndCommitOpenAndCloseOneTransaction) {
  ASSERT_TRUE(m_db.Execute("CREATE TABLE t (a INTEGER)"));
  EXPECT_TRUE(m_db.Begin());
  EXPECT_EQ(sqlite3_get_autocommit(m_db.Handle()), 0);
  EXPECT_TRUE(m_db.Begin());
  EXPECT_TRUE(m_db.Execute("INSERT INTO t VALUES (1)"));
  EXPECT_TRUE(m_db.Commit());
  EXPECT_EQ(sqlite3_get_autocommit(m_db.Handle()), 0) << "the inner commit reached the database";
  EXPECT_TRUE(m_db.Commit());
  EXPECT_NE(sqlite3_get_autocommit(m_db.Handle()), 0);

  // A surplus commit executes nothing ("no transaction is active") and
  // leaves the depth at 0, so the next pair works as a pair again.
  StderrCapture errors;
  EXPECT_TRUE(m_db.Commit());
  EXPECT_TRUE(errors.Lines().empty());
  EXPECT_TRUE(m_db.Begin());
  EXPECT_EQ(sqlite3_get_autocommit(m_db.Handle()), 0);
  EXPECT_TRUE(m_db.Rollback());
  EXPECT_NE(sqlite3_get_autocommit(m_db.Handle()), 0);
  EXPECT_EQ(Integer("SELECT COUNT(*) FROM t"), 1);
}

TEST_F(SqlTest, BindsGoToParametersInOrderAndRestartAfterEachRun) {
  ASSERT_TRUE(m_db.Execute("CREATE TABLE t (a INTEGER, b TEXT)"));
  sql insert(m_db);
  ASSERT_TRUE(insert.Prepare("INSERT INTO t (a, b) VALUES (?, ?)"));
  EXPECT_EQ(insert.Inputs(), 2);
  insert << 1 << "one" << sql::end;
  insert << 2 << std::string("two") << sql::end;

  sql select(m_db);
  ASSERT_TRUE(select.Prepare("SELECT a, b FROM t ORDER BY a"));
  EXPECT_EQ(select.Outputs(), 2);
  std::vector<std::pair<int, std::string>> rows;
  while (select.Step()) {
    std::pair<int, std::string> row;
    select >> row.first >> row.second;
    rows.push_back(row);
  }
  EXPECT_EQ(rows, (std::vector<std::pair<int, std::string>>{{1, "one"}, {2, "two"}}));
}

TEST_F(SqlTest, ValuesOfEachKindRoundTrip) {
  ASSERT_TRUE(m_db.Execute("CREATE TABLE t (a, b, c, d, e, f, g)"));
  sql insert(m_db);
  ASSERT_TRUE(insert.Prepare("INSERT INTO t VALUES (?, ?, ?, ?, ?, ?, ?)"));
  const long seconds = 4000000000L;  // a time past 2038 must not be cut to 32 bits
  const unsigned char bytes[] = {0, 1, 2, 255};
  const std::vector<unsigned char> vectorBytes = {9, 8, 7};
  std::istringstream stream(std::string("streamed\0bytes", 14));
  insert << seconds << -5LL << 2.5f << sql::BlobRef(bytes, 4) << vectorBytes << stream << sql::null << sql::end;

  sql select(m_db);
  ASSERT_TRUE(select.Prepare("SELECT a, b, c, d, e, f, g FROM t"));
  ASSERT_TRUE(select.Step());
  long readSeconds = 0;
  long long negative = 0;
  float half = 0;
  sql::BlobCopy blob;
  std::vector<unsigned char> readVector;
  std::ostringstream readStream;
  std::string untouched = "kept";
  select >> readSeconds >> negative >> half >> blob >> readVector >> readStream >> untouched;
  EXPECT_EQ(readSeconds, seconds);
  EXPECT_EQ(negative, -5);
  EXPECT_FLOAT_EQ(half, 2.5f);
  ASSERT_EQ(blob.second, 4u);
  EXPECT_EQ(std::vector<unsigned char>(blob.first.get(), blob.first.get() + 4),
            std::vector<unsigned char>(bytes, bytes + 4));
  EXPECT_EQ(readVector, vectorBytes);
  EXPECT_EQ(readStream.str(), std::string("streamed\0bytes", 14));
  EXPECT_EQ(untouched, "kept") << "a NULL text column must leave the string as it was";
  EXPECT_EQ(select.ColumnType(6), SQLITE_NULL);
}

TEST_F(SqlTest, EmptyOrNullBlobLeavesTheArrayAndCountsZero) {
  for (const char* query : {"SELECT x''", "SELECT NULL"}) {
    SCOPED_TRACE(query);
    sql select(m_db);
    ASSERT_TRUE(select.Prepare(query));
    ASSERT_TRUE(select.Step());
    const std::shared_ptr<unsigned char[]> previous(new unsigned char[3]);
    sql::BlobCopy blob{previous, 3};
    std::vector<unsigned char> vector = {1, 2};
    select >> blob;
    select.Reset();
    ASSERT_TRUE(select.Step());
    select >> vector;
    EXPECT_EQ(blob.first, previous);
    EXPECT_EQ(blob.second, 0u);
    EXPECT_TRUE(vector.empty());
  }
}

TEST_F(SqlTest, StatementDestroyedAfterAllItsBindsRunsOnce) {
  ASSERT_TRUE(m_db.Execute("CREATE TABLE t (a INTEGER, b INTEGER)"));
  {
    sql insert(m_db);
    ASSERT_TRUE(insert.Prepare("INSERT INTO t VALUES (?, ?)"));
    insert << 1 << 2;
  }
  EXPECT_EQ(Integer("SELECT COUNT(*) FROM t"), 1);
  {
    sql partial(m_db);
    ASSERT_TRUE(partial.Prepare("INSERT INTO t VALUES (?, ?)"));
    partial << 3;
  }
  {
    sql ran(m_db);
    ASSERT_TRUE(ran.Prepare("INSERT INTO t VALUES (?, ?)"));
    ran << 4 << 5 << sql::end;
  }
  EXPECT_EQ(Integer("SELECT COUNT(*) FROM t"), 2);
  EXPECT_EQ(Integer("SELECT SUM(a) FROM t"), 5);
}

TEST_F(SqlTest, ExistsAndLastRow) {
  ASSERT_TRUE(m_db.Execute("CREATE TABLE t (a); CREATE TEMP VIEW v AS SELECT 1; INSERT INTO t VALUES (7)"));
  EXPECT_TRUE(m_db.Exists("t"));
  EXPECT_TRUE(m_db.Exists("v"));
  EXPECT_FALSE(m_db.Exists("t' OR '1'='1"));
  EXPECT_EQ(m_db.LastRow(), 1);
}

// No statement of the connection is midway through a run.
bool NoStatementRuns(sqlite& db) {
  for (sqlite3_stmt* statement = sqlite3_next_stmt(db.Handle(), nullptr); statement;
       statement = sqlite3_next_stmt(db.Handle(), statement)) {
    if (sqlite3_stmt_busy(statement)) return false;
  }
  return true;
}

// A commit that meets another connection's read fails; the transaction must
// not stay open with its lock, or every later Begin would join it and
// nothing would ever be committed.
TEST_F(SqlTest, ACommitThatFailsIsRolledBackAtOnce) {
  ASSERT_TRUE(m_db.Execute("CREATE TABLE t (a INTEGER); INSERT INTO t VALUES (1)"));
  sqlite reader(m_dir / "test.db", 0);
  ASSERT_TRUE(reader.Execute("BEGIN; SELECT COUNT(*) FROM t"));
  ASSERT_TRUE(m_db.Begin());
  ASSERT_TRUE(m_db.Execute("INSERT INTO t VALUES (2)"));
  EXPECT_FALSE(m_db.Commit());
  EXPECT_EQ(m_db.Failure(), SQLITE_BUSY);
  EXPECT_NE(sqlite3_get_autocommit(m_db.Handle()), 0) << "the failed transaction is still open";
  ASSERT_TRUE(reader.Execute("COMMIT"));

  m_db.ClearFailure();
  ASSERT_TRUE(m_db.Begin());
  ASSERT_TRUE(m_db.Execute("INSERT INTO t VALUES (3)"));
  EXPECT_TRUE(m_db.Commit());
  EXPECT_EQ(m_db.Failure(), SQLITE_OK);
  EXPECT_EQ(Integer("SELECT SUM(a) FROM t"), 4) << "1 and 3 kept, 2 rolled back";
}

// A write that met another connection's lock must not stay half run: it
// would keep the transaction from committing once the lock has gone.
TEST_F(SqlTest, AStatementWhoseStepFailedIsResetAndLaterCommitsWork) {
  ASSERT_TRUE(m_db.Execute("CREATE TABLE t (a INTEGER)"));
  sqlite other(m_dir / "test.db", 0);
  ASSERT_TRUE(other.Execute("BEGIN IMMEDIATE; INSERT INTO t VALUES (1)"));
  sql insert(m_db);
  ASSERT_TRUE(insert.Prepare("INSERT INTO t VALUES (?)"));
  ASSERT_TRUE(m_db.Begin());
  insert << 2;
  EXPECT_FALSE(insert.Step());
  EXPECT_EQ(m_db.Failure(), SQLITE_BUSY);
  EXPECT_TRUE(NoStatementRuns(m_db));
  ASSERT_TRUE(other.Execute("ROLLBACK"));

  insert << 3 << sql::end;
  EXPECT_TRUE(m_db.Commit());
  EXPECT_NE(sqlite3_get_autocommit(m_db.Handle()), 0);
  EXPECT_EQ(Integer("SELECT SUM(a) FROM t"), 3);
}

// A write begun without waiting meets another connection's write lock: it
// fails at once, noting and logging nothing, and begins once the lock is
// gone. One that waits pauses (the hook sees each pause) until the lock
// goes within its wait.
TEST_F(SqlTest, AWriteThatMayNotWaitFailsAtOnceAndQuietlyWhileAnotherWrites) {
  ASSERT_TRUE(m_db.Execute("CREATE TABLE t (a INTEGER)"));
  sqlite other(m_dir / "test.db", 0);
  ASSERT_TRUE(other.Execute("BEGIN IMMEDIATE"));
  LogCapture log;
  EXPECT_FALSE(m_db.BeginWrite(false));
  EXPECT_EQ(m_db.Failure(), SQLITE_OK);
  EXPECT_NE(sqlite3_get_autocommit(m_db.Handle()), 0);

  sqlite waiting(m_dir / "test.db", 10000);
  int pauses = 0;
  sqlite::SetPauseHook([&] {
    if (++pauses == 3) other.Execute("COMMIT");
  });
  EXPECT_TRUE(waiting.BeginWrite());
  sqlite::SetPauseHook(nullptr);
  EXPECT_EQ(pauses, 3);
  EXPECT_TRUE(waiting.Commit());
  EXPECT_TRUE(log.Texts().empty()) << ::testing::PrintToString(log.Texts());

  EXPECT_TRUE(m_db.BeginWrite(false));
  EXPECT_TRUE(m_db.Execute("INSERT INTO t VALUES (1)"));
  EXPECT_TRUE(m_db.Commit());
}

// SQLite's messages, "database is locked" among them, go to the engine's
// log and never straight to standard error.
TEST(SqlFailureTest, FailuresAreLoggedAsErrorsAndNothingGoesToStandardError) {
  TempDir dir;
  StderrCapture errors;
  LogCapture log;
  sqlite missing(dir / "no-such-folder/test.db", 0);
  EXPECT_EQ(missing.Handle(), nullptr);
  EXPECT_FALSE(missing.Execute("SELECT 1"));
  sql statement(missing);
  EXPECT_FALSE(statement.Prepare("SELECT 1"));
  EXPECT_FALSE(statement.Step());

  sqlite db(dir / "test.db", 0);
  sql bad(db);
  EXPECT_FALSE(bad.Prepare("SELEKT 1"));
  EXPECT_FALSE(db.Execute("DROP TABLE missing"));

  // A second connection holding the write lock: the first one's insert
  // fails at once (no busy time-out) and reads as "no row".
  ASSERT_TRUE(db.Execute("CREATE TABLE t (a)"));
  sqlite other(dir / "test.db", 0);
  ASSERT_TRUE(other.Execute("BEGIN EXCLUSIVE"));
  sql insert(db);
  ASSERT_TRUE(insert.Prepare("INSERT INTO t VALUES (1)"));
  EXPECT_FALSE(insert.Step());
  EXPECT_TRUE(other.Execute("ROLLBACK"));

  EXPECT_EQ(errors.Lines(), std::vector<std::string>());
  const std::vector<std::string> texts = log.Texts();
  const std::vector<std::string> expected = {
      "unable to open database file: " + dir / "no-such-folder/test.db",
      "Invalid database",
      "Invalid database",
      "Invalid database",
      "SELEKT 1 near \"SELEKT\": syntax error",
      "no such table: missing",
      "database is locked",
  };
  ASSERT_EQ(texts.size(), expected.size()) << ::testing::PrintToString(texts);
  for (size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(texts[i].rfind("LogLevel_Error(sqlite): " + expected[i], 0), 0u) << texts[i];
  }
}

}  // namespace
