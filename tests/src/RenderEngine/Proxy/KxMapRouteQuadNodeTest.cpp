// Route quad trees over global points: which nodes the cutting makes, what
// a tile's node harvests, and when its pieces are smoothed.
#include "RenderEngine/Proxy/KxMapRouteQuadNode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <sstream>
#include <vector>

#include "RenderEngine/Proxy/KxMapTileRouteProxy.h"
#include "support/LogCapture.h"

namespace {

using Kx::Foundation::LogLevel_Info;
using Kx::math::QuadCoord;
using Kx::Test::LogCapture;
using Kx::Test::TopicLevelScope;

constexpr double kCentre = 16777216.0;  // the root tile's centre lines, 2^24
constexpr uint32_t kBaseTileSize = 256;
constexpr double kTolerance = 0.5;  // pixels
constexpr double kThreshold = 0.5;

struct XY {
  double x;
  double y;
};
bool operator==(const XY& a, const XY& b) { return a.x == b.x && a.y == b.y; }
std::ostream& operator<<(std::ostream& out, const XY& p) { return out << "(" << p.x << ", " << p.y << ")"; }

// One edge of the given style, indices counted on from `firstIndex`.
KxMapRouteEdge MakeEdge(const std::vector<XY>& points, float firstIndex = 0.0f, const std::string& style = "route.a") {
  KxMapRouteEdge edge(style);
  float index = firstIndex;
  for (const XY& p : points) edge.points->emplace_back(p.x, p.y, 0.0, index++);
  return edge;
}

KxMapRouteQuadTree MakeRoot(const std::vector<KxMapRouteEdge>& edges) {
  auto deq = std::make_shared<KxMapRouteEdges>(edges.begin(), edges.end());
  return std::make_shared<KxMapRouteQuadNode>(deq, kTolerance, kThreshold, kBaseTileSize);
}

std::vector<XY> Positions(const KxMapRouteEdge& edge) {
  std::vector<XY> out;
  for (const KxMapRoutePoint& p : *edge.points) out.push_back({p[0], p[1]});
  return out;
}

TEST(KxMapRouteQuadNodeTest, EdgesOfOnePointContributeNothing) {
  auto root = MakeRoot({MakeEdge({{10, 10}}), MakeEdge({{20, 20}, {30, 30}, {40, 20}}, 1), MakeEdge({{50, 50}}, 4)});
  ASSERT_EQ(1u, root->GetSegmentData()->size());
  KxMapRouteEdgesPtr edges = root->GetEdges();
  ASSERT_EQ(1u, edges->size());
  EXPECT_EQ((std::vector<XY>{{20, 20}, {30, 30}, {40, 20}}), Positions(edges->front()));

  auto lonely = MakeRoot({MakeEdge({{10, 10}})});
  EXPECT_TRUE(lonely->GetEdges()->empty());
  for (int q = 1; q <= 4; ++q) EXPECT_FALSE(lonely->GetBranch(static_cast<Kx::math::eQuadrant>(q))) << q;
}

TEST(KxMapRouteQuadNodeTest, ARouteInsideOneQuadrantGetsOneChildAndNoOtherTileHasIt) {
  // Wholly in the north-east quadrant of the root.
  auto root = MakeRoot({MakeEdge({{kCentre + 100, kCentre + 100}, {kCentre + 5000, kCentre + 900}})});
  EXPECT_FALSE(root->GetBranch(Kx::math::SouthWest));
  EXPECT_FALSE(root->GetBranch(Kx::math::SouthEast));
  EXPECT_FALSE(root->GetBranch(Kx::math::NorthWest));
  KxMapRouteQuadTree child = root->GetBranch(Kx::math::NorthEast);
  ASSERT_TRUE(child);
  EXPECT_EQ(QuadCoord(1u, 1u, 1u), child->GetQuadCoord());

  EXPECT_FALSE(KxMapTileRouteProxy::FindNode(root, QuadCoord(0u, 1u, 1u)));
  EXPECT_FALSE(KxMapTileRouteProxy::FindNode(root, QuadCoord(5u, 2u, 3u)));
  // The route's own tile at level 15 holds it, relative to the tile's corner.
  const QuadCoord own(16384u, 16384u, 15u);
  KxMapRouteQuadTree node = KxMapTileRouteProxy::FindNode(root, own);
  ASSERT_TRUE(node);
  EXPECT_EQ(own, node->GetQuadCoord());
  KxMapRouteEdgesPtr edges = node->GetEdges();
  ASSERT_EQ(1u, edges->size());
  EXPECT_DOUBLE_EQ(100.0, edges->front().points->front()[0]);
}

TEST(KxMapRouteQuadNodeTest, CrossingTheVerticalCentreLineGivesTwoPiecesSharingTheCrossingPoint) {
  auto root = MakeRoot({MakeEdge({{kCentre - 1000, 4000}, {kCentre + 3000, 8000}, {kCentre + 5000, 8000}})});
  KxMapRouteQuadTree west = root->GetBranch(Kx::math::SouthWest);
  KxMapRouteQuadTree east = root->GetBranch(Kx::math::SouthEast);
  ASSERT_TRUE(west && east);
  EXPECT_FALSE(root->GetBranch(Kx::math::NorthWest));

  KxMapRouteEdgesPtr westEdges = west->GetEdges();
  KxMapRouteEdgesPtr eastEdges = east->GetEdges();
  ASSERT_EQ(1u, westEdges->size());
  ASSERT_EQ(1u, eastEdges->size());
  const KxMapRouteEdge::Points& w = *westEdges->front().points;
  const KxMapRouteEdge::Points& e = *eastEdges->front().points;
  ASSERT_EQ(2u, w.size());
  ASSERT_EQ(3u, e.size());
  // West is relative to (0, 0), east to (2^24, 0).
  EXPECT_DOUBLE_EQ(kCentre, w.back()[0]);
  EXPECT_DOUBLE_EQ(5000.0, w.back()[1]);
  EXPECT_DOUBLE_EQ(0.0, e.front()[0]);
  EXPECT_DOUBLE_EQ(5000.0, e.front()[1]);
  EXPECT_FLOAT_EQ(0.25f, w.back().index);
  EXPECT_FLOAT_EQ(0.25f, e.front().index);
  EXPECT_EQ("route.a", eastEdges->front().style);
}

TEST(KxMapRouteQuadNodeTest, LeavingAndReenteringATileGivesOneSegmentDataWithTwoPieces) {
  // Starts south-west, passes through the south-east quadrant and returns.
  auto root = MakeRoot(
      {MakeEdge({{kCentre - 2000, 1000}, {kCentre + 2000, 1000}, {kCentre + 2000, 3000}, {kCentre - 2000, 3000}})});
  KxMapRouteQuadTree west = root->GetBranch(Kx::math::SouthWest);
  ASSERT_TRUE(west);
  ASSERT_EQ(1u, west->GetSegmentData()->size());
  EXPECT_EQ(2u, west->GetSegmentData()->front().GetSegments()->size());
  KxMapRouteEdgesPtr edges = west->GetEdges();
  ASSERT_EQ(2u, edges->size());
  EXPECT_EQ((std::vector<XY>{{kCentre - 2000, 1000}, {kCentre, 1000}}), Positions((*edges)[0]));
  EXPECT_EQ((std::vector<XY>{{kCentre, 3000}, {kCentre - 2000, 3000}}), Positions((*edges)[1]));
}

TEST(KxMapRouteQuadNodeTest, SmoothingIsKeptOnlyWhenItDropsMoreThanTheThreshold) {
  TopicLevelScope info("KxMapRouteQuadTree", LogLevel_Info);
  // At level 0 the tolerance is 0.5 pixels of 2^25 / 256 global units each.
  std::vector<XY> straight, zigzag;
  for (int i = 0; i < 100; ++i) {
    straight.push_back({1000.0 + 500.0 * i, 2000.0 + 250.0 * i});
    zigzag.push_back({1000.0 + 200000.0 * i, (i % 2) ? 400000.0 : 100000.0});
  }
  {
    LogCapture log;
    KxMapRouteEdgesPtr edges = MakeRoot({MakeEdge(straight)})->GetEdges();
    ASSERT_EQ(1u, edges->size());
    EXPECT_EQ((std::vector<XY>{straight.front(), straight.back()}), Positions(edges->front()));
    EXPECT_FLOAT_EQ(99.0f, edges->front().points->back().index);
    EXPECT_TRUE(log.Contains("smoothing before: 100, \t after: 2, \t ratio: 0.02"));
    EXPECT_TRUE(log.Contains("smoothing kept"));
  }
  {
    LogCapture log;
    KxMapRouteEdgesPtr edges = MakeRoot({MakeEdge(zigzag)})->GetEdges();
    ASSERT_EQ(1u, edges->size());
    EXPECT_EQ(zigzag, Positions(edges->front()));
    EXPECT_TRUE(log.Contains("smoothing not worth it"));
  }
}

TEST(KxMapRouteQuadNodeTest, ASecondHarvestDecidesNothingAgain) {
  TopicLevelScope info("KxMapRouteQuadTree", LogLevel_Info);
  std::vector<XY> straight;
  for (int i = 0; i < 10; ++i) straight.push_back({1000.0 + 100.0 * i, 1000.0});
  auto root = MakeRoot({MakeEdge(straight), MakeEdge({{5000, 5000}, {6000, 7000}}, 10, "route.b")});
  KxMapRouteEdgesPtr first = root->GetEdges();
  LogCapture log;
  KxMapRouteEdgesPtr second = root->GetEdges();
  EXPECT_EQ(2u, log.Count("already dealt with"));
  EXPECT_FALSE(log.Contains("smoothing before"));
  ASSERT_EQ(first->size(), second->size());
  for (size_t i = 0; i < first->size(); ++i) {
    EXPECT_EQ(Positions((*first)[i]), Positions((*second)[i])) << i;
    EXPECT_EQ((*first)[i].style, (*second)[i].style);
  }
}

TEST(KxMapRouteQuadNodeTest, TheLevelZeroTileReturnsEachRouteEdgeWhole) {
  const std::vector<XY> a = {{100, 100}, {90000, 300000}, {100, 700000}};
  const std::vector<XY> b = {{100, 700000}, {kCentre + 10, kCentre + 10}};
  KxMapRouteEdgesPtr edges = MakeRoot({MakeEdge(a), MakeEdge(b, 2, "route.b")})->GetEdges();
  ASSERT_EQ(2u, edges->size());
  EXPECT_EQ(a, Positions((*edges)[0]));
  EXPECT_EQ(b, Positions((*edges)[1]));
  EXPECT_EQ("route.b", (*edges)[1].style);
}

// A route that goes the short way across the 180th meridian, eastwards and
// back westwards, with a point on the grid's west edge: each step across
// ends a piece at the grid's edge on its side and starts the next at the
// other edge, at the crossing's y and index, so no piece spans the world;
// the tiles beside the meridian on both sides hold their parts.
TEST(KxMapRouteQuadNodeTest, AStepAcrossThe180thMeridianEndsAPieceAtTheGridsEdgeAndStartsOneAtTheOther) {
  constexpr double kGrid = 2 * kCentre;
  const std::vector<XY> across = {{kGrid - 3000, 1000}, {1000, 5000}, {2000, 5000}, {0, 7000}, {kGrid - 1000, 9000}};
  KxMapRouteEdgesPtr edges = MakeRoot({MakeEdge(across)})->GetEdges();
  ASSERT_EQ(3u, edges->size());
  EXPECT_EQ((std::vector<XY>{{kGrid - 3000, 1000}, {kGrid, 4000}}), Positions((*edges)[0]));
  EXPECT_EQ((std::vector<XY>{{0, 4000}, {1000, 5000}, {2000, 5000}, {0, 7000}}), Positions((*edges)[1]));
  EXPECT_EQ((std::vector<XY>{{kGrid, 7000}, {kGrid - 1000, 9000}}), Positions((*edges)[2]));
  EXPECT_FLOAT_EQ(0.75f, (*edges)[0].points->back().index);
  EXPECT_FLOAT_EQ(0.75f, (*edges)[1].points->front().index);
  EXPECT_FLOAT_EQ(3.0f, (*edges)[2].points->front().index);

  // At level 10 the tiles of the first and the last column.
  auto root = MakeRoot({MakeEdge(across)});
  const double size = std::ldexp(1.0, 15);
  KxMapRouteQuadTree east = KxMapTileRouteProxy::FindNode(root, QuadCoord(1023u, 0u, 10u));
  KxMapRouteQuadTree west = KxMapTileRouteProxy::FindNode(root, QuadCoord(0u, 0u, 10u));
  ASSERT_TRUE(east && west);
  KxMapRouteEdgesPtr eastEdges = east->GetEdges();
  ASSERT_EQ(2u, eastEdges->size());
  EXPECT_EQ((std::vector<XY>{{size - 3000, 1000}, {size, 4000}}), Positions((*eastEdges)[0]));
  EXPECT_EQ((std::vector<XY>{{size, 7000}, {size - 1000, 9000}}), Positions((*eastEdges)[1]));
  KxMapRouteEdgesPtr westEdges = west->GetEdges();
  ASSERT_EQ(1u, westEdges->size());
  EXPECT_EQ((std::vector<XY>{{0, 4000}, {1000, 5000}, {2000, 5000}, {0, 7000}}), Positions((*westEdges)[0]));
}

// A short step just east of the meridian, whose difference does not add
// back to its end exactly, stays one piece.
TEST(KxMapRouteQuadNodeTest, AShortStepBesideThe180thMeridianIsNotTakenForACrossing) {
  const std::vector<XY> beside = {{113.43642441124013, 1000}, {738.9734947748931, 2000}};
  KxMapRouteEdgesPtr edges = MakeRoot({MakeEdge(beside)})->GetEdges();
  ASSERT_EQ(1u, edges->size());
  EXPECT_EQ(beside, Positions((*edges)[0]));
}

// A route winding across many tiles: every tile's pieces lie inside the
// tile, also after the neighbouring tiles were cut (which inserts crossing
// points next to its pieces' ends), and their route indices grow along
// each piece.
TEST(KxMapRouteQuadNodeTest, PiecesStayInsideTheirTilesWhenNeighboursAreCut) {
  std::vector<XY> winding;
  for (int i = 0; i < 200; ++i) {
    winding.push_back({kCentre + 3000.0 * i, kCentre + 40000.0 * std::sin(i * 0.3)});
  }
  auto root = MakeRoot({MakeEdge(winding)});
  const uint32_t level = 12;
  const double size = std::ldexp(1.0, 25 - level);
  auto check = [&](const QuadCoord& qc, const KxMapRouteEdgesPtr& edges) {
    for (const KxMapRouteEdge& edge : *edges) {
      ASSERT_GE(edge.points->size(), 2u) << qc;
      float previous = -1.0f;
      for (const KxMapRoutePoint& p : *edge.points) {
        EXPECT_TRUE(p[0] >= -1e-6 && p[0] <= size + 1e-6 && p[1] >= -1e-6 && p[1] <= size + 1e-6)
            << qc << ": " << XY{p[0], p[1]};
        EXPECT_GE(p.index, previous) << qc;
        previous = p.index;
      }
    }
  };
  std::vector<KxMapRouteQuadTree> reached;
  for (uint32_t x = 2048; x < 2048 + 80; ++x) {
    for (uint32_t y = 2030; y < 2066; ++y) {
      KxMapRouteQuadTree node = KxMapTileRouteProxy::FindNode(root, QuadCoord(x, y, level));
      if (!node) continue;
      reached.push_back(node);
      check(node->GetQuadCoord(), node->GetEdges());
    }
  }
  EXPECT_GT(reached.size(), 70u);
  // Their level-13 children cut later, and the harvest of the unsmoothed
  // pieces reads the lists again.
  for (const KxMapRouteQuadTree& node : reached) {
    for (int q = 1; q <= 4; ++q) node->GetBranch(static_cast<Kx::math::eQuadrant>(q));
  }
  for (const KxMapRouteQuadTree& node : reached) check(node->GetQuadCoord(), node->GetEdges());
}

// Preparing stops at the first look that says so, before that node's work,
// and says it did not finish.
TEST(KxMapRouteQuadNodeTest, PreparingStopsWhereItsLookSays) {
  std::vector<XY> winding;
  for (int i = 0; i < 3000; ++i) winding.push_back({kCentre + 300.0 * i, kCentre + 20000.0 * std::sin(i * 0.01)});
  const KxMapRouteEdge edge = MakeEdge(winding);
  constexpr size_t kLimit = 200;
  const auto cut = [](const KxMapRouteQuadTree& root) {
    size_t nodes = 0;
    std::function<void(const KxMapRouteQuadTree&)> walk = [&](const KxMapRouteQuadTree& node) {
      if (!node->ChildrenBuilt()) return;
      ++nodes;
      for (int q = 1; q <= 4; ++q) {
        if (KxMapRouteQuadTree child = node->GetBranch(static_cast<Kx::math::eQuadrant>(q))) walk(child);
      }
    };
    walk(root);
    return nodes;
  };
  auto whole = MakeRoot({edge});
  EXPECT_TRUE(whole->Prepare(kLimit, [] { return false; }));
  auto stopped = MakeRoot({edge});
  int looks = 0;
  EXPECT_FALSE(stopped->Prepare(kLimit, [&looks] { return ++looks == 4; }));
  EXPECT_EQ(cut(stopped), 3u) << "the three nodes before the stop";
  EXPECT_GT(cut(whole), 3u);
}

// Preparing does ahead what the requests of tiles holding more than the
// limit would do, and no more: those nodes are cut and their smoothing
// decided, down to nodes of at most the limit, which are left to their
// requests. The pieces of every node run on the route's own points.
TEST(KxMapRouteQuadNodeTest, PreparingWorksOnTheNodesOfMoreThanTheLimitOnly) {
  std::vector<XY> winding;
  for (int i = 0; i < 3000; ++i) winding.push_back({kCentre + 300.0 * i, kCentre + 20000.0 * std::sin(i * 0.01)});
  const KxMapRouteEdge edge = MakeEdge(winding);
  auto root = MakeRoot({edge});
  constexpr size_t kLimit = 200;
  root->Prepare(kLimit);
  size_t prepared = 0, left = 0;
  std::function<void(const KxMapRouteQuadTree&)> walk = [&](const KxMapRouteQuadTree& node) {
    const bool large = node->PointCount() > kLimit;
    (large ? prepared : left) += 1;
    EXPECT_EQ(large, node->ChildrenBuilt()) << node->GetQuadCoord();
    for (const KxMapRouteSegmentData& data : *node->GetSegmentData()) {
      EXPECT_EQ(edge.points, data.GetPoints());
      EXPECT_EQ(large, data.GetSmoothState() != KxMapRouteSegmentData::eSmoothState_Undecided) << node->GetQuadCoord();
    }
    if (!node->ChildrenBuilt()) return;
    for (int q = 1; q <= 4; ++q) {
      if (KxMapRouteQuadTree child = node->GetBranch(static_cast<Kx::math::eQuadrant>(q))) walk(child);
    }
  };
  walk(root);
  EXPECT_GT(prepared, 5u);
  EXPECT_GT(left, 5u);

  // A request's harvest of a prepared node decides nothing again, and gives
  // what a node left alone gives.
  TopicLevelScope info("KxMapRouteQuadTree", LogLevel_Info);
  // The level-7 tile of the route's middle, more than the limit in it.
  const XY middle = winding[1500];
  const QuadCoord tile(static_cast<uint32_t>(middle.x) >> 18, static_cast<uint32_t>(middle.y) >> 18, 7u);
  KxMapRouteEdgesPtr fresh = KxMapTileRouteProxy::FindNode(MakeRoot({edge}), tile)->GetEdges();
  LogCapture log;
  KxMapRouteEdgesPtr ahead = KxMapTileRouteProxy::FindNode(root, tile)->GetEdges();
  EXPECT_FALSE(log.Contains("smoothing before"));
  ASSERT_EQ(fresh->size(), ahead->size());
  for (size_t i = 0; i < fresh->size(); ++i) EXPECT_EQ(Positions((*fresh)[i]), Positions((*ahead)[i])) << i;
}

}  // namespace
