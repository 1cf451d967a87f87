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
// waited for its roads (8), a route cleared (15), fleets grouped and panned
// off screen as the map settles (16), a tilt fingers left (102), pins
// under a fleet's group icons or their counts (51, 72, 1029, 1041, 1084),
// pins under the overview's names (50, 1040), a fleet behind a camera at
// the horizon (1015), a server that never answered (29), a look while
// following (1021), views at rest whose declutter still owed re-tests of
// shown names (50, 70) or tests of candidates (1081), a camera transition
// with nowhere to go (1002), a steep tilt whose frustum passes a tile it
// sees no quarter of (19), group icons that all show one text (1009), a
// fleet under a low camera, its nearest pins short of the near plane (1059),
// pins whose textures load again in a new GL context (60), a 2-D north-up
// map dragged around the point (49), a finger tilting the map around the
// point as the car drives (3156), views over the hill reached from closer
// or farther than where they settle, whose tiles, names, icons and route
// bands follow from the camera, not from what the cache held (2, 6, 1001,
// 1014, 3004, 3025, 3084, 3110), tilted views whose names on the ground
// are built for their own zoom (35, 3008) and that draw no tile whose seen
// quarters see nothing below them, cached or not (35), a view complete within a second
// of its last change whatever the frame rate (1023), a vehicle parked out
// of sight (3046), a pin that stays drawn alone or in a group as the view
// comes to rest (3106), an eye tilted to a degree over the hill after a
// flight (3027) and one tilted there while the server hangs, its view
// drawing no ground and the cache holding a coarse tile under the eye that
// the view neither draws nor asks for (6040), a street upright on screen
// after the map turned, whose name reads the way the angles at rest decide
// (5147, 5240, 6016), and a heading-up map without interaction turning
// with a vehicle that turned after the mode was set (6077), an
// overview whose names on a tile reloaded by a merged document are built
// for the new answer, though a build was asked for the old one (6064),
// a vehicle coming to rest whose road names are tested at once (5229),
// a camera that left the hill for a place the view draws no ground at,
// standing at the height a view made there stands at (7021), and a stack
// of pins drawn in the placement's order, not by their addresses (9285).
const unsigned kSeeds[] = {2,    6,    7,    8,    10,   12,   13,   14,   15,   16,   19,   20,   28,   29,   31,
                           35,   36,   48,   49,   50,   51,   57,   60,   70,   72,   102,  1001, 1002, 1009, 1014,
                           1015, 1021, 1023, 1029, 1040, 1041, 1059, 1081, 1084, 3004, 3008, 3025, 3027, 3046, 3084,
                           3106, 3110, 3156, 5147, 5229, 5240, 6016, 6040, 6064, 6077, 7021, 9285};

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

