#pragma once
// A download cache file as earlier versions left it, its entries as they
// are: before the file counted its writes, without the count and the order
// of the entries' uses, marked 4; before the times of the device clock,
// without the table of them either, marked 3; before answer times, without
// that table either, marked 2.
#include <string>

namespace Kx {
namespace Test {

// Each takes the file at `path` back to that format; false, with SQLite's
// message in `error`, when it cannot.
bool ToFormatBeforeWriteOrder(const std::string& path, std::string& error);
bool ToFormatBeforeDeviceTimes(const std::string& path, std::string& error);
bool ToFormatBeforeAnswerTimes(const std::string& path, std::string& error);

}  // namespace Test
}  // namespace Kx
