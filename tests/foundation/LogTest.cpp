/*
 * Drives the engine's log statements and their topics, and checks what reaches the platform log. A
 * test makes a Topic, may set its level, starts a LogCapture, writes through KX_LOG or
 * KX_LOG_HERE, and reads the captured lines with their tag, priority and text. Topic levels are
 * shared by name for the whole process, so the fixture puts them back after each test and the
 * tests mostly use topic names of their own.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "foundation/Log.h"
#include "support/LogCapture.h"

using namespace Kx::Foundation;
using Kx::Test::LogCapture;

namespace {

// Restores every level after a test that changes them.
class LogTest : public ::testing::Test {
 protected:
  // New topics take the level last given to SetAllLevels, so this also restores the starting level
  // of topics that a later test registers.
  void TearDown() override { Topic::SetAllLevels(LogLevel_Warning); }
};

TEST_F(LogTest, LineHasLevelTopicMessageAndNewlineUnderTheEngineTag) {
  Topic topic("KxMapEngine");
  topic.SetLevel(LogLevel_Info);
  LogCapture capture;
  KX_LOG(topic, LogLevel_Info) << "hello " << 42;
  auto lines = capture.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "LogLevel_Info(KxMapEngine): hello 42\n");
  EXPECT_EQ(lines[0].tag, "Koramex Velmara");
}

// A host that keeps the platform log's errors (logcat's "*:E", "E/" on
// standard error) sees the engine's errors among them, and its warnings
// among the warnings.
TEST_F(LogTest, EachLineGoesOutAtThePriorityOfItsLevel) {
  Topic topic("LogTestPriority");
  topic.SetLevel(LogLevel_Verbose);
  LogCapture capture;
  KX_LOG(topic, LogLevel_Error) << "e";
  KX_LOG(topic, LogLevel_Warning) << "w";
  KX_LOG(topic, LogLevel_Info) << "i";
  KX_LOG(topic, LogLevel_Verbose) << "v";
  KX_LOG_HERE(LogLevel_Error) << "here";
  std::vector<int> priorities;
  for (const LogCapture::Line& line : capture.Lines()) priorities.push_back(line.priority);
  EXPECT_EQ(priorities, (std::vector<int>{PlatformLog_Error, PlatformLog_Warn, PlatformLog_Info, PlatformLog_Verbose,
                                          PlatformLog_Error}));
}

// Each statement is one line of the platform log, ending in one line break,
// whatever breaks its message holds: a reader or a host's filter never sees
// a line without tag and priority, nor an empty one.
TEST_F(LogTest, EachStatementIsOneLineEndingInOneBreak) {
  Topic topic("LogTestOneLine");
  const struct {
    const char* message;
    const char* line;
  } cases[] = {
      {"requesting from network\ncache status: not in store",
       "requesting from network; cache status: not in store"},
      {"  glDisable(GL_SCISSOR_TEST) <- GL_INVALID_ENUM\n", "  glDisable(GL_SCISSOR_TEST) <- GL_INVALID_ENUM"},
      {"Expected one of: \n\tbillboard_label\n\tflat_point\n", "Expected one of: billboard_label; flat_point"},
      {"a\r\n\r\nb\n\n", "a; b"},
      {"over 64x64.\nH:100 W:60", "over 64x64. H:100 W:60"},
  };
  // A run of line breaks, with the blanks after it, becomes one separator, and breaks at the end
  // vanish: "a\r\n\r\nb\n\n" gives "a; b". The separator is a plain space where the text before it
  // ends in punctuation, as after "64x64." or "one of:", and blanks at the start of the message
  // stay.
  for (const auto& c : cases) {
    LogCapture capture;
    KX_LOG(topic, LogLevel_Error) << c.message;
    ASSERT_EQ(capture.Texts().size(), 1u);
    EXPECT_EQ(capture.Texts()[0], std::string("LogLevel_Error(LogTestOneLine): ") + c.line + "\n") << c.message;
  }
}

TEST_F(LogTest, FormatDirectivesArriveUnchanged) {
  Topic topic("LogTestPercent");
  LogCapture capture;
  // Used as a printf format, this message would make %s and %d read arguments that were not passed
  // and %n write through one, so it must travel as data.
  KX_LOG(topic, LogLevel_Error) << "100% %s %d %n";
  ASSERT_EQ(capture.Texts().size(), 1u);
  EXPECT_EQ(capture.Texts()[0], "LogLevel_Error(LogTestPercent): 100% %s %d %n\n");
}

TEST_F(LogTest, TopicLevelFiltersAndIsSharedByName) {
  Topic a("LogTestFilter");
  Topic b("LogTestFilter");
  a.SetLevel(LogLevel_Error);
  EXPECT_TRUE(b.IsEnabled(LogLevel_Error));
  EXPECT_FALSE(b.IsEnabled(LogLevel_Warning));
  EXPECT_FALSE(b.IsDisabled());
  LogCapture capture;
  KX_LOG(b, LogLevel_Warning) << "dropped";
  KX_LOG(b, LogLevel_Error) << "kept";
  EXPECT_EQ(capture.Texts(), std::vector<std::string>{"LogLevel_Error(LogTestFilter): kept\n"});
  a.SetLevel(LogLevel_Disabled);
  EXPECT_TRUE(b.IsDisabled());
  EXPECT_FALSE(b.IsEnabled(LogLevel_Error));
}

TEST_F(LogTest, DefaultAndNamedTopics) {
  EXPECT_EQ(Topic().GetName(), "default");
  EXPECT_EQ(Topic(nullptr).GetName(), "default");
  EXPECT_EQ(Topic("").GetName(), "");
  EXPECT_EQ(Topic::GetDefaultTopic()->GetName(), "default");
}

TEST_F(LogTest, NewTopicsTakeTheDefaultLevelAndRegisteringAgainKeepsTheLevel) {
  Topic first("LogTestLevelTwo");
  EXPECT_EQ(first.GetLevel(), LogLevel_Warning);
  first.SetLevel(LogLevel_Verbose);
  // A second Topic of the same name finds the level already registered, so Verbose stays instead
  // of falling back to Warning.
  EXPECT_EQ(Topic("LogTestLevelTwo").GetLevel(), LogLevel_Verbose);
  Topic::SetAllLevels(LogLevel_Info);
  EXPECT_EQ(Topic("LogTestRegisteredAfterSetAll").GetLevel(), LogLevel_Info);
}

TEST_F(LogTest, SetAllLevelsReachesEveryTopicUnclamped) {
  Topic a("LogTestAllA");
  Topic b("LogTestAllB");
  a.SetLevel(LogLevel_Error);
  // 7 lies above the named levels and is stored as it is. A line passes when its level is not
  // above the topic's, so Verbose passes even on the topic that was at Error.
  Topic::SetAllLevels(static_cast<LogLevel>(7));
  for (const Topic& t : Topic::GetTopics()) EXPECT_EQ(static_cast<int>(t.GetLevel()), 7) << t.GetName();
  EXPECT_TRUE(a.IsEnabled(LogLevel_Verbose));
  std::ostringstream os;
  os << static_cast<LogLevel>(7) << "," << LogLevel_Disabled << "," << LogLevel_Verbose;
  EXPECT_EQ(os.str(), "Unknown Log Level,LogLevel_Disabled,LogLevel_Verbose");
}

TEST_F(LogTest, TopicsListInByteWiseNameOrder) {
  // The temporary Topic objects end here, but their names stay registered and show up in
  // GetTopics.
  Topic("KxMapConf");
  Topic("defaultX");
  std::vector<std::string> names;
  for (const Topic& t : Topic::GetTopics()) names.push_back(t.GetName());
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  // Byte order puts capitals first: 'K' is 0x4B and 'd' is 0x64, so KxMapConf precedes default,
  // and default precedes defaultX as its prefix.
  auto pos = [&](const std::string& n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
  EXPECT_LT(pos("KxMapConf"), pos("default"));
  EXPECT_LT(pos("default"), pos("defaultX"));
}

TEST_F(LogTest, ManipulatorsAndSourcePositionForm) {
  Topic topic("LogTestHex");
  LogCapture capture;
  // The base set by hex lasts until std::dec: 255 prints as ff, and without std::dec the 10 would
  // print as a.
  KX_LOG(topic, LogLevel_Error) << hex << 255 << " " << std::dec << 10;
  KX_LOG_HERE(LogLevel_Error) << "here";
  auto texts = capture.Texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], "LogLevel_Error(LogTestHex): ff 10\n");
  EXPECT_NE(texts[1].find("LogTest.cpp:"), std::string::npos);
  EXPECT_NE(texts[1].find("): here\n"), std::string::npos);
}

}  // namespace
