#include "support/EarlierCacheFormat.h"

#include <sqlite3.h>

#include "support/PlainConnection.h"

namespace Kx {
namespace Test {

bool ToFormatBeforeAnswerTimes(const std::string& path, std::string& error) {
  PlainConnection file(path, 1000);
  for (const char* text : {"DROP TRIGGER answerTimes_insert", "DROP TRIGGER answerTimes_update",
                           "DROP TRIGGER answerTimes_delete", "DROP TABLE answerTimes", "PRAGMA user_version=2"}) {
    if (file.Exec(text) != SQLITE_OK) {
      error = std::string(text) + ": " + sqlite3_errmsg(file.Handle());
      return false;
    }
  }
  return true;
}

}  // namespace Test
}  // namespace Kx
