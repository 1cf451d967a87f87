// The frame's quad tree of label boxes: splitting, where items land, what
// queries return, and crowded spots that would split for ever.
#include "RenderEngine/Spatial/QuadTreeSpatialIndex.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

using Box = Kx::math::BoundingBox<double>;
using Index = QuadTreeSpatialIndex<int>;
using Keys = std::set<int>;

Box At(double x, double y, double w = 0.1, double h = 0.1) {
  return MakeCenteredBox2D(Kx::math::Point<3, double>(x, y, 0), w, h);
}
Index Screen() { return Index(At(0, 0, 2, 2), 4); }
Keys Query(const Index& index, const Box& box) {
  Keys keys;
  index.Query(box, keys);
  return keys;
}
std::vector<int> KeysOf(const QuadTreeNode<int>& node) {
  std::vector<int> keys;
  for (const auto& item : node.Items()) keys.push_back(item.first);
  return keys;
}

TEST(QuadTreeSpatialIndex, TheFifthItemSplitsTheRootIntoQuadrants) {
  Index index = Screen();
  EXPECT_TRUE(Query(index, At(0, 0, 2, 2)).empty()) << "an empty index";
  // Top-left, top-right, bottom-left, bottom-right (y upwards), then one on
  // the boundary between the two upper quadrants.
  const Box boxes[] = {At(-0.5, 0.5), At(0.5, 0.5), At(-0.5, -0.5), At(0.5, -0.5), At(0.0, 0.5, 0.01, 0.01)};
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(index.Insert(i, boxes[i])) << i;
    EXPECT_EQ(i < 4, index.Root()->IsLeaf()) << i;
  }
  EXPECT_TRUE(index.Root()->Items().empty());
  EXPECT_EQ((std::vector<int>{0, 4}), KeysOf(*index.Root()->Child(0))) << "the boundary goes to the first";
  EXPECT_EQ(std::vector<int>{1}, KeysOf(*index.Root()->Child(1)));
  EXPECT_EQ(std::vector<int>{2}, KeysOf(*index.Root()->Child(2)));
  EXPECT_EQ(std::vector<int>{3}, KeysOf(*index.Root()->Child(3)));
  // Inside the bottom-right quadrant, touching neither centre.
  EXPECT_EQ(Keys{3}, Query(index, At(0.8, -0.8, 0.05, 0.05)));
  EXPECT_EQ((Keys{0, 1, 2, 3, 4}), Query(index, At(0, 0, 0.01, 0.01)));
}

TEST(QuadTreeSpatialIndex, TheRootTakesWhatTouchesTheScreenOrCoversItsCentre) {
  Index index = Screen();
  EXPECT_TRUE(index.Insert(1, At(3, 0, 7, 0.1))) << "centred off screen, covering the centre";
  EXPECT_TRUE(index.Insert(2, At(1.05, 0, 0.2, 0.2))) << "reaching onto the screen";
  EXPECT_FALSE(index.Insert(3, At(5, 5)));
  EXPECT_EQ((Keys{1, 2}), Query(index, At(0, 0, 2, 2)));
}

TEST(QuadTreeSpatialIndex, CrowdedSpotsStopSplittingAndKeepEveryItem) {
  for (bool coverAll : {false, true}) {
    Index index = Screen();
    for (int i = 0; i < 5; ++i) {
      const Box box = coverAll ? At(0.01 * i, 0, 2.5 + 0.1 * i, 2.5) : At(0.3, 0.3, 0.01, 0.01);
      EXPECT_TRUE(index.Insert(i, box)) << i;
    }
    EXPECT_EQ((Keys{0, 1, 2, 3, 4}), Query(index, At(0.3, 0.3, 0.01, 0.01))) << coverAll;
  }
}

TEST(QuadTreeSpatialIndex, AnItemReachingIntoAnotherQuadrantIsFoundThere) {
  Index index = Screen();
  // Fills the quadrants, then a wide item centred top-left that reaches
  // across x = 0.
  for (const Box& b : {At(-0.5, 0.5), At(0.5, 0.5), At(-0.5, -0.5), At(0.5, -0.5)}) index.Insert(0, b);
  ASSERT_TRUE(index.Insert(7, At(-0.2, 0.6, 0.6, 0.1)));
  ASSERT_FALSE(index.Root()->IsLeaf());
  EXPECT_EQ(1u, Query(index, At(0.05, 0.6, 0.05, 0.05)).count(7)) << "a box only in the top-right quadrant";
}

}  // namespace
