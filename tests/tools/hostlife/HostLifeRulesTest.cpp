// The driver's own tests: each rule fails, named, on a short life of a
// host that breaks it, through a fault of the host switched on in the
// model (HostLifeModel::Faults); the gestures are a hand's; the model keeps
// what the engine keeps.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "HostLifeDrawn.h"
#include "HostLifeModel.h"
#include "HostLifePlayer.h"
#include "HostLifeRuleList.h"
#include "HostLifeRules.h"
#include "HostLifeRunner.h"
#include "HostLifeTouch.h"
#include "RenderEngine/Engine/KxMapEngine.h"
#include "TownScene.h"
#include "support/TempDir.h"
#include "support/TimeLimit.h"
#include "support/TownFolder.h"

namespace {

using Kx::Test::HostAction;
using Kx::Test::HostLifeModel;
using Kx::Test::HostLifeRunner;
using Kx::Test::HostLifeSequence;
using Kx::Test::HostLifeTouch;
using Faults = HostLifeModel::Faults;

const char* const kWorld =
    "world seed=0 dims=2 raster=none views=1 width=320 height=240 zoom=1.5 drag-dx=12 drag-dy=4 drag-frames=10\n";

// A frame's bound in this build, seconds.
double FrameBound() {
  return Kx::Test::HostLifeRules::kFrameSeconds * double(Kx::Test::TimeLimit(std::chrono::seconds(1)).count());
}

struct RuleCase {
  const char* name;
  std::function<void(Faults&)> faults;
  std::string actions;
  // The rules that must fail, and what the first must say of each.
  std::vector<std::pair<std::string, std::string>> fail;
  // The end's rules, and the one whose failure ends the run.
  bool end = false;
  std::string stopAt;
};

// Named by its case in test names and failures.
void PrintTo(const RuleCase& rule, std::ostream* out) { *out << rule.name; }

class HostLifeRule : public ::testing::TestWithParam<RuleCase> {};

TEST_P(HostLifeRule, FailsNamedOnTheFaultThatBreaksIt) {
  const RuleCase& rule = GetParam();
  std::string error;
  const auto sequence = HostLifeSequence::Parse(kWorld + rule.actions, error);
  ASSERT_TRUE(sequence) << error;
  Faults faults;
  rule.faults(faults);
  // frame-wall is judged here as on a quiet machine: the fault's wait is
  // many times any wait for a core.
  HostLifeRunner::Settings settings{rule.stopAt, faults, rule.end};
  settings.frameWall = true;
  const HostLifeRunner::Result result = HostLifeRunner::Run(*sequence, settings);
  for (const auto& failure : result.failures)
    EXPECT_TRUE(Kx::Test::HostLifeRuleList::Find(failure.rule)) << failure.rule << " is not in HostLifeRuleList";
  for (const auto& expected : rule.fail) {
    const auto failure = std::find_if(result.failures.begin(), result.failures.end(),
                                      [&](const auto& failure) { return failure.rule == expected.first; });
    ASSERT_NE(failure, result.failures.end()) << expected.first << " did not fail:\n" << result.text;
    EXPECT_NE(failure->text.find(expected.second), std::string::npos)
        << expected.first << " does not say \"" << expected.second << "\": " << failure->text;
  }
}

const char* const kFingersTakenBack =
    "finger-down fingers=1 hz=60 stamps=advance x=120 y=120 dt=0.01666666667\n"
    "finger-move dx=14 dy=0 frames=8\n"
    "finger-cancel\n";

const RuleCase kRuleCases[] = {
    {"FramesOfAFaultyHost",
     [](Faults& f) {
       f.fixNotSent = true;
       f.busyFrameSeconds = 1.2 * FrameBound();
       f.heldFrameSeconds = 1.3 * FrameBound();
       f.groundRaised = 1e5;
       f.modeNotSent = true;
     },
     "vehicle kind=park at=800\nframes n=3 dt=0.03333333333\nmode interaction=follow\n"
     "touch fingers=1 hz=60 stamps=advance x=160 y=120 dx=8 dy=0 frames=8 dt=0.01666666667 lift=hold\n"
     "frames n=150 dt=0.03333333333\n",
     {{"vehicle", "main view: the vehicle reported"},
      {"frame-cpu", "of the host thread's CPU"},
      {"frame-wall", "blocked in"},
      {"frame-wall", "HostLifeFaultyHost::Play"},
      {"ground", "main view: the eye at"},
      {"follow-lift", "while following: the camera"}}},
    {"APinOfTheOverviewNeverMade", [](Faults& f) { f.pinNotMade = true; },
     "view-add\npin-add id=1001 x=80 y=120 size=32 style=poi view=overview\nframes n=120 dt=0.03333333333\n",
     {{"drawn", "overview: pin 1001 (poi, 32 px)"}}},
    {"PinsMadeThrice", [](Faults& f) { f.pinCopies = 3; },
     "pin-add id=1001 x=60 y=60 size=20 style=poi\npin-add id=1002 x=120 y=60 size=20 style=poi\n"
     "pin-add id=1003 x=180 y=60 size=20 style=poi\npin-add id=1004 x=240 y=60 size=20 style=poi\n"
     "pin-add id=1005 x=60 y=160 size=20 style=poi\nframes n=5 dt=0.03333333333\n"
     "pin-remove id=1001\npin-remove id=1002\npin-remove id=1003\npin-remove id=1004\npin-remove id=1005\n"
     "frames n=31 dt=0.03333333333\n",
     {{"objects-bounded", "0 pins alive"}}},
    {"LeaksOnceComplete",
     [](Faults& f) {
       f.leakOnceComplete = true;
       f.glLeakOnceComplete = 60;
     },
     "frames n=200 dt=0.03333333333\n", {{"memory-bounded", "MiB of heap"}, {"gl-bounded", "GL objects against"}}},
    {"ALookNeverSent", [](Faults& f) { f.lookNotSent = true; },
     "look lat=43.512 lon=-31.268 heading=0 time=0\nframes n=100 dt=0.03333333333\n",
     {{"last-call", "from the host's last call \"look lat=43.512"}}},
    {"ATouchTakenBackLeftDown", [](Faults& f) { f.takeBackNotSent = true; },
     std::string(kFingersTakenBack) +
         "frames n=10 dt=0.03333333333\nlook lat=43.512 lon=-31.268 heading=0 time=0\nframes n=100 dt=0.03333333333\n",
     {{"last-call", "the host's last call \"look"}}},
    {"ATouchTakenBackFlings", [](Faults& f) { f.takeBackFlings = true; },
     std::string(kFingersTakenBack) + "frames n=60 dt=0.03333333333\n",
     {{"taken-back", "after the system took the gesture back"}}},
    {"CompleteBelievedLate", [](Faults& f) { f.completeLate = 2.0; }, "frames n=5 dt=0.03333333333\n",
     {{"complete-soon", "s after the picture last changed"}}, true, "complete-soon"},
    {"ThePictureChangedAfterComplete",
     [](Faults& f) {
       f.changeAfterComplete = true;
       f.fetchAfterComplete = true;
     },
     "pin-add id=1001 x=160 y=120 size=32 style=poi\nframes n=5 dt=0.03333333333\n",
     {{"complete-final", "200 frames after complete"}, {"complete-requests", "requests reached the server"}}, true,
     "complete-requests"},
    {"AFreshEngineWithoutTheSmallPin", [](Faults& f) { f.freshWithoutAPin = true; },
     "pin-add id=1001 x=160 y=120 size=16 style=poi\nframes n=5 dt=0.03333333333\n", {{"fresh", "no pin 1001"}}, true,
     "fresh"},
    {"ATiltPastTheLowerBound", [](Faults& f) { f.tiltShifted = 120.0; }, "frames n=3 dt=0.03333333333\n",
     {{"tilt-bounds", "main view: drawn at tilt"}}},
    {"ATiltingPairNeverSent", [](Faults& f) { f.tiltNotSent = true; },
     "touch fingers=2 hz=60 stamps=advance x=100 y=150 dx=0 dy=-6 frames=8 dt=0.01666666667 lift=hold pair=tilt\n"
     "frames n=10 dt=0.03333333333\n",
     {{"gesture-tilt", "main view: the fingers asked"}}},
    {"ALineOfTwoLines", [](Faults& f) { f.brokenLogLine = true; }, "frames n=3 dt=0.03333333333\n",
     {{"log-lines", "a line of several lines: \"a first line"}}},
    {"AFailedGLCall", [](Faults& f) { f.glFailureLogged = true; }, "frames n=3 dt=0.03333333333\n",
     {{"log-lines", "a GL call failed"}}},
    {"AFlingDraggedAtHalfSpeed", [](Faults& f) { f.flingHalfSpeed = true; }, "frames n=5 dt=0.03333333333\n",
     {{"fling-agrees", "glides"}}, true, "fling-agrees"},
};

INSTANTIATE_TEST_SUITE_P(Faults, HostLifeRule, ::testing::ValuesIn(kRuleCases),
                         [](const ::testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

// As CI plays them, frames are not judged by their wall time: a frame that
// waits on another thread (as the host waits on a worker that waits for a
// core on a busy machine) fails no rule, and its time is measured.
TEST(HostLifeFrameWallRule, IsNotJudgedUnlessAskedButMeasured) {
  std::string error;
  const auto sequence = HostLifeSequence::Parse(std::string(kWorld) + "frames n=3 dt=0.03333333333\n", error);
  ASSERT_TRUE(sequence) << error;
  Faults faults;
  faults.heldFrameSeconds = 1.3 * FrameBound();
  const HostLifeRunner::Result result = HostLifeRunner::Run(*sequence, {"", faults, false});
  EXPECT_FALSE(result.Failed("frame-wall")) << result.text;
  EXPECT_GT(result.longestFrameWall, FrameBound());
}

// A pin may lose to what ranks before it and covers it: a fleet's group
// icon reaching over a poi with its picture or its count. A pin behind the
// eye (its bounds projected mirrored onto the screen) or nearer than the
// near plane is on no screen; a view without a road tile places nothing.
// The drawn rule asks none of these to be drawn.
TEST(HostLifeDrawnRule, ExcusesAPinUnderABetterGroupIconBehindTheEyeOrOfAViewThatPlacesNothing) {
  const char* const lives[] = {
      // A 20 px poi the corner of a 40 px group icon reaches over.
      "world seed=27 dims=3 raster=terrain-aerial views=1 width=320 height=240 zoom=0.73 drag-dx=20 drag-dy=7 "
      "drag-frames=12\n"
      "touch fingers=3 hz=60 stamps=advance x=190 y=131 dx=7 dy=13 frames=18 dt=0.01666666667 lift=fling spread=-4 "
      "turn=2.4\n"
      "fleet id=1043 n=79 x=88 y=68 w=200 h=120 size=18 seed=68195\nframes n=87 dt=0.03333333333\n"
      "pin-add id=1124 x=59 y=49 size=20 style=poi\nframes n=43 dt=0.03333333333\n",
      // A poi the count of a group icon reaches over.
      "world seed=1041 dims=3 raster=terrain-road views=1 width=320 height=240 zoom=0.67 drag-dx=-13 drag-dy=-4 "
      "drag-frames=9\n"
      "fleet id=1001 n=95 x=51 y=57 w=200 h=120 size=16 seed=56728\nzoom by=1 time=0\nframes n=62 dt=0.03333333333\n"
      "zoom by=-1 time=1\nframes n=66 dt=0.03333333333\n"
      "touch fingers=1 hz=60 stamps=advance x=40 y=120 dx=10 dy=0 frames=20 dt=0.01666666667 lift=hold\n"
      "frames n=51 dt=0.03333333333\n"
      "touch fingers=1 hz=60 stamps=advance x=280 y=120 dx=-10 dy=0 frames=20 dt=0.01666666667 lift=hold\n"
      "frames n=69 dt=0.03333333333\npin-add id=1096 x=294 y=87 size=37 style=poi\n"
      "touch fingers=3 hz=60 stamps=batch x=259 y=128 dx=-11 dy=3 frames=16 dt=0.01666666667 lift=fling spread=0 "
      "turn=-0.5\nframes n=60 dt=0.03333333333\n",
      // A fleet behind a camera tilted to the horizon.
      "world seed=1015 dims=3 raster=terrain-road views=1 width=320 height=240 zoom=1.65 drag-dx=19 drag-dy=1 "
      "drag-frames=11\n"
      "fleet id=1001 n=88 x=54 y=59 w=200 h=120 size=32 seed=40663\nlook lat=43.49937 lon=-31.27 heading=188 time=1\n"
      "tilt deg=-1\nframes n=73 dt=0.03333333333\n",
      // A fleet under a low camera, its nearest pins short of the near plane.
      "world seed=1059 dims=3 raster=terrain-aerial views=1 width=320 height=240 zoom=1.71 drag-dx=-20 drag-dy=-9 "
      "drag-frames=10\n"
      "fleet id=1001 n=63 x=54 y=72 w=200 h=120 size=32 seed=48280\nlook lat=43.49936 lon=-31.27 heading=184 time=1\n"
      "zoom level=2.38 time=0.5\ntilt deg=-2\nframes n=45 dt=0.03333333333\n",
      // No tile ever comes.
      "world seed=29 dims=2 raster=terrain-aerial views=1 width=320 height=240 zoom=0.83 drag-dx=-15 drag-dy=-4 "
      "drag-frames=11\n"
      "server state=hang\npin-add id=1002 x=172 y=182 size=40 style=group\nframes n=133 dt=0.03333333333\n",
  };
  for (const char* life : lives) {
    std::string error;
    const auto sequence = HostLifeSequence::Parse(life, error);
    ASSERT_TRUE(sequence) << error;
    const HostLifeRunner::Result result = HostLifeRunner::Run(*sequence, {"drawn"});
    EXPECT_FALSE(result.Failed("drawn")) << result.text;
  }
}

// Group icons whose style gives them all one text stand each for members
// of their own: the placement shows them side by side, and no name is
// placed twice.
TEST(HostLifeRulesTest, GroupIconsOfOneTextAreNoCopiesOfAName) {
  std::string error;
  const auto sequence = HostLifeSequence::Parse(
      std::string(kWorld) +
          "merge doc=group-text\nframes n=3 dt=0.03333333333\n"
          "fleet id=1014 n=34 x=56 y=63 w=200 h=120 size=25 seed=76403\nframes n=46 dt=0.03333333333\n",
      error);
  ASSERT_TRUE(sequence) << error;
  const HostLifeRunner::Result result = HostLifeRunner::Run(*sequence, {"", Faults{}, false});
  for (const auto& failure : result.failures) EXPECT_NE(failure.rule, "one-copy") << failure.text;
}

// No pinch brings two fingertips closer than a hand does, and no finger
// leaves the view, however the fingers spread, turn or drag.
TEST(HostLifeTouch, FingersStayAHandsGapApartWithinTheView) {
  const unsigned width = 160, height = 240;
  std::vector<std::string> faults;
  HostLifeTouch::Sink sink;
  const auto inView = [&](const HostLifeTouch::Point& p) {
    return p[0] >= 0.0f && p[1] >= 0.0f && p[0] < float(width) && p[1] < float(height);
  };
  sink.one = [&](unsigned long long, HostLifeTouch::Event, const HostLifeTouch::Point& p) {
    if (!inView(p)) faults.push_back("a finger at (" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ")");
  };
  sink.pair = [&](unsigned long long, HostLifeTouch::Event, const HostLifeTouch::Point& a,
                  const HostLifeTouch::Point& b) {
    const float gap = std::hypot(a[0] - b[0], a[1] - b[1]);
    if (gap < HostLifeTouch::kFingerGap - 0.01f) faults.push_back("two fingers " + std::to_string(gap) + " px apart");
    if (!inView(a) || !inView(b)) faults.push_back("a finger of the pair off the view");
  };
  int frames = 0;
  for (const char* gesture : {"fingers=2 spread=-12 turn=0 dx=0 dy=0", "fingers=3 spread=-12 turn=3 dx=0 dy=0",
                              "fingers=2 spread=8 turn=-2 dx=15 dy=-15", "fingers=1 dx=-15 dy=15"}) {
    std::string error;
    const auto action = HostAction::Parse(std::string("touch x=100 y=120 hz=240 dt=0.01666666667 frames=40 ") +
                                              gesture,
                                          error);
    ASSERT_TRUE(action) << error;
    HostLifeTouch::Play(sink, *action, 0.0, width, height, [&frames](float) { ++frames; });
  }
  EXPECT_TRUE(faults.empty()) << faults.size() << " faults, the first: " << faults.front();
  EXPECT_GE(frames, 160);
}

// On a commit of an unchanged route the engine keeps its point ahead of the
// vehicle, and so does the model; a re-route starts without one.
TEST(HostLifeModelTest, KeepsThePointAheadOfAnUnchangedRouteOnly) {
  Kx::Test::TempDir folder;
  Kx::Tools::SceneHost host;
  ASSERT_TRUE(
      Kx::Test::OpenSmallTown(host, folder.WriteFile("view.json", HostLifeRunner::ViewDocument(HostAction("world")))));
  Kx::Tools::TownManifest town;
  ASSERT_TRUE(Kx::Tools::LoadTownManifest(Kx::Tools::TownFolder(), &town));
  HostLifeModel model;
  Kx::Test::HostLifePlayer player(host, model, town, [&host](float dt) { host.Frame(dt); });
  std::string error;
  const auto play = [&](const std::string& line) {
    const auto action = HostAction::Parse(line, error);
    ASSERT_TRUE(action && player.Play(*action, error)) << line << ": " << error;
  };
  play("route-commit name=trip from=10 to=60 turn=30");
  play("route-ahead name=trip point=25");
  play("route-commit name=trip from=10 to=60 turn=30");
  EXPECT_EQ(model.ahead.count("trip"), 1u) << "an unchanged route forgot its point ahead";
  play("route-commit name=trip from=26 to=70 turn=40");
  EXPECT_EQ(model.ahead.count("trip"), 0u) << "a re-route kept the old route's point ahead";
}

// The objects the rules compare and name in failures go by their text, in
// every script the town's streets are named in.
TEST(HostLifeDrawnTest, NamesEachNameByItsText) {
  Kx::Test::TempDir folder;
  Kx::Tools::SceneHost host;
  HostAction world("world");
  world.Set("zoom", 3.0);
  ASSERT_TRUE(Kx::Test::OpenSmallTown(host, folder.WriteFile("view.json", HostLifeRunner::ViewDocument(world))));
  ASSERT_TRUE(Kx::Test::FrameUntilComplete(host));
  auto& engine = dynamic_cast<KxMapEngine&>(host.Engine());
  std::set<std::string> names;
  std::ostringstream all;
  for (const auto& object : Kx::Test::HostLifeDrawn::Of(*engine.ViewIdToCanvas(host.View()))) {
    all << object.Text() << "\n";
    if (object.kind == "name") names.insert(object.name);
  }
  EXPECT_TRUE(names.count("\"Улица Рябиновая\"")) << all.str();
  for (const std::string& name : names) EXPECT_NE(name.find_first_not_of(" \""), std::string::npos) << all.str();
}

}  // namespace
