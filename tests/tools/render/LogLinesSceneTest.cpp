// The town drawn as the render command draws it, at the information level a
// host sets to see more: every line the engine logs is at its own level's
// priority and is one line, and a clean run sends none at error or warning
// priority, to a host that takes the lines itself (SetLogLines) as to one
// whose lines go to standard error. Nor do the routine cancels of a clean
// run: an engine ended, or a camera moved away, while answers are on their
// way.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "RenderEngine/KxMapHostServices.h"
#include "TownScene.h"
#include "foundation/PlatformLog.h"
#include "foundation/Topic.h"
#include "render/RenderScene.h"
#include "support/HeldAnswers.h"
#include "support/LogCapture.h"
#include "support/ProjectFolders.h"
#include "support/StderrCapture.h"
#include "support/TimeLimit.h"
#include "support/TownFolder.h"
#include "support/TownManifest.h"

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

// Every topic at `level` while it lives, then all back at the default.
class AllTopicsAt {
 public:
  explicit AllTopicsAt(Kx::Foundation::LogLevel level) { Kx::Foundation::Topic::SetAllLevels(level); }
  ~AllTopicsAt() { Kx::Foundation::Topic::SetAllLevels(Kx::Foundation::LogLevel_Warning); }
  AllTopicsAt(const AllTopicsAt&) = delete;
  AllTopicsAt& operator=(const AllTopicsAt&) = delete;
};

// The captured lines at error or warning priority, the first 20.
std::vector<std::string> Alarming(const Kx::Test::LogCapture& log) {
  std::vector<std::string> alarming;
  for (const Kx::Test::LogCapture::Line& line : log.Lines()) {
    if (line.priority >= Kx::Foundation::PlatformLog_Warn && alarming.size() < 20) alarming.push_back(line.text);
  }
  return alarming;
}

// What a town scene holds: the view document and the server's paths whose
// answers wait; whether the tiles are drawn meanwhile (a view keeps drawn
// tiles it moved away from a while, and their requests with them).
struct Holding {
  const char* name;
  const char* viewJson;
  std::vector<std::string> paths;
  bool drawn;
};

// The town's answers of kinds that load with the first tiles: roads; traffic
// and landmarks, which come once the roads are in; imagery; terrain
// heightmaps and their imagery.
std::vector<Holding> Holdings(const Kx::Tools::TownManifest& town) {
  return {
      {"roads", "town-view.json", {"/" + town.vectorFolder + "/"}, false},
      {"traffic and landmarks", "town-view.json", {"/" + town.trafficFolder, "/landmark/"}, true},
      {"imagery", "town-aerial-view.json", {"/tiles/"}, false},
      {"terrain", "town-terrain-view.json", {"/2.0/US/", "/tiles/"}, false},
  };
}

// The small town, the answers on `holding`'s paths held until the object
// ends, framed until `count` transfers wait for them at once.
class HeldTown {
 public:
  ::testing::AssertionResult Open(const Holding& holding, size_t count) {
    ::testing::AssertionResult opened = Kx::Test::OpenSmallTown(
        m_host, Kx::Test::SourceFolder() + "/tools/render/" + holding.viewJson);
    if (!opened) return opened;
    const auto notFound = [](const Kx::Tools::RecordedRequest&) { return Kx::Tools::ScriptedResponse::Status(404); };
    for (const std::string& path : holding.paths) m_host.Server()->SetHandler(path, m_held.Hold(notFound));
    // A camera that jumps is there at once.
    m_host.Engine().SetTransitionTime(m_host.View(), 0);
    const auto deadline = std::chrono::steady_clock::now() + Kx::Test::TimeLimit(std::chrono::seconds(60));
    while (m_held.Waiting() < count) {
      if (std::chrono::steady_clock::now() > deadline)
        return ::testing::AssertionFailure() << m_held.Waiting() << " transfers waiting, not " << count;
      m_host.Frame();
    }
    return ::testing::AssertionSuccess();
  }

  Kx::Tools::SceneHost& Host() { return m_host; }
  Kx::Test::HeldAnswers& Held() { return m_held; }

 private:
  // Destroyed first: the answers go before the server stops.
  Kx::Tools::SceneHost m_host;
  Kx::Test::HeldAnswers m_held;
};

const size_t kInFlight = 4;
const char* const kCanceled = "(KxNetworkResourceProxy): canceled: ";

// Before: one "W/... canceled: <URL>" a transfer.
TEST(LogLinesScene, AnEngineEndedWithAnswersInFlightLogsNoErrorOrWarning) {
  Kx::Tools::TownManifest town;
  std::string error;
  ASSERT_TRUE(Kx::Tools::LoadTownManifest(Kx::Tools::TownFolder(), &town, &error)) << error;
  for (const Holding& holding : Holdings(town)) {
    SCOPED_TRACE(holding.name);
    HeldTown scene;
    ASSERT_TRUE(scene.Open(holding, kInFlight));
    const AllTopicsAt everything(Kx::Foundation::LogLevel_Verbose);
    Kx::Test::LogCapture log;
    scene.Host().EndEngine();
    EXPECT_GE(log.Count(kCanceled), kInFlight) << "the transfers were cut short";
    EXPECT_EQ(Alarming(log), std::vector<std::string>{});
  }
}

// The camera jumps far from the town while its tiles load, and back: the
// view cancels the tiles it no longer shows, their downloads go on to fill
// the cache, and the tiles asked for again wait for those downloads. Before:
// one "W/... duplicate request" a tile asked for again.
TEST(LogLinesScene, ACameraMovedWhileTilesLoadLogsNoErrorOrWarning) {
  Kx::Tools::TownManifest town;
  std::string error;
  ASSERT_TRUE(Kx::Tools::LoadTownManifest(Kx::Tools::TownFolder(), &town, &error)) << error;
  for (const Holding& holding : Holdings(town)) {
    if (holding.drawn) continue;
    SCOPED_TRACE(holding.name);
    HeldTown scene;
    ASSERT_TRUE(scene.Open(holding, kInFlight));
    IKxMapEngine& engine = scene.Host().Engine();
    const IKxMapEngine::View* view = scene.Host().View();
    const AllTopicsAt everything(Kx::Foundation::LogLevel_Verbose);
    Kx::Test::LogCapture log;
    const auto frameUntil = [&](const std::string& line, size_t count) {
      const auto deadline = std::chrono::steady_clock::now() + Kx::Test::TimeLimit(std::chrono::seconds(30));
      while (log.Count(line) < count && std::chrono::steady_clock::now() < deadline) scene.Host().Frame();
      return log.Count(line) >= count;
    };
    engine.LookAt(view, town.centre.lat + 1, town.centre.lon + 1, 0);
    // Not every held transfer need be cancelled: a coarse tile may cover
    // both places, and which tiles were first in flight depends on the
    // machine.
    ASSERT_TRUE(frameUntil("(KxNetworkResourceProxy): canceling request: ", 1));
    engine.LookAt(view, town.centre.lat, town.centre.lon, 0);
    ASSERT_TRUE(frameUntil("(KxNetworkResourceProxy): joining the transfer in flight: ", 1));
    scene.Held().Release();
    EXPECT_TRUE(Kx::Test::FrameUntilComplete(scene.Host()));
    EXPECT_EQ(Alarming(log), std::vector<std::string>{});
  }
}

}  // namespace
