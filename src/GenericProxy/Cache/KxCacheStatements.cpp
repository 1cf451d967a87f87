#include "GenericProxy/Cache/KxCacheStatements.h"

#include <algorithm>
#include <cstdint>

#include "GenericProxy/Cache/KxCacheFile.h"
#include "GenericProxy/Cache/sqlite.h"

namespace {

// "Never expires" stays fresh past 2038. Expired by the wall clock (?1),
// unless fresh by the device clock (?2 its start, NULL where not known, ?3
// its reading; ?4 the file's count as this process read it, where the file
// keeps one) as KxCacheStamps::IsFresh has it: a date set forward expires
// nothing.
const char* const kExpiredQuery =
    "SELECT e.name,e.size FROM entries e LEFT JOIN deviceTimes d ON d.name = e.name WHERE e.expireTime <= ?1 "
    "AND e.expireTime <> 2147483647 AND NOT (d.start IS ?2 AND d.storedMs <= ?3 "
    "AND ?3 - d.storedMs < (e.expireTime - e.modifyTime) * 1000) ORDER BY e.expireTime";
const char* const kExpiredByOrderQuery =
    "SELECT e.name,e.size FROM entries e LEFT JOIN deviceTimes d ON d.name = e.name "
    "LEFT JOIN entryOrder o ON o.name = e.name WHERE e.expireTime <= ?1 AND e.expireTime <> 2147483647 "
    "AND NOT IFNULL((d.start IS ?2 OR o.written > ?4) AND d.storedMs <= ?3 "
    "AND ?3 - d.storedMs < (e.expireTime - e.modifyTime) * 1000, 0) ORDER BY e.expireTime";
const char* const kExpiredByWallQuery =
    "SELECT name,size FROM entries WHERE expireTime <= ?1 AND expireTime <> 2147483647 ORDER BY expireTime";
// Then by use: the least recently used before now, then those used "after
// now", stamped by a clock since set back, which rank as just used, then
// those used now. Rows these find again after an expired one are taken once.
const char* const kPastQuery = "SELECT name,size FROM entries WHERE accessTime < ?1 ORDER BY accessTime";
const char* const kFutureQuery = "SELECT name,size FROM entries WHERE accessTime > ?1 ORDER BY accessTime";
const char* const kPresentQuery = "SELECT name,size FROM entries WHERE accessTime = ?1";
// In a file that orders its entries' uses: in that order, then any entry
// without a place in it (none, as the triggers keep it).
const char* const kUseOrderQuery =
    "SELECT e.name,e.size FROM entryOrder o JOIN entries e ON e.name = o.name ORDER BY o.used";
const char* const kUnorderedQuery =
    "SELECT name,size FROM entries e WHERE NOT EXISTS (SELECT 1 FROM entryOrder o WHERE o.name = e.name)";
// Read on both connections: the wall clock's columns, then the device
// clock's and the file's count as the entry was written, where the file
// holds them.
const char* const kStatusQueries[] = {
    "SELECT expireTime,modifyTime,NULL,NULL,NULL FROM entries WHERE name = ?",
    "SELECT expireTime,modifyTime,NULL,NULL,NULL FROM entries WHERE name = ?",
    "SELECT e.expireTime,e.modifyTime,d.start,d.storedMs,NULL FROM entries e "
    "LEFT JOIN deviceTimes d ON d.name = e.name WHERE e.name = ?",
    "SELECT e.expireTime,e.modifyTime,d.start,d.storedMs,o.written FROM entries e "
    "LEFT JOIN deviceTimes d ON d.name = e.name LEFT JOIN entryOrder o ON o.name = e.name WHERE e.name = ?",
};
const char* const kFindQueries[] = {
    "SELECT expireTime,modifyTime,NULL,NULL,NULL,crc,size,data FROM entries WHERE name = ?",
    "SELECT expireTime,modifyTime,NULL,NULL,NULL,crc,size,data FROM entries WHERE name = ?",
    "SELECT e.expireTime,e.modifyTime,d.start,d.storedMs,NULL,e.crc,e.size,e.data FROM entries e "
    "LEFT JOIN deviceTimes d ON d.name = e.name WHERE e.name = ?",
    "SELECT e.expireTime,e.modifyTime,d.start,d.storedMs,o.written,e.crc,e.size,e.data FROM entries e "
    "LEFT JOIN deviceTimes d ON d.name = e.name LEFT JOIN entryOrder o ON o.name = e.name WHERE e.name = ?",
};

// The same text for every kind of file.
constexpr std::array<const char*, 4> AllFiles(const char* text) { return {text, text, text, text}; }

}  // namespace

