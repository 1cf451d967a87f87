// The town drawn as the render command draws it, at the information level a
// host sets to see more: every line the engine logs is at its own level's
// priority and is one line, and a clean run sends none at error or warning
// priority, to a host that takes the lines itself (SetLogLines) as to one
// whose lines go to standard error.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "RenderEngine/KxMapHostServices.h"
#include "TownScene.h"
#include "foundation/PlatformLog.h"
#include "foundation/Topic.h"
#include "render/RenderScene.h"
#include "support/ProjectFolders.h"
#include "support/StderrCapture.h"

namespace {

// Logs everything of the information level, as docs/embedding.md offers.
const char* const kInformation = R"({"debug": {"logger": {"default_logging_level_debug": 3}}})";

// The town in 3-D with its traffic, landmarks, route, vehicle and pins,
// loaded and settled; the engine's topics back at their default after.
::testing::AssertionResult DrawTheTown() {
  Kx::Tools::RenderOptions options = Kx::Test::TownOptions(Kx::Test::SourceFolder() +
                                                           "/tools/render/town-view.json");
  // The command's own size, 800 x 480: its 3-D view sees past the town's edge.
  options.engineJson = kInformation;
  Kx::Tools::RgbaImage image;
  std::string error;
  Kx::Tools::RenderReport report;
  const bool drawn = Kx::Tools::RenderScene(options, image, error, &report);
  Kx::Foundation::Topic::SetAllLevels(Kx::Foundation::LogLevel_Warning);
  if (!drawn) return ::testing::AssertionFailure() << error;
  if (!report.settled || report.tiles.failed != 0) return ::testing::AssertionFailure() << report.missing;
  return ::testing::AssertionSuccess();
}

// Before: 41,232 lines, 40,040 of them GL calls at error priority, each
// followed by an empty line, and cache lines broken in two.
TEST(LogLinesScene, ACleanRunAtTheInformationLevelSendsNothingAtErrorOrWarningPriority) {
  std::mutex mutex;
  struct Line {
    int priority;
    std::string text;
  };
  std::vector<Line> lines;
  KxMapHostServices::SetLogLines([&](int priority, const std::string&, const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex);
    lines.push_back({priority, text});
  });
  const ::testing::AssertionResult drawn = DrawTheTown();
  KxMapHostServices::SetLogLines(nullptr);
  ASSERT_TRUE(drawn);

  std::lock_guard<std::mutex> lock(mutex);
  size_t information = 0;
  std::vector<std::string> alarming, broken;
  for (const Line& line : lines) {
    if (line.priority >= Kx::Foundation::PlatformLog_Warn) alarming.push_back(line.text);
    information += line.priority == Kx::Foundation::PlatformLog_Info;
    if (line.text.empty() || line.text.find('\n') != line.text.size() - 1) broken.push_back(line.text);
  }
  EXPECT_GT(information, 0u) << "the information level lets information through";
  ::testing::Test::RecordProperty("lines", std::to_string(lines.size()));
  ::testing::Test::RecordProperty("error_or_warning", std::to_string(alarming.size()));
  ::testing::Test::RecordProperty("not_one_line", std::to_string(broken.size()));
  alarming.resize(std::min<size_t>(alarming.size(), 20));
  EXPECT_EQ(alarming, std::vector<std::string>{});
  broken.resize(std::min<size_t>(broken.size(), 20));
  EXPECT_EQ(broken, std::vector<std::string>{});
}

// The same on standard error, as a C++ host without a log function has its
// lines: each tagged with its priority's letter, none an error or a warning,
// no line of a message without its tag (before: 12,275 "E/" lines in 71
// frames and 158 untagged ones).
TEST(LogLinesScene, ACleanRunAtTheInformationLevelWritesNoErrorOrWarningToStandardError) {
  std::vector<std::string> lines;
  {
    Kx::Test::StderrCapture capture;
    const ::testing::AssertionResult drawn = DrawTheTown();
    lines = capture.Lines();
    ASSERT_TRUE(drawn);
  }
  const std::regex tagged("[IV]/Koramex Velmara: LogLevel_(Info|Verbose)\\(.*");
  std::vector<std::string> others;
  size_t engine = 0, alarming = 0;
  for (const std::string& line : lines) {
    alarming += line.rfind("E/", 0) == 0 || line.rfind("W/", 0) == 0;
    if (std::regex_match(line, tagged)) {
      ++engine;
    } else if (others.size() < 20) {
      others.push_back(line);
    }
  }
  ::testing::Test::RecordProperty("error_or_warning", std::to_string(alarming));
  ::testing::Test::RecordProperty("others", std::to_string(lines.size() - engine));
  EXPECT_GT(engine, 0u);
  EXPECT_EQ(others, std::vector<std::string>{});
}

}  // namespace
