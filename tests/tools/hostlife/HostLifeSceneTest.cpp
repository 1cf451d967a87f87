// A host's life played at random: each of CI's seeds drawn into a sequence
// of what hosts do and played on whole engines, the rules checked in every
// frame and at the end (HostLifeRules, HostLifeRunner). A failure names the
// seed and each rule that failed, and writes the sequence where
// `hostlife --replay` plays it again.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "HostLifeDraw.h"
#include "HostLifeRunner.h"
#include "support/ImageCompare.h"

namespace {

using Kx::Test::HostLifeDraw;
using Kx::Test::HostLifeRunner;
using Kx::Test::HostLifeSequence;

// The seeds CI plays. Together they play every verb the draw knows.
const unsigned kSeeds[] = {2, 5, 8, 14, 16, 17, 18, 21, 28, 31, 34, 57, 60};

class HostLife : public ::testing::TestWithParam<unsigned> {};

TEST_P(HostLife, KeepsEveryRule) {
  const HostLifeSequence sequence = HostLifeDraw::Draw(GetParam());
  const HostLifeRunner::Result result = HostLifeRunner::Run(sequence);
  if (result.failures.empty()) return;
  std::filesystem::create_directories(Kx::Test::TestOutputFolder());
  const std::string file = Kx::Test::TestOutputFolder() + "/hostlife-" + std::to_string(GetParam()) + ".txt";
  sequence.Write(file);
  ADD_FAILURE() << "seed " << GetParam() << " after " << result.frames << " frames:\n"
                << result.text << "replay: hostlife --replay " << file;
}

INSTANTIATE_TEST_SUITE_P(Seeds, HostLife, ::testing::ValuesIn(kSeeds));

// A sequence written to its file reads back as the same lines.
TEST(HostLifeSequence, ReadsBackAsWritten) {
  const HostLifeSequence drawn = HostLifeDraw::Draw(kSeeds[0]);
  std::string error;
  const auto read = HostLifeSequence::Parse("# a comment\n\n" + drawn.Text(), error);
  ASSERT_TRUE(read) << error;
  EXPECT_EQ(read->Text(), drawn.Text());
  EXPECT_FALSE(HostLifeSequence::Parse("frames n=1\n", error)) << "no world line";
  EXPECT_FALSE(HostLifeSequence::Parse("world seed=1\nframes n\n", error));
  EXPECT_EQ(error, "line 2: \"n\" is not key=value in \"frames n\"");
}

// CI's seeds play every verb the draw knows, and one seed is one sequence.
TEST(HostLifeSequence, CiSeedsPlayEveryVerb) {
  std::set<std::string> played;
  for (unsigned seed : kSeeds) {
    for (const auto& action : HostLifeDraw::Draw(seed).actions) played.insert(action.Verb());
  }
  for (const std::string& verb : HostLifeDraw::Verbs()) EXPECT_TRUE(played.count(verb)) << verb;
  EXPECT_EQ(HostLifeDraw::Draw(kSeeds[1]).Text(), HostLifeDraw::Draw(kSeeds[1]).Text());
}

}  // namespace