const KxCacheStatements::Statement KxCacheStatements::kStatements[] = {
    {&KxCacheStatements::totals, AllFiles("SELECT COUNT(size),SUM(size) FROM entries")},
    {&KxCacheStatements::status, {kStatusQueries[0], kStatusQueries[1], kStatusQueries[2], kStatusQueries[3]}},
    {&KxCacheStatements::find, {kFindQueries[0], kFindQueries[1], kFindQueries[2], kFindQueries[3]}},
    {&KxCacheStatements::answerTime,
     {nullptr, "SELECT answerTime,NULL,NULL,NULL FROM answerTimes WHERE name = ?",
      "SELECT a.answerTime,d.start,d.askedMs,NULL FROM entries e LEFT JOIN answerTimes a ON a.name = e.name "
      "LEFT JOIN deviceTimes d ON d.name = e.name WHERE e.name = ?",
      "SELECT a.answerTime,d.start,d.askedMs,o.written FROM entries e LEFT JOIN answerTimes a ON a.name = e.name "
      "LEFT JOIN deviceTimes d ON d.name = e.name LEFT JOIN entryOrder o ON o.name = e.name WHERE e.name = ?"}},
    {&KxCacheStatements::expired, {kExpiredByWallQuery, kExpiredByWallQuery, kExpiredQuery, kExpiredByOrderQuery}},
    {&KxCacheStatements::past, {kPastQuery, kPastQuery, kPastQuery, kUseOrderQuery}},
    {&KxCacheStatements::future, {kFutureQuery, kFutureQuery, kFutureQuery, kUnorderedQuery}},
    {&KxCacheStatements::present, {kPresentQuery, kPresentQuery, kPresentQuery, nullptr}},
    {&KxCacheStatements::insert,
     AllFiles("INSERT INTO entries (name,modifyTime,accessTime,expireTime,usecount,crc,size,persist,data) "
                  "VALUES (?,?,?,?,0,?,?,?,?)")},
    {&KxCacheStatements::update,
     AllFiles("UPDATE entries SET modifyTime = ?, accessTime = ?, expireTime = ?, usecount = usecount + 1, "
                  "crc = ?, size = ?, persist = ?, data = ? WHERE name = ?")},
    {&KxCacheStatements::setAnswerTime,
     {nullptr, "INSERT OR REPLACE INTO answerTimes (name,answerTime) VALUES (?,?)",
      "INSERT OR REPLACE INTO answerTimes (name,answerTime) VALUES (?,?)",
      "INSERT OR REPLACE INTO answerTimes (name,answerTime) VALUES (?,?)"}},
    {&KxCacheStatements::setDeviceTimes,
     {nullptr, nullptr, "INSERT OR REPLACE INTO deviceTimes (name,start,storedMs,askedMs) VALUES (?,?,?,?)",
      "INSERT OR REPLACE INTO deviceTimes (name,start,storedMs,askedMs) VALUES (?,?,?,?)"}},
    {&KxCacheStatements::writeCount, {nullptr, nullptr, nullptr, "SELECT n FROM writeCount"}},
    {&KxCacheStatements::touch, AllFiles("UPDATE entries SET accessTime = ?, usecount = usecount + 1 WHERE name = ?")},
    {&KxCacheStatements::clear, AllFiles("DELETE FROM entries")},
    {&KxCacheStatements::deleteOne, AllFiles("DELETE FROM entries WHERE name = ?")},
    {&KxCacheStatements::deleteTransient, AllFiles("DELETE FROM entries WHERE persist = 0")},
};

KxCacheStatements::Times KxCacheStatements::HeldBy(const KxCacheFile& file) {
  if (file.HoldsWriteOrder()) return kWriteOrder;
  if (file.HoldsDeviceTimes()) return kDeviceTimes;
  return file.HoldsAnswerTimes() ? kAnswerTimes : kNoTimes;
}

const char* KxCacheStatements::StatusText(Times held) { return kStatusQueries[held]; }

const char* KxCacheStatements::FindText(Times held) { return kFindQueries[held]; }

sql& KxCacheStatements::Fresh(sql& statement) {
  statement.Reset();
  return statement;
}

bool KxCacheStatements::WroteOneRow(sqlite& db, sql& statement) {
  const int64_t before = db.TotalChanges();
  statement << sql::end;
  // Its own rows: the triggers that drop the entries' answer times write too.
  return db.TotalChanges() != before && db.Changes() == 1;
}

int64_t KxCacheStatements::StoredSize(int64_t column) { return std::clamp<int64_t>(column, 0, UINT32_MAX); }

KxCacheStatements::KxCacheStatements(sqlite& db)
    : totals(db),
      status(db),
      find(db),
      answerTime(db),
      setAnswerTime(db),
      setDeviceTimes(db),
      expired(db),
      past(db),
      future(db),
      present(db),
      insert(db),
      update(db),
      touch(db),
      clear(db),
      deleteOne(db),
      deleteTransient(db),
      writeCount(db) {}

bool KxCacheStatements::Prepare(Times held) {
  bool ok = true;
  for (const auto& [member, texts] : kStatements) {
    sql& statement = this->*member;
    if (!texts[held]) {
      statement.Finalize();
    } else {
      ok = ok && statement.Prepare(texts[held]);
    }
  }
  return ok;
}

void KxCacheStatements::Finalize() {
  for (const Statement& statement : kStatements) (this->*statement.member).Finalize();
}
