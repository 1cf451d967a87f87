#pragma once
// Copies of one name that a view's placement shows at once beyond what
// "cull.road_label_count" allows, read frame by frame while the map moves.
#include <gtest/gtest.h>

#include <string>

class KxMapCanvas;

namespace Kx {
namespace Tools {
class SceneHost;
}

namespace Test {

// The names (label texts on one layer) placed, not culled, more often than
// the view's limit allows in its placement now; one of them in `name`. A
// group icon's text is no name: each icon stands for its own members,
// whatever text its style gives every icon.
unsigned PlacedCopies(const KxMapCanvas& canvas, std::string* name = nullptr);

// Counts, over the frames it is shown, those with a name placed too often,
// and the longest run of them.
class PlacedCopiesWatch {
 public:
  // After each frame.
  void Look(const KxMapCanvas& canvas);
  // No name was placed too often for longer than 0.1 s, in frames of dt.
  ::testing::AssertionResult OneCopyAtATime(float dt) const;

  unsigned frames = 0;      // frames looked at
  unsigned framesWith = 0;  // frames with a name placed too often
  unsigned longestRun = 0;  // of them in a row
  std::string name;         // the last such name, with its frame

 private:
  unsigned m_run = 0;
};

// Frames of 1/30 s until the view reports its scene complete, as
// FrameUntilComplete, the watch looking at each.
::testing::AssertionResult FrameUntilComplete(Tools::SceneHost& host, PlacedCopiesWatch& watch);

}  // namespace Test
}  // namespace Kx
