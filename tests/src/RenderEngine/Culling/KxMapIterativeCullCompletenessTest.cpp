// The iterative cull system's scene completeness, and when its placement is
// final.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "CullSystemFixture.h"
#include "IterativeCullFixture.h"
#include "RenderEngine/Builders/KxMapGroupIconBuilder.h"
#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Config/KxMapGroupIconParams.h"
#include "RenderEngine/Culling/KxMapGroupIcon.h"
#include "RenderEngine/Culling/KxMapIterativeCullSystem.h"
#include "RenderEngine/Engine/KxMapSceneCompleteness.h"

namespace {

TEST_F(IterativeCullTest, TheSceneIsCompleteAfterOneSettledPassOverTheMap) {
  auto tile = AddTile();
  for (int i = 0; i < 4; ++i) Label(tile, 0.5f * i - 1, -0.1f, 0.5f * i - 0.9f, 0.1f);
  EXPECT_FALSE(system->IsSceneComplete());
  Frame();
  EXPECT_FALSE(system->IsSceneComplete()) << "the first frame starts the pass";
  int frames = 1;
  while (!system->IsSceneComplete() && frames < 20) {
    Frame();
    ++frames;
  }
  EXPECT_TRUE(system->IsSceneComplete());
  EXPECT_TRUE(system->IsTrafficComplete());
  EXPECT_LE(frames, 4) << "four candidates at one or two a frame";
  Frame(kDt, false);
  EXPECT_FALSE(system->IsSceneComplete());
  EXPECT_FALSE(system->IsTrafficComplete());
}

// With nothing to place (tiles without labels, or only ground where the
// source has no tiles) a settled scene completes as one with labels does:
// the empty map is passed over at once.
TEST_F(IterativeCullTest, ASettledSceneWithoutLabelsCompletes) {
  for (const bool withTile : {true, false}) {
    SCOPED_TRACE(withTile ? "a tile without labels" : "no tile to draw");
    system = std::make_shared<Kx::Test::OpenIterativeCullSystem>(conf, cameras, nullptr, nullptr);
    roadSet->clear();
    if (withTile) AddTile();
    Frame();
    EXPECT_FALSE(system->IsSceneComplete()) << "the first frame starts the pass";
    Frame();
    EXPECT_TRUE(system->IsSceneComplete());
    EXPECT_TRUE(system->IsTrafficComplete());
    Frame(kDt, false);
    EXPECT_FALSE(system->IsSceneComplete());
    Frame();
    Frame();
    EXPECT_TRUE(system->IsSceneComplete());
  }
}

// The placement and progress of each frame, as a view reports them to its
// completeness for a still camera over settled tiles; with `testNow` the
// completeness has the declutter make the tests it owes at once.
void Report(KxMapBaseCullSystem& system, KxMapSceneCompleteness& completeness, bool testNow = false) {
  KxMapSceneCompleteness::Frame frame;
  frame.tilesSettled = true;
  frame.workDone = true;
  const KxMapBaseCullSystem::Placement placement = system.GetPlacement();
  frame.placement = placement.signature;
  frame.fading = placement.fading;
  const KxMapBaseCullSystem::Progress progress = system.GetProgress();
  frame.declutterFrame = progress.frame;
  frame.testedIn = progress.TestedIn();
  if (!testNow) {
    completeness.Update(frame);
    return;
  }
  completeness.Update(
      frame, [&system] { return system.MakeOwedTests(); }, [&system] { system.SettleNow(); });
}

// At the built-in rates, a candidate or two a frame. The map walks its
// candidates by identity: the first takes the middle of the screen, the
// twenty after it lose to it, and the last has a spot of its own, so it shows
// only after a long run of tests that change nothing. The placement counts
// as final once every candidate was tested after its last change, within one
// pass of tests, and 200 frames on it is the same.
TEST_F(IterativeCullTest, ThePlacementIsFinalOnceEveryCandidateWasTestedAfterItsLastChange) {
  auto tile = AddTile();
  std::vector<std::shared_ptr<KxMapCullObject>> objects;
  for (int i = 0; i < 22; ++i) {
    objects.push_back(std::make_shared<Kx::Test::TestCullObject>(Kx::math::Point3<double>(0, 0, 0),
                                                                 std::make_shared<KxMapCullPriority>(1.0f),
                                                                 "point_labels", nullptr));
  }
  std::sort(objects.begin(), objects.end());
  for (const auto& object : objects) {
    const float x = object == objects.back() ? 0.7f : 0.0f;
    object->AddRect(Kx::math::OrientedBoundingRect<float>(Kx::math::Point<3, float>(x - 0.2f, x - 0.2f, 0),
                                                          Kx::math::Point<3, float>(x + 0.2f, x + 0.2f, 0)));
    object->SetImmunityEnabled(true);
    object->SetTileSpecific(tile->GetTileId().GetQuadCoord());
    object->SetTransitionDuration(0.0f);
    tile->AddPointLabelCullObject(object);
  }
  KxMapSceneCompleteness completeness;
  unsigned testsSinceChange = 0;
  for (int frame = 0; frame < 200 && !completeness.IsComplete(); ++frame) {
    const uint64_t before = system->GetPlacement().signature;
    Frame();
    const bool changed = system->GetPlacement().signature != before;
    testsSinceChange = changed ? 0 : testsSinceChange + system->LastAddBudget();
    Report(*system, completeness);
  }
  ASSERT_TRUE(completeness.IsComplete());
  EXPECT_EQ(1, Listed(objects.front()));
  EXPECT_EQ(1, Listed(objects.back()));
  EXPECT_EQ(2u, system->Visible().count());
  EXPECT_LE(testsSinceChange, 20u + 2u) << "one pass over the 20 candidates not shown, and a frame's tests";
  const uint64_t final = system->GetPlacement().signature;
  for (int frame = 0; frame < 200; ++frame) {
    Frame();
    Report(*system, completeness);
    ASSERT_TRUE(completeness.IsComplete()) << frame;
  }
  EXPECT_EQ(final, system->GetPlacement().signature);
}

// The same placement, the tests it owes made at once in the first still
// frame after each change: it is final in the second frame after its last
// change (the tests made at once may make it; the next frame draws it),
// and never before.
TEST_F(IterativeCullTest, ThePlacementIsFinalAFrameAfterItsLastChangeWhenItsTestsAreMadeAtOnce) {
  const auto objects = StackAndOne(AddTile());
  KxMapSceneCompleteness completeness;
  int framesSinceChange = 0;
  uint64_t before = system->GetPlacement().signature;
  for (int frame = 0; frame < 200 && !completeness.IsComplete(); ++frame) {
    Frame();
    Report(*system, completeness, true);
    const uint64_t after = system->GetPlacement().signature;
    if (completeness.IsComplete()) {
      EXPECT_EQ(2u, system->Visible().count()) << "complete before the last shows";
      EXPECT_EQ(before, after) << "complete in a frame that changed the placement";
    }
    framesSinceChange = after != before ? 0 : framesSinceChange + 1;
    before = after;
  }
  ASSERT_TRUE(completeness.IsComplete());
  EXPECT_EQ(1, Listed(objects.back()));
  EXPECT_LE(framesSinceChange, 2);
  for (int frame = 0; frame < 200; ++frame) {
    Frame();
    Report(*system, completeness, true);
    ASSERT_TRUE(completeness.IsComplete()) << frame;
  }
}

// The same labels: in a still view the tests the placement owes are made
// at once, for real where they change it, so it reaches its end in the
// first frames rather than as the budgets come round, and the same end.
TEST_F(IterativeCullTest, AStillViewReachesItsPlacementAtOnceNotAsTheBudgetsComeRound) {
  const auto objects = StackAndOne(AddTile());
  KxMapSceneCompleteness completeness;
  int frames = 0;
  while (frames < 200 && !completeness.IsComplete()) {
    Frame();
    Report(*system, completeness, true);
    ++frames;
  }
  ASSERT_TRUE(completeness.IsComplete());
  EXPECT_EQ(2u, system->Visible().count());
  EXPECT_EQ(1, Listed(objects.back()));
  EXPECT_LE(frames, 4) << "the first frame, the tests made at once, the change they made, its confirmation";
}

// Two names shown, the placement final; the host then rejects one's text:
// the placement is not final while that name shows, and is once its
// re-test has taken it away.
TEST_F(IterativeCullTest, ANameTheHostRejectsKeepsThePlacementFromFinalUntilItLeaves) {
  auto tile = AddTile();
  auto kept = Label(tile, -0.6f, -0.1f, -0.2f, 0.1f);
  auto rejected = Label(tile, 0.2f, -0.1f, 0.6f, 0.1f);
  kept->SetCheckSum(KxMapCRC::OfText("Elm Row"));
  rejected->SetCheckSum(KxMapCRC::OfText("Oak Lane"));
  KxMapSceneCompleteness completeness;
  for (int frame = 0; frame < 60 && !completeness.IsComplete(); ++frame) {
    Frame();
    Report(*system, completeness, true);
  }
  ASSERT_TRUE(completeness.IsComplete());
  ASSERT_EQ(2u, system->Visible().count());
  system->SetRejectionStrings({"Oak Lane"});
  int frames = 0;
  for (; frames < 600 && Listed(rejected); ++frames) {
    Frame();
    Report(*system, completeness, true);
    ASSERT_FALSE(completeness.IsComplete() && Listed(rejected)) << "final while the rejected name shows";
  }
  ASSERT_EQ(0, Listed(rejected));
  // Taken away by the tests made at once, it is drawn gone in the next
  // frame, which the one after confirms.
  for (int frame = 0; frame < 2; ++frame) {
    Frame();
    Report(*system, completeness, true);
  }
  EXPECT_TRUE(completeness.IsComplete());
  EXPECT_EQ(1, Listed(kept));
}

// Thirty names shown side by side, the placement final; the camera then
// pans them all off screen. None holds its place, with no contest to wait
// for: all leave in the next frame, not one at each re-test, and the still
// picture they leave is final at once.
TEST_F(IterativeCullTest, NamesTheCameraLeavesBehindLeaveTogetherAndThePictureIsFinalAtOnce) {
  auto pan = std::make_shared<float>(0.0f);
  std::vector<std::shared_ptr<KxMapCullObject>> names;
  for (int i = 0; i < 30; ++i) {
    auto name = std::make_shared<Kx::Test::PannedCullObject>(-0.9f + 0.06f * float(i), pan, 1.0f);
    name->AddRect(Kx::math::OrientedBoundingRect<float>(Kx::math::Point<3, float>(-0.02f, -0.02f, 0),
                                                        Kx::math::Point<3, float>(0.02f, 0.02f, 0)));
    name->SetImmunityEnabled(true);
    name->SetTransitionDuration(0.0f);
    system->AddCullObjectPresentation(std::make_shared<KxMapCullObjectPresentation>(name));
    names.push_back(name);
  }
  AddTile();
  KxMapSceneCompleteness completeness;
  for (int frame = 0; frame < 120 && !completeness.IsComplete(); ++frame) {
    Frame();
    Report(*system, completeness, true);
  }
  ASSERT_TRUE(completeness.IsComplete());
  ASSERT_EQ(30u, system->Visible().count());

  // The judge starts afresh with the pan, as a moved camera has it do.
  *pan = 5.0f;
  completeness = KxMapSceneCompleteness();
  Frame();
  Report(*system, completeness, true);
  EXPECT_EQ(0u, system->Visible().count()) << "names still listed off screen";
  int frames = 1;
  for (; frames < 120 && !completeness.IsComplete(); ++frames) {
    Frame();
    Report(*system, completeness, true);
  }
  EXPECT_LE(frames, 2) << "frames until the picture is final";
}

}  // namespace
