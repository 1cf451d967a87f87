#pragma once
// A download cache file as the version before answer times left it: its
// entries as they are, without the table of when each answer was made,
// marked 2.
#include <string>

namespace Kx {
namespace Test {

// Takes the file at `path` back to that format; false, with SQLite's
// message in `error`, when it cannot.
bool ToFormatBeforeAnswerTimes(const std::string& path, std::string& error);

}  // namespace Test
}  // namespace Kx
