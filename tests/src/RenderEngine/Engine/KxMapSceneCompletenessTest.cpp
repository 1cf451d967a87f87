// The view's completeness from frame reports: what restarts the wait, what
// only holds it back, and which of the declutter's tests count.
#include "RenderEngine/Engine/KxMapSceneCompleteness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using Frame = KxMapSceneCompleteness::Frame;

// A settled frame: the declutter is in its frame `declutterFrame`, and the
// oldest of its tests the placement rests on was made in `testedIn`.
Frame Settled(uint64_t declutterFrame, uint64_t testedIn) {
  Frame frame;
  frame.tilesSettled = true;
  frame.workDone = true;
  frame.pose = {10.0, 20.0};
  frame.placement = 7;
  frame.declutterFrame = declutterFrame;
  frame.testedIn = testedIn;
  return frame;
}

// Whether each frame ends complete, as a string of 0 and 1.
std::string Completions(const std::vector<Frame>& frames) {
  KxMapSceneCompleteness completeness;
  std::string result;
  for (const Frame& frame : frames) {
    completeness.Update(frame);
    result += completeness.IsComplete() ? '1' : '0';
  }
  return result;
}

TEST(KxMapSceneCompleteness, EveryTestMustComeAfterTheChangingFrame) {
  // The first frame is a change. Its own tests may have come before the
  // change, however many frames pass since.
  EXPECT_EQ("00001", Completions({Settled(1, 1), Settled(2, 1), Settled(3, 1), Settled(4, 1), Settled(5, 2)}));
  // A declutter that decides everything each frame is done one frame after.
  EXPECT_EQ("011", Completions({Settled(1, 1), Settled(2, 2), Settled(3, 3)}));
  // A change later on waits for tests after its own frame; one that came
  // before still holds the picture back.
  std::vector<Frame> frames{Settled(1, 0), Settled(2, 2), Settled(3, 2), Settled(4, 3), Settled(5, 3),
                            Settled(6, 4)};
  for (size_t i = 2; i < frames.size(); ++i) frames[i].placement = 8;
  EXPECT_EQ("010001", Completions(frames));
}

TEST(KxMapSceneCompleteness, WhatStartsTheWaitAgain) {
  const struct {
    const char* what;
    std::function<void(Frame&)> change;
    const char* expected;
  } rows[] = {
      {"nothing", [](Frame&) {}, "001111"},
      {"tiles still loading", [](Frame& f) { f.tilesSettled = false; }, "000011"},
      {"work waiting", [](Frame& f) { f.workDone = false; }, "000011"},
      {"a camera flight", [](Frame& f) { f.animating = true; }, "000011"},
      // These change back in the next frame: a second change.
      {"another placement", [](Frame& f) { f.placement = 8; }, "000001"},
      {"a move past the tolerance", [](Frame& f) { f.pose[1] += 1.5; }, "000001"},
      {"a move within it", [](Frame& f) { f.pose[1] += 0.9; }, "001111"},
      {"a pose that is not a number", [](Frame& f) { f.pose[0] = NAN; }, "000001"},
      {"a pose of another size", [](Frame& f) { f.pose.push_back(0.0); }, "000001"},
      // Fading holds the flag back without starting the wait again.
      {"a label fading", [](Frame& f) { f.fading = true; }, "000111"},
  };
  for (const auto& row : rows) {
    // Every test is one frame old; frame 2 (of 0 to 5) is changed.
    std::vector<Frame> frames;
    for (uint64_t i = 1; i <= 6; ++i) frames.push_back(Settled(i, i - 1));
    row.change(frames[2]);
    EXPECT_EQ(row.expected, Completions(frames)) << row.what;
  }
}

// Tests a frame owes, made at once: asked in the first frame after a change
// that is final but for them, not while something fades, at most once
// until the next change; when they change nothing the frame is complete.
TEST(KxMapSceneCompleteness, TheTestsAStillFrameOwesAreMadeOnceAtOnce) {
  const struct {
    const char* what;
    // Whether the tests made at once change nothing.
    bool changeNothing;
    int fadingFrame;  // a frame that fades, or -1
    const char* expected;
    int asked;
  } rows[] = {
      {"they change nothing", true, -1, "011111", 1},
      {"they would change the placement", false, -1, "000000", 1},
      {"a fade first", true, 1, "001111", 1},
  };
  for (const auto& row : rows) {
    KxMapSceneCompleteness completeness;
    int asked = 0;
    std::string result;
    // The declutter's own tests are as old as the first frame, until those
    // made at once count.
    uint64_t tested = 1;
    for (uint64_t i = 1; i <= 6; ++i) {
      Frame frame = Settled(i, tested);
      frame.fading = int(i) - 1 == row.fadingFrame;
      completeness.Update(frame, [&] {
        ++asked;
        if (row.changeNothing) tested = i;
        return tested;
      });
      result += completeness.IsComplete() ? '1' : '0';
    }
    EXPECT_EQ(row.expected, result) << row.what;
    EXPECT_EQ(row.asked, asked) << row.what;
  }
}

TEST(KxMapSceneCompleteness, WhileFadesRunTheOwedTestsAreMadeForRealOnceAfterEachChange) {
  // Frames 1 to 4 fade, frame 3 brings another placement: the tests are
  // made for real in the first still frame after each change (2 and 4),
  // then once more after the fades are over (5).
  KxMapSceneCompleteness completeness;
  std::string settled, asked, result;
  uint64_t tested = 1;
  for (uint64_t i = 1; i <= 6; ++i) {
    Frame frame = Settled(i, tested);
    frame.fading = i <= 4;
    if (i >= 3) frame.placement = 8;
    bool settledNow = false, askedNow = false;
    completeness.Update(
        frame,
        [&] {
          askedNow = true;
          return tested = i;
        },
        [&] { settledNow = true; });
    settled += settledNow ? '1' : '0';
    asked += askedNow ? '1' : '0';
    result += completeness.IsComplete() ? '1' : '0';
  }
  EXPECT_EQ("010100", settled);
  EXPECT_EQ("000010", asked);
  EXPECT_EQ("000011", result);
}

}  // namespace
