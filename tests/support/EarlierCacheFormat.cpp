/*
 * Takes a cache file back one format at a time by dropping what later formats added. Each step
 * first runs the step for the next newer format, so going back to mark 2 passes through marks 4
 * and 3.
 */
#include "support/EarlierCacheFormat.h"

#include <sqlite3.h>

#include <initializer_list>

#include "support/PlainConnection.h"

namespace Kx {
namespace Test {

namespace {

bool Run(const std::string& path, std::initializer_list<const char*> texts, std::string& error) {
  PlainConnection file(path, 1000);
  for (const char* text : texts) {
    // Stops at the first failure; the statements before it stay carried out.
    if (file.Exec(text) != SQLITE_OK) {
      error = std::string(text) + ": " + sqlite3_errmsg(file.Handle());
      return false;
    }
  }
  return true;
}

}  // namespace

bool ToFormatBeforeWriteOrder(const std::string& path, std::string& error) {
  // IF EXISTS lets this step pass on a file that already lacks these parts. The mark is set last,
  // after every drop has succeeded.
  return Run(path,
             {"DROP TRIGGER IF EXISTS entryOrder_insert", "DROP TRIGGER IF EXISTS entryOrder_write",
              "DROP TRIGGER IF EXISTS entryOrder_use", "DROP TRIGGER IF EXISTS entryOrder_delete",
              "DROP TABLE IF EXISTS entryOrder", "DROP TABLE IF EXISTS writeCount", "PRAGMA user_version=4"},
             error);
}

bool ToFormatBeforeDeviceTimes(const std::string& path, std::string& error) {
  return ToFormatBeforeWriteOrder(path, error) &&
         Run(path,
             {"DROP TRIGGER deviceTimes_insert", "DROP TRIGGER deviceTimes_update", "DROP TRIGGER deviceTimes_delete",
              "DROP TABLE deviceTimes", "PRAGMA user_version=3"},
             error);
}

bool ToFormatBeforeAnswerTimes(const std::string& path, std::string& error) {
  return ToFormatBeforeDeviceTimes(path, error) &&
         Run(path,
             {"DROP TRIGGER answerTimes_insert", "DROP TRIGGER answerTimes_update", "DROP TRIGGER answerTimes_delete",
              "DROP TABLE answerTimes", "PRAGMA user_version=2"},
             error);
}

}  // namespace Test
}  // namespace Kx
