// What the hostlife program says and writes for a sequence that fails:
// every file under its output folder, and a shrink that chases the rule
// asked for, a line for each try.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "HostLifeCommand.h"
#include "support/TempDir.h"

namespace {

using Kx::Test::HostLifeCommand;
using Kx::Test::HostLifeSequence;

const char* const kWorld =
    "world seed=0 dims=2 raster=none views=1 width=320 height=240 zoom=1.5 drag-dx=12 drag-dy=4 drag-frames=10\n";

HostLifeSequence Sequence(const std::string& actions) {
  std::string error;
  const auto sequence = HostLifeSequence::Parse(kWorld + actions, error);
  EXPECT_TRUE(sequence) << error;
  return sequence.value_or(HostLifeSequence());
}

// Imagery switched on after complete changes the picture: its pictures and
// the sequence go to the output folder; a rule that did not fail is not
// shrunk.
TEST(HostLifeCommand, WritesEveryFileUnderItsOutputFolder) {
  Kx::Test::TempDir out;
  HostLifeCommand::Settings settings;
  settings.out = out.Path() + "/soak";
  std::filesystem::create_directories(settings.out);
  settings.faults.fetchAfterComplete = true;
  settings.shrink = true;
  settings.shrinkRule = "fresh";
  std::ostringstream printed;
  EXPECT_FALSE(HostLifeCommand(settings, printed).Play(Sequence("frames n=5 dt=0.03333333333\n"), "life"));
  const std::string said = printed.str();
  const std::string pictures = settings.out + "/hostlife-0-complete-final";
  EXPECT_NE(said.find("life: complete-final frame "), std::string::npos) << said;
  EXPECT_NE(said.find("(" + pictures + ".actual.png, .expected.png)"), std::string::npos) << said;
  EXPECT_TRUE(std::filesystem::exists(pictures + ".actual.png"));
  EXPECT_TRUE(std::filesystem::exists(pictures + ".expected.png"));
  EXPECT_NE(said.find("life: written to " + settings.out + "/hostlife-0.txt\n"), std::string::npos) << said;
  EXPECT_NE(said.find("life: fresh did not fail: nothing to shrink\n"), std::string::npos) << said;
}

// Two rules fail from the first frames, log-lines first: the shrink asked
// for tilt-bounds shrinks for it, and says how each try went.
TEST(HostLifeCommand, ShrinksTheRuleAskedFor) {
  Kx::Test::TempDir out;
  HostLifeCommand::Settings settings;
  settings.out = out.Path();
  settings.faults.brokenLogLine = true;
  settings.faults.tiltShifted = 120.0;
  settings.shrink = true;
  settings.shrinkRule = "tilt-bounds";
  std::ostringstream printed;
  const HostLifeSequence failing =
      Sequence("frames n=3 dt=0.03333333333\nframes n=4 dt=0.03333333333\nframes n=5 dt=0.03333333333\n");
  EXPECT_FALSE(HostLifeCommand(settings, printed).Play(failing, "life"));
  const std::string said = printed.str();
  ASSERT_LT(said.find("life: log-lines frame "), said.find("life: tilt-bounds frame ")) << said;
  EXPECT_EQ(said.find("shrinking log-lines"), std::string::npos) << said;
  EXPECT_NE(said.find("life: shrinking tilt-bounds: try 1 of at most 60, 2 of 3 actions left, kept, "),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("life: tilt-bounds with 1 of 3 actions, written to " + out.Path() + "/hostlife-0-shrunk.txt\n"),
            std::string::npos)
      << said;
  std::string error;
  const auto shrunk = HostLifeSequence::Read(out.Path() + "/hostlife-0-shrunk.txt", error);
  ASSERT_TRUE(shrunk) << error;
  EXPECT_EQ(shrunk->actions.size(), 1u);
}

}  // namespace
