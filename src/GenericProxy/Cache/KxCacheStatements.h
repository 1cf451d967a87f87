#pragma once
// The statements a download cache runs on its writes' connection, and their
// texts for each kind of file: what a file holds beside its entries (when
// each answer was asked for, the device clock's times, the order of its
// writes) decides which columns a statement reads, and whether the file has
// the statement at all. All are prepared once the file is ready and
// finalised before the connection closes, those without a text for the
// file not at all. The reads' connection (KxCacheReader) runs the status
// and find texts of the same kind of file.
#include <array>
#include <cstdint>

#include "GenericProxy/Cache/sql.h"

class KxCacheFile;
class sqlite;

class KxCacheStatements {
 public:
  // What the file holds beside its entries: the index of a statement's text.
  enum Times { kNoTimes, kAnswerTimes, kDeviceTimes, kWriteOrder, kTimesKinds };
  static Times HeldBy(const KxCacheFile& file);
  // Read on both connections: the wall clock's columns (expiry, write), then
  // the device clock's (start, stored) and the file's count as the entry was
  // written; the find then the CRC, size and bytes.
  static const char* StatusText(Times held);
  static const char* FindText(Times held);

  // Starts a new execution whatever the last one left behind (one that
  // stopped before its last row).
  static sql& Fresh(sql& statement);
  // Runs a write to completion: whether it wrote exactly one row.
  static bool WroteOneRow(sqlite& db, sql& statement);
  // A size column within what a row can hold; a damaged one could otherwise
  // overflow the byte totals.
  static int64_t StoredSize(int64_t column);

  explicit KxCacheStatements(sqlite& db);
  KxCacheStatements(const KxCacheStatements&) = delete;
  KxCacheStatements& operator=(const KxCacheStatements&) = delete;

  // Prepares each statement the file `held` has and finalises the others.
  bool Prepare(Times held);
  void Finalize();

  sql totals;
  sql status;
  sql find;
  sql answerTime;
  sql setAnswerTime;
  sql setDeviceTimes;
  // Eviction's candidates: expired entries, then by use (KxCacheEviction).
  sql expired;
  sql past;
  sql future;
  sql present;
  sql insert;
  sql update;
  sql touch;
  sql clear;
  sql deleteOne;
  sql deleteTransient;
  sql writeCount;

 private:
  struct Statement {
    sql KxCacheStatements::*member;
    std::array<const char*, kTimesKinds> texts;
  };
  static const Statement kStatements[];
};
