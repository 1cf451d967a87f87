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

// The seeds CI plays. Together they play every verb the draw knows and the
// lives users live: a view made after a fix (13), a re-route (12), a fast
// car followed (13), a low tilt over the hill (31), calls under the
// fingers (12, 14), a touch taken back (14, 20), a fleet zoomed and panned
// (20), a refreshed layer (14), a still map (36), names of tiles that
// came in another order (10, 31), icons of equal rank (28), a view that
// waited for its roads (8), a route cleared (15), a tilt fingers left
// (102), a steep tilt whose frustum passes a tile it sees no quarter of
// (19, 2) and group icons that all show one text (1009).
const unsigned kSeeds[] = {2, 7, 8, 10, 12, 13, 14, 15, 19, 20, 28, 31, 36, 48, 57, 102, 1009};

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

// Named by the seed, so that a filter such as KeepsEveryRule/37 plays seed 37.
INSTANTIATE_TEST_SUITE_P(Seeds, HostLife, ::testing::ValuesIn(kSeeds),
                         [](const ::testing::TestParamInfo<unsigned>& info) { return std::to_string(info.param); });

// Plays a written sequence, which must keep every rule.
void ExpectKeepsEveryRule(const std::string& text) {
  std::string error;
  const auto sequence = HostLifeSequence::Parse(text, error);
  ASSERT_TRUE(sequence) << error;
  const HostLifeRunner::Result result = HostLifeRunner::Run(*sequence);
  EXPECT_TRUE(result.failures.empty()) << result.text;
}

// Road labels stand at the end of their road nearer the vehicle when a view
// follows it, else halfway: a view that flew over the town before it
// followed the vehicle settles on the labels a fresh engine following it
// from the start shows, and keeps them when its context is replaced.
TEST(HostLifePaths, RoadLabelsAtRestFollowTheStateNotTheWayThere) {
  ExpectKeepsEveryRule(
      "world seed=8 dims=3 raster=aerial views=2 width=320 height=240 zoom=1.06 drag-dx=8 drag-dy=2 drag-frames=10\n"
      "fit lat1=43.519275 lon1=-31.257225 lat2=43.515105 lon2=-31.253055 time=2\n"
      "frames n=40 dt=0.1\n"
      "look lat=43.51 lon=-31.27 heading=113 time=0.5\n"
      "frames n=6 dt=0.03333333333\n"
      "mode interaction=follow\n");
}

// Pins the host hid or disabled, by handle or by id, stay out of the
// picture of a fresh engine given the final state, as they are out of the
// driven one's.
TEST(HostLifePaths, PinsHiddenOrDisabledStayOutOfTheFreshPicture) {
  ExpectKeepsEveryRule(
      "world seed=37 dims=3 raster=none views=1 width=320 height=240 zoom=2.15 drag-dx=-16 drag-dy=-9 drag-frames=8\n"
      "pin-add id=1001 x=80 y=120 size=47 style=poi\n"
      "pin-add id=1002 x=160 y=180 size=47 style=poi\n"
      "pin-add id=1003 x=240 y=120 size=31 style=group\n"
      "frames n=10 dt=0.03333333333\n"
      "pin-hide id=1001 by=handle\n"
      "pin-disable id=1002 by=id\n"
      "pin-disable id=1003 by=handle\n");
}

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
