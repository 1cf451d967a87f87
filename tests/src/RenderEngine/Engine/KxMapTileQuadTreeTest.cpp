/*
 * Checks how quadtree nodes are built, found, marked, dropped and walked. Each test makes its own
 * root and grows it with CreateBranch, so no state passes between tests. A node's coordinate
 * follows from the quadrants taken to reach it: each step doubles x and y, east adds 1 to x and
 * north adds 1 to y. Parents hold their children through shared pointers, and the removal test
 * depends on that ownership.
 */
#include "RenderEngine/Engine/KxMapTileQuadTree.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Kx::math::eQuadrant;
using Kx::math::QuadCoord;
using Node = KxMapTileQuadNode;

// Builds the path from the root along the given quadrants; returns its end.
KxMapTileQuadTree Path(const KxMapTileQuadTree& root, const std::vector<eQuadrant>& quadrants) {
  KxMapTileQuadTree node = root;
  // CreateBranch returns a branch that already exists, so paths with a common start share nodes.
  // An empty list gives the root itself.
  for (eQuadrant q : quadrants) node = node->CreateBranch(q);
  return node;
}

TEST(KxMapTileQuadTree, FindNodeFollowsTheBitsOfTheCoordinate) {
  auto root = std::make_shared<Node>();
  // (x 5, y 2, level 3): bit 4 is set in x (2), bit 2 in y (3), bit 1 in x (2).
  const KxMapTileQuadTree leaf = Path(root, {Kx::math::SouthEast, Kx::math::NorthWest, Kx::math::SouthEast});
  EXPECT_EQ(QuadCoord(5u, 2u, 3u), leaf->GetQuadCoord());
  EXPECT_EQ(leaf, Node::FindNode(root, QuadCoord(5u, 2u, 3u), 0));
  EXPECT_EQ(root, Node::FindNode(root, QuadCoord(), 0));
  // From a node part of the way down, with its level as the depth.
  const KxMapTileQuadTree middle = root->GetBranch(Kx::math::SouthEast);
  // The depth tells the search which bits are already used up: at 1 it skips the top bit of x and
  // y and goes on with NorthWest, then SouthEast.
  EXPECT_EQ(leaf, Node::FindNode(middle, QuadCoord(5u, 2u, 3u), 1));

  // An unbuilt path gives nothing, not its deepest built ancestor.
  EXPECT_EQ(nullptr, Node::FindNode(root, QuadCoord(5u, 3u, 3u), 0));
  // (10, 4, 4) is the SouthWest child of the leaf, 5 * 2 and 2 * 2, so the search runs out of
  // nodes one step below it.
  EXPECT_EQ(nullptr, Node::FindNode(root, QuadCoord(10u, 4u, 4u), 0));
  EXPECT_EQ(nullptr, Node::FindNode(KxMapTileQuadTree(), QuadCoord(), 0));
}

TEST(KxMapTileQuadTree, BranchesAreMadeOnceAndDroppedWithTheirSubtree) {
  auto root = std::make_shared<Node>();
  KxMapTileQuadTree child = root->CreateBranch(Kx::math::NorthEast);
  EXPECT_EQ(QuadCoord(1u, 1u, 1u), child->GetQuadCoord());
  const std::weak_ptr<Node> grandchild = child->CreateBranch(Kx::math::SouthWest);
  child->MarkLoading();
  EXPECT_EQ(child, root->CreateBranch(Kx::math::NorthEast)) << "an existing branch is kept";
  EXPECT_EQ(Node::eLoading_Loading, child->IsLoading());
  EXPECT_EQ(grandchild.lock(), child->GetBranch(Kx::math::SouthWest));

  // The test's own pointer must go first; it would keep the child, and through it the grandchild,
  // alive after the removal.
  child.reset();
  root->RemoveBranch(Kx::math::NorthEast);
  root->RemoveBranch(Kx::math::SouthWest);  // empty: ignored
  // A value outside the four quadrants must be ignored too.
  root->RemoveBranch(static_cast<eQuadrant>(7));
  EXPECT_EQ(nullptr, root->GetBranch(Kx::math::NorthEast));
  EXPECT_TRUE(grandchild.expired());
}

TEST(KxMapTileQuadTree, MarksAndTheTooFarMarkHidingChildrenOnce) {
  auto root = std::make_shared<Node>();
  const KxMapTileQuadTree a = root->CreateBranch(Kx::math::SouthWest);
  const KxMapTileQuadTree b = root->CreateBranch(Kx::math::NorthWest);
  const KxMapTileQuadTree grandchild = a->CreateBranch(Kx::math::SouthWest);
  a->MarkVisible(Node::eCameraVisibility_Master);
  // A different camera from the one passed to the root below, to show that hiding clears a child's
  // mark whichever camera set it.
  b->MarkVisible(Node::eCameraVisibility_Slave);
  grandchild->MarkVisible(Node::eCameraVisibility_Master);

  root->MarkVisibleButTooFar(Node::eCameraVisibility_Master);
  EXPECT_EQ(Node::eVisibility_VisibleButTooFar, root->IsMarkedVisible());
  EXPECT_EQ(Node::eVisibility_NotVisible, a->IsMarkedVisible());
  EXPECT_EQ(Node::eCameraVisibility_None, b->InCameraView());
  EXPECT_EQ(Node::eVisibility_Visible, grandchild->IsMarkedVisible()) << "only direct children";

  // Children marked since stay as they are; only the camera changes.
  a->MarkVisible(Node::eCameraVisibility_Master);
  // The root already carries the too-far mark, so this second call must not hide its children
  // again.
  root->MarkVisibleButTooFar(Node::eCameraVisibility_Slave);
  EXPECT_EQ(Node::eVisibility_Visible, a->IsMarkedVisible());
  EXPECT_EQ(Node::eCameraVisibility_Slave, root->InCameraView());

  root->MarkLoading();
  root->ResetTile();
  EXPECT_EQ(Node::eLoading_None, root->IsLoading());
  EXPECT_EQ(Node::eCameraVisibility_None, root->InCameraView());
  EXPECT_EQ(Node::eVisibility_VisibleButTooFar, root->IsMarkedVisible()) << "the visibility mark stays";
  root->MarkCancelled();
  EXPECT_EQ(Node::eLoading_Cancelled, root->IsLoading());
  root->MarkNotVisible();
  EXPECT_EQ(Node::eVisibility_NotVisible, root->IsMarkedVisible());
}

TEST(KxMapTileQuadTree, MapNodesVisitsParentsFirstInQuadrantOrder) {
  std::vector<QuadCoord> seen;
  const auto record = [&seen](KxMapTileQuadTree node) { seen.push_back(node->GetQuadCoord()); };
  KxMapMapNodes(record, KxMapTileQuadTree());
  EXPECT_TRUE(seen.empty());

  auto root = std::make_shared<Node>();
  KxMapMapNodes(record, root);
  EXPECT_EQ(std::vector<QuadCoord>{QuadCoord()}, seen);

  seen.clear();
  root->CreateBranch(Kx::math::NorthEast);
  root->CreateBranch(Kx::math::SouthWest)->CreateBranch(Kx::math::SouthEast);
  KxMapMapNodes(record, root);
  // NorthEast was created first but comes last: the walk finishes the SouthWest subtree, with its
  // child at (0 * 2 + 1, 0 * 2, 2), before moving on.
  EXPECT_EQ((std::vector<QuadCoord>{QuadCoord(), QuadCoord(0u, 0u, 1u), QuadCoord(1u, 0u, 2u), QuadCoord(1u, 1u, 1u)}),
            seen);
}

}  // namespace
