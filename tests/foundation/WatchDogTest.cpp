/*
 * Checks the trace lines WatchDog writes for a task's schedule, begin and end, and the times it
 * stores in the TrackInfo passed along. The same TrackInfo goes through the three calls in that
 * order, since each printed difference needs the time stored by the call before. One test reads
 * the lines back from a LoggerImpl's file, the other from a TraceCapture, and both set the clock
 * by hand so that the numbers are exact.
 */
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "foundation/LoggerImpl.h"
#include "foundation/WatchDog.h"
#include "support/FakeTime.h"
#include "support/FreshProcess.h"
#include "support/TempDir.h"
#include "support/TraceCapture.h"

using namespace Kx::Foundation;
using Kx::Test::FakeTimeFactory;
using Kx::Test::TempDir;
using Kx::Test::TraceCapture;

namespace {

// The lines of a log file without their timestamps.
std::vector<std::string> WithoutTimestamps(const std::string& content) {
  // Takes in the blank and tab after the time as well, so a stripped line starts at its level,
  // such as INFO.
  static const std::regex stamp(R"(\d+-\d+-\d+ \d+:\d+:\d+\.\d+ \t)");
  std::vector<std::string> lines;
  size_t start = 0;
  // Only text ended by a newline counts as a line; an unterminated tail is left out, and empty
  // content gives an empty vector.
  for (size_t end; (end = content.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(std::regex_replace(content.substr(start, end - start), stamp, ""));
  return lines;
}

TrackInfo Loader42() {
  TrackInfo info;
  info.m_location = "Loader";
  info.m_line = 42;
  return info;
}

}  // namespace

// The filtered call at 990 leaves no line, and the next schedule overwrites its time with 1000.
// Hence wait is 1004 - 1000 = 4 and cost is 1010 - 1004 = 6.
TEST(WatchDogTest, MonitorLinesReachTheFileLoggerOnceItsFilterLetsTracesThrough) {
  EXPECT_IN_FRESH_PROCESS({
    auto& clock = FakeTimeFactory::Install();
    TempDir dir;
    auto logger = std::make_shared<LoggerImpl>();
    logger->SetPath(dir.Path());
    WatchDog watchDog;
    watchDog.SetLogger(logger);
    TrackInfo info = Loader42();

    clock.Set(990);
    watchDog.MonitorSchedule(info);  // filtered: traces are INFO, the default lets errors only
    logger->SetFilterLevel(3);
    clock.Set(1000);
    watchDog.MonitorSchedule(info);
    clock.Set(1004);
    watchDog.MonitorBegin(info);
    clock.Set(1010);
    watchDog.MonitorEnd(info);
    watchDog.OutputTraceString("[ TaskManager ] other");

    EXPECT_EQ(WithoutTimestamps(dir.ReadFile("default.log")),
              (std::vector<std::string>{
                  "INFO\t[1000][ TaskManager ]task schedule in Loader line: 42",
                  "INFO\t[1004][ TaskManager ]task begin in Loader line: 42 wait 4 time in Ms",
                  "INFO\t[1010][ TaskManager ]task end in Loader line: 42 cost 6 time in Ms",
                  "INFO\t[ TaskManager ] other",
              }));
    EXPECT_EQ(info.m_scheduleTime, 1000u);
    EXPECT_EQ(info.m_beginTime, 1004u);
    EXPECT_EQ(info.m_endTime, 1010u);
  });
}

// The wait of 14 is 0xFFFFFFFE - 0xFFFFFFF0, so it rests on the schedule time stored while no
// logger was set. The cost crosses the wrap: 3 - 0xFFFFFFFE is 5 in unsigned 32-bit arithmetic.
TEST(WatchDogTest, TimesAreRecordedWithoutALoggerAndDifferencesWrap) {
  EXPECT_IN_FRESH_PROCESS({
    auto& clock = FakeTimeFactory::Install();
    WatchDog watchDog;
    auto capture = std::make_shared<TraceCapture>();
    TrackInfo info = Loader42();
    clock.Set(0xFFFFFFF0u);
    watchDog.MonitorSchedule(info);  // no logger yet: dropped
    EXPECT_EQ(info.m_scheduleTime, 0xFFFFFFF0u);

    watchDog.SetLogger(capture);
    clock.Set(0xFFFFFFFEu);
    watchDog.MonitorBegin(info);
    clock.Set(3);
    watchDog.MonitorEnd(info);
    watchDog.SetLogger(nullptr);  // stops all further output
    watchDog.OutputTraceString("dropped");

    EXPECT_EQ(capture->Lines(),
              (std::vector<std::string>{
                  "[4294967294][ TaskManager ]task begin in Loader line: 42 wait 14 time in Ms",
                  "[3][ TaskManager ]task end in Loader line: 42 cost 5 time in Ms",
              }));
  });
}
