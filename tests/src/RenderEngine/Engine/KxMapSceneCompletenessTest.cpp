// The view's completeness from frame reports: what restarts the count, what
// only holds it back, and how many declutter passes and re-tests it takes.
#include "RenderEngine/Engine/KxMapSceneCompleteness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using Frame = KxMapSceneCompleteness::Frame;

// A settled frame: the declutter shows 3 objects, has made `passes` passes
// and twice as many re-tests.
Frame Settled(uint64_t passes) {
  Frame frame;
  frame.tilesSettled = true;
  frame.workDone = true;
  frame.pose = {10.0, 20.0};
  frame.placement = 7;
  frame.shown = 3;
  frame.passes = passes;
  frame.retests = 2 * passes;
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

// Settled frames making one pass each, with frame 2 (of 0 to 5) changed.
std::vector<Frame> WithThirdFrame(const std::function<void(Frame&)>& change) {
  std::vector<Frame> frames;
  for (uint64_t i = 0; i < 6; ++i) frames.push_back(Settled(i));
  change(frames[2]);
  return frames;
}

TEST(KxMapSceneCompleteness, TwoPassesAfterTheLastChange) {
  // The first frame is a change; the first pass after it may have begun
  // before it.
  EXPECT_EQ("00111", Completions({Settled(0), Settled(1), Settled(2), Settled(3), Settled(4)}));
  // Passes made in the changing frame do not count.
  EXPECT_EQ("0011", Completions({Settled(0), Settled(1), Settled(3), Settled(3)}));
}

TEST(KxMapSceneCompleteness, WhatStartsTheCountAgain) {
  const struct {
    const char* what;
    std::function<void(Frame&)> change;
    const char* expected;
  } rows[] = {
      {"nothing", [](Frame&) {}, "001111"},
      {"tiles still loading", [](Frame& f) { f.tilesSettled = false; }, "000011"},
      {"work waiting", [](Frame& f) { f.workDone = false; }, "000011"},
      {"a camera flight", [](Frame& f) { f.animating = true; }, "000011"},
      {"another placement", [](Frame& f) { f.placement = 8; }, "000001"},
      {"a move past the tolerance", [](Frame& f) { f.pose[1] += 1.5; }, "000001"},
      {"a move within it", [](Frame& f) { f.pose[1] += 0.9; }, "001111"},
      {"a pose that is not a number", [](Frame& f) { f.pose[0] = NAN; }, "000001"},
      {"a pose of another size", [](Frame& f) { f.pose.push_back(0.0); }, "000001"},
      // Fading holds the flag back without restarting the count.
      {"a label fading", [](Frame& f) { f.fading = true; }, "000111"},
  };
  for (const auto& row : rows) EXPECT_EQ(row.expected, Completions(WithThirdFrame(row.change))) << row.what;
}

// The re-tests since the change must reach the shown count, so that an
// object a newcomer beat has had its re-test.
TEST(KxMapSceneCompleteness, EveryShownObjectIsRetested) {
  std::vector<Frame> frames;
  for (uint64_t i = 0; i < 6; ++i) {
    frames.push_back(Settled(i));
    frames.back().retests = i;  // one a frame
    frames.back().shown = 4;
  }
  // Passes alone would allow frame 2.
  EXPECT_EQ("000011", Completions(frames));
}

}  // namespace
