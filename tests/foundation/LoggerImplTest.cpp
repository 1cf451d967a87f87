/*
 * Checks how LoggerImpl formats a line, filters it by priority, and sends it to the console, to a
 * file or into a buffer that is written to the file later. File tests point the logger at a
 * temporary folder, log, then read the file back and strip each line to its text with kLine.
 * Buffer tests put the logger in an inner block, because its destructor writes what is still held,
 * and read the file again once the block has ended.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include "foundation/LoggerImpl.h"
#include "foundation/PlatformLog.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

using namespace Kx::Foundation;
using Kx::Test::LogCapture;
using Kx::Test::TempDir;

namespace {

// The timestamp, tab, priority, tab, text and newline of one line.
const std::regex kLine(R"((\d+)-(\d+)-(\d+) (\d+):(\d+):(\d+)\.(\d+) \t(ERROR|WARN|INFO)\t(.*)\n)");

// Each piece keeps its newline, which kLine demands, and text after the last newline is left out:
// "a\nb" gives just "a\n".
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end + 1 - start));
  return lines;
}

// The text part of each line in the file.
std::vector<std::string> Texts(const std::string& content) {
  std::vector<std::string> texts;
  for (const auto& line : SplitLines(content)) {
    std::smatch match;
    // A line that breaks the format is kept with a mark, so the comparison fails and shows it
    // instead of skipping it.
    texts.push_back(std::regex_match(line, match, kLine) ? match[9].str() : "<bad> " + line);
  }
  return texts;
}

class LoggerImplTest : public ::testing::Test {
 protected:
  LoggerImplTest() { logger.SetPath(dir.Path()); }
  std::string File() const { return dir.ReadFile("default.log"); }

  // Declared before logger, so it is destroyed after it and the folder is still there when the
  // logger's destructor writes its buffer.
  TempDir dir;
  LoggerImpl logger;
};

}  // namespace

TEST_F(LoggerImplTest, ErrorLineInUtcHasTheLineFormat) {
  const char* oldTz = std::getenv("TZ");
  // A copy is needed because setenv may overwrite or move the string that getenv returned.
  const std::string savedTz = oldTz ? oldTz : "";
  setenv("TZ", "UTC", 1);
  tzset();
  const time_t before = time(nullptr);
  const int length = logger.Log(Logger_Error, "disk full", Logger_ToFile);
  const time_t after = time(nullptr);
  oldTz ? setenv("TZ", savedTz.c_str(), 1) : unsetenv("TZ");
  tzset();

  const std::string content = File();
  EXPECT_EQ(length, static_cast<int>(content.size()));
  std::smatch m;
  ASSERT_TRUE(std::regex_match(content, m, kLine)) << content;
  EXPECT_EQ(m[8], "ERROR");
  EXPECT_EQ(m[9], "disk full");
  // Plain decimal fields of the UTC wall clock.
  tm utc{};
  gmtime_r(&before, &utc);
  // The second in the line is known for sure only when the clock showed the same one before and
  // after the call.
  if (before == after) {
    EXPECT_EQ(std::stoi(m[1]), utc.tm_year + 1900);
    EXPECT_EQ(std::stoi(m[2]), utc.tm_mon + 1);
    EXPECT_EQ(std::stoi(m[3]), utc.tm_mday);
    EXPECT_EQ(std::stoi(m[4]), utc.tm_hour);
    EXPECT_EQ(std::stoi(m[5]), utc.tm_min);
    EXPECT_EQ(std::stoi(m[6]), utc.tm_sec);
  }
  // Groups 2 to 7 are month to milliseconds; a lone "0" passes while "07" does not.
  for (int field = 2; field <= 7; ++field) {
    EXPECT_TRUE(m[field].str() == "0" || m[field].str()[0] != '0') << "leading zero: " << m[field];
  }
  EXPECT_LT(std::stoi(m[7]), 1000);
}

TEST(LoggerTimestampTest, NumbersArePlainDecimal) {
  struct Case {
    int year, month, day, hour, minute, second;
    long ms;
    const char* text;
  } cases[] = {
      {2013, 7, 4, 9, 5, 3, 7, "2013-7-4 9:5:3.7 "},
      {2013, 12, 31, 23, 59, 59, 999, "2013-12-31 23:59:59.999 "},
      {2000, 1, 1, 0, 0, 0, 0, "2000-1-1 0:0:0.0 "},
  };
  for (const auto& c : cases) {
    // tm counts years from 1900 and months from 0, so 2013-7-4 is stored as 113, 6 and 4.
    tm t{};
    t.tm_year = c.year - 1900;
    t.tm_mon = c.month - 1;
    t.tm_mday = c.day;
    t.tm_hour = c.hour;
    t.tm_min = c.minute;
    t.tm_sec = c.second;
    EXPECT_EQ(LoggerImpl::FormatTimestamp(t, c.ms), c.text);
  }
}

TEST_F(LoggerImplTest, FilterLevelAndTargetsDecideWhereALineGoes) {
  LogCapture console;
  // Default filter 1: only errors.
  EXPECT_EQ(logger.Log(Logger_Warning, "w", Logger_ToConsole | Logger_ToFile), 0);
  EXPECT_EQ(logger.LogToBuffer(Logger_Info, "i"), 0);
  EXPECT_TRUE(console.Lines().empty());
  EXPECT_EQ(File(), "");

  EXPECT_GT(logger.Log(Logger_Error, "e", Logger_ToConsole | Logger_ToFile), 0);
  EXPECT_EQ(logger.Log(Logger_Error, "none", 0), 0);
  logger.SetFilterLevel(3);
  EXPECT_GT(logger.Log(Logger_Info, "i", Logger_ToConsole), 0);
  EXPECT_GT(logger.Log(Logger_Warning, "w", Logger_ToFile), 0);

  EXPECT_EQ(Texts(File()), (std::vector<std::string>{"e", "w"}));
  const auto lines = console.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].priority, PlatformLog_Error);
  EXPECT_EQ(lines[0].tag, "FoundationLog");
  EXPECT_EQ(Texts(lines[0].text), std::vector<std::string>{"e"});
  EXPECT_EQ(lines[1].priority, PlatformLog_Info);
  EXPECT_EQ(Texts(lines[1].text), std::vector<std::string>{"i"});
}

TEST_F(LoggerImplTest, UnknownPriorityPassingTheFilterFormatsAnEmptyLine) {
  LogCapture console;
  // Priority 5 passes filter 6 but has no name, so the formatted text has length 0; the console
  // still gets a line, at info priority, while the file gets nothing.
  logger.SetFilterLevel(6);
  EXPECT_EQ(logger.Log(static_cast<Logger_Priority>(5), "x", Logger_ToConsole | Logger_ToFile), 0);
  ASSERT_EQ(console.Lines().size(), 1u);
  EXPECT_EQ(console.Lines()[0].text, "");
  EXPECT_EQ(console.Lines()[0].priority, PlatformLog_Info);
  EXPECT_EQ(File(), "");
}

TEST_F(LoggerImplTest, PathAndFileNameMakeTheLogFile) {
  logger.SetPath("");  // ignored: the path stays
  logger.SetLogFileName("other.txt");
  logger.Log(Logger_Error, "a", Logger_ToFile);
  EXPECT_EQ(Texts(dir.ReadFile("other.txt")), std::vector<std::string>{"a"});
  logger.SetPath(dir.Path() + "/");  // already ends in "/": kept as is
  logger.SetLogFileName("default.log");
  logger.Log(Logger_Error, "b", Logger_ToFile);
  EXPECT_EQ(Texts(File()), std::vector<std::string>{"b"});
}

TEST(LoggerBufferTest, BufferGoesToTheFileWhenTheNextLineDoesNotFitAndAtDestruction) {
  TempDir dir;
  std::vector<std::string> expected;  // lines that must be in the file by now
  std::vector<std::string> held;      // lines still in the buffer
  unsigned used = 0;
  {
    LoggerImpl logger(100);
    logger.SetPath(dir.Path());
    for (int i = 0; i < 9; ++i) {
      const std::string text = "line " + std::to_string(i);
      const unsigned length = static_cast<unsigned>(logger.LogToBuffer(Logger_Error, text));
      ASSERT_GT(length, 0u);
      // Mirrors the logger's own rule: a line goes in when it fits the free bytes, otherwise the
      // held lines are written first. A line such as "2013-7-4 9:5:3.7 \tERROR\tline 0\n" takes 31
      // bytes, so three fill 93 of 100 and the fourth, with 7 left, forces the write.
      if (100 - used < length) {
        expected.insert(expected.end(), held.begin(), held.end());
        held.clear();
        used = 0;
      }
      held.push_back(text);
      used += length;
      EXPECT_EQ(Texts(dir.ReadFile("default.log")), expected) << "after " << text;
    }
    // Lines take at least 31 bytes, so nine of them cannot fit in 100 and at least one write must
    // have happened.
    ASSERT_FALSE(expected.empty());
  }
  expected.insert(expected.end(), held.begin(), held.end());
  EXPECT_EQ(Texts(dir.ReadFile("default.log")), expected);
}

TEST(LoggerBufferTest, TextLongerThanTheBufferIsStoredAsTheOverflowNotice) {
  TempDir dir;
  {
    LoggerImpl logger(100);
    logger.SetPath(dir.Path());
    logger.LogToBuffer(Logger_Error, "short");
    // The return value is the length of the formatted text, although the buffer receives the
    // notice in its place.
    EXPECT_GT(logger.LogToBuffer(Logger_Error, std::string(200, 'x')), 200);
    logger.LogToBuffer(Logger_Error, "after");
  }
  const std::string notice = LoggerImpl::OverflowNotice();
  const std::string content = dir.ReadFile("default.log");
  const size_t at = content.find(notice);
  ASSERT_NE(at, std::string::npos) << content;
  EXPECT_EQ(Texts(content.substr(0, at)), std::vector<std::string>{"short"});
  EXPECT_EQ(Texts(content.substr(at + notice.size())), std::vector<std::string>{"after"});
  EXPECT_EQ(content.find('x'), std::string::npos);
}

TEST(LoggerBufferTest, BufferSmallerThanTheNoticeDropsWhatDoesNotFit) {
  TempDir dir;
  {
    LoggerImpl logger(40);
    logger.SetPath(dir.Path());
    logger.LogToBuffer(Logger_Error, std::string(100, 'x'));  // neither it nor the notice fits
    // This line takes at most 34 bytes, even with the longest timestamp, so it fits the 40.
    logger.LogToBuffer(Logger_Error, "ok");
  }
  EXPECT_EQ(Texts(dir.ReadFile("default.log")), std::vector<std::string>{"ok"});
}

TEST(LoggerBufferTest, UnwritableFileKeepsTheBufferedLinesAndDropsTheNewOnes) {
  TempDir dir;
  {
    LoggerImpl logger(100);
    logger.SetPath(dir / "missing");
    for (int i = 0; i < 20; ++i) logger.LogToBuffer(Logger_Error, "line " + std::to_string(i));
    // The path becomes valid before the destructor runs, which then saves the lines held since the
    // start.
    logger.SetPath(dir.Path());
  }
  const auto texts = Texts(dir.ReadFile("default.log"));
  ASSERT_FALSE(texts.empty());
  EXPECT_LT(texts.size(), 20u);
  for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(texts[i], "line " + std::to_string(i));
}