// A car told to drive as the life ends, before a frame gave it a fix, is
// not waited for: the end does not wait for a car that never stood
// anywhere to stand still.
TEST(HostLifePaths, ACarToldToDriveAsTheLifeEndsIsNotWaitedFor) {
  ExpectKeepsEveryRule(
      "world seed=1056 dims=3 raster=none views=1 width=320 height=240 zoom=2.28 drag-dx=9 drag-dy=2 drag-frames=10\n"
      "vehicle kind=drive from=220 speed=68\n");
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

// A fleet zoomed and dragged about, then a second fleet as the map
// settles: the pins the camera left behind leave the placement together,
// and the still picture is final within a second of its last change.
TEST(HostLifePaths, PinsTheCameraLeftBehindKeepNoStillPictureFromFinal) {
  ExpectKeepsEveryRule(
      "world seed=16 dims=3 raster=none views=2 width=320 height=240 zoom=1.76 drag-dx=10 drag-dy=-7 drag-frames=11\n"
      "vehicle kind=drive from=1628 speed=63\n"
      "fleet id=1098 n=87 x=20 y=89 w=120 h=120 size=25 seed=32829\n"
      "zoom by=1 time=1\n"
      "frames n=48 dt=0.03333333333\n"
      "zoom by=-1 time=1\n"
      "frames n=55 dt=0.03333333333\n"
      "touch fingers=1 hz=60 stamps=advance x=40 y=120 dx=4 dy=0 frames=20 dt=0.01666666667 lift=hold\n"
      "frames n=70 dt=0.03333333333\n"
      "touch fingers=1 hz=60 stamps=advance x=120 y=120 dx=-4 dy=0 frames=20 dt=0.01666666667 lift=hold\n"
      "frames n=61 dt=0.03333333333\n"
      "fleet id=1185 n=35 x=20 y=51 w=120 h=120 size=27 seed=46207\n");
}

// Over the hill's terrain, the view that first looked from closer and from
// farther settles on the tiles, and the names and icons on them, that a
// fresh engine looking straight there draws: a tile's box takes its heights
// from its parent's heightmap, whatever the cache held. North slope looking
// east, and looking north from farther.
TEST(HostLifePaths, OverTerrainTheWayThereLeavesTheTilesAFreshViewDraws) {
  ExpectKeepsEveryRule(
      "world seed=6 dims=3 raster=terrain-aerial views=1 width=320 height=240 zoom=1.0 drag-dx=15 drag-dy=-8 "
      "drag-frames=10\n"
      "tilt deg=-20\n"
      "look lat=43.5117945 lon=-31.2639034 heading=90 time=0\n"
      "zoom level=-1.73 time=0\n"
      "frames n=40 dt=0.1\n"
      "zoom level=1.77 time=0\n"
      "frames n=40 dt=0.1\n"
      "zoom level=-0.23 time=0\n"
      "frames n=2 dt=0.1\n");
  ExpectKeepsEveryRule(
      "world seed=1014 dims=3 raster=terrain-aerial views=1 width=320 height=240 zoom=1.0 drag-dx=15 drag-dy=-8 "
      "drag-frames=10\n"
      "tilt deg=-20\n"
      "look lat=43.5049081 lon=-31.2700081 heading=0 time=0\n"
      "zoom level=2.02 time=0\n"
      "frames n=40 dt=0.1\n"
      "zoom level=0.02 time=0\n"
      "frames n=2 dt=0.1\n");
}

// Tilted to a degree over the hill after a flight there, the eye stands
// clear of the ground under it at the tilt a fresh engine finds, and keeps
// it when its tiles load again: that ground is the heightmap the view asks
// for under the eye, not a tile the flight left in the cache.
TEST(HostLifePaths, TheEyeOverTheHillKeepsTheTiltAFreshViewFinds) {
  ExpectKeepsEveryRule(
      "world seed=3027 dims=3 raster=none views=1 width=320 height=240 zoom=1.45 drag-dx=15 drag-dy=-4 "
      "drag-frames=11\n"
      "raster mode=terrain-aerial\n"
      "look lat=43.49894 lon=-31.27 heading=176 time=1\n"
      "zoom level=2.33 time=0.5\n"
      "tilt deg=-1\n");
}

// A fleet's pin just off the top edge of a straight-down view low over the
// terrain, after fingers zoomed and flung there: it stands on the ground
// drawn nearest to it, as a fresh engine's does, not at the height of a
// tile drawn under it on the way, which would leave its icon out of view.
TEST(HostLifePaths, APinOffTheDrawnTilesStandsWhereAFreshViewShowsIt) {
  ExpectKeepsEveryRule(
      "world seed=72 dims=2 raster=terrain-aerial views=1 width=320 height=240 zoom=0.05 drag-dx=15 drag-dy=3 "
      "drag-frames=11\n"
      "fleet id=1001 n=25 x=100 y=60 w=200 h=120 size=28 seed=58049\n"
      "pin-disable id=1005 by=handle\n"
      "finger-down fingers=2 hz=240 stamps=advance x=122 y=88 dt=0.01666666667\n"
      "finger-move dx=10 dy=-6 frames=2 spread=1 turn=-0.4\n"
      "touch fingers=2 hz=60 stamps=back x=77 y=75 dx=-6 dy=-5 frames=20 dt=0.01666666667 lift=fling spread=-5 "
      "turn=1.5 pair=tilt\n");
}

// A fleet grouped, then a document that gives group icons a text: the
// icons already shown take it, as a fresh engine's and those after a new
// GL context do.
TEST(HostLifePaths, AMergedDocumentGivesTheGroupIconsShownItsLook) {
  ExpectKeepsEveryRule(
      "world seed=3283 dims=2 raster=none views=1 width=320 height=240 zoom=1.89 drag-dx=10 drag-dy=0 "
      "drag-frames=10\n"
      "fleet id=1001 n=41 x=87 y=88 w=200 h=120 size=26 seed=83092\n"
      "frames n=30 dt=0.03333333333\n"
      "merge doc=group-text\n"
      "frames n=10 dt=0.03333333333\n");
}

// The vehicle's first fix parks it far off both views: its accuracy circle
// eases to its radius out of sight, and the pictures, which it never
// changes, are complete within a second.
TEST(HostLifePaths, AVehicleParkedOutOfSightHoldsNoPictureFromFinal) {
  ExpectKeepsEveryRule(
      "world seed=3046 dims=3 raster=none views=2 width=320 height=240 zoom=1.61 drag-dx=14 drag-dy=-9 "
      "drag-frames=9\n"
      "frames n=146 dt=0.03333333333\n"
      "vehicle kind=park at=30\n");
}

// Fingers tilt a map the car drives under by what they move, the speed's
// tilt apart: two fingers in pan-and-zoom and one around the point, each
// tilting down and then up towards the horizon; and the pair's and the
// orbit's tilts stay as they left them, as a fresh engine given them draws.
TEST(HostLifePaths, FingersTiltTheMapByWhatTheyMoveWhileTheCarDrives) {
  ExpectKeepsEveryRule(
      "world seed=0 dims=3 raster=none views=1 width=320 height=240 zoom=1.5 drag-dx=12 drag-dy=4 drag-frames=10\n"
      "vehicle kind=drive from=500 speed=25\n"
      "frames n=60 dt=0.03333333333\n"
      "touch fingers=2 hz=60 stamps=advance x=100 y=120 dx=0 dy=4 frames=4 dt=0.01666666667 lift=hold pair=tilt\n"
      "frames n=20 dt=0.03333333333\n"
      "touch fingers=2 hz=120 stamps=batch x=100 y=160 dx=0 dy=-6 frames=6 dt=0.01666666667 lift=fling pair=tilt\n"
      "frames n=20 dt=0.03333333333\n"
      "mode interaction=rotate\n"
      "frames n=30 dt=0.03333333333\n"
      "touch fingers=1 hz=60 stamps=advance x=160 y=80 dx=0 dy=3 frames=3 dt=0.01666666667 lift=hold\n"
      "frames n=20 dt=0.03333333333\n"
      "touch fingers=1 hz=60 stamps=advance x=160 y=120 dx=0 dy=-3 frames=6 dt=0.01666666667 lift=fling\n"
      "frames n=40 dt=0.03333333333\n");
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
