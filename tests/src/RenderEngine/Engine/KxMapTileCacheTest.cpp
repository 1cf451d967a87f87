// The tile cache: creating tiles on demand, and pruning by visibility, age,
// budgets and the per-frame deletion limit, with the tiles handed to the
// graveyard and the requests of unwanted ones cancelled.
#include "RenderEngine/Engine/KxMapTileCache.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "RenderEngine/Builders/KxMapArrowBuilder.h"
#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Engine/BoundingBoxDisplayConfig.h"
#include "RenderEngine/Engine/KxMapGraveyard.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Engine/KxMapTileBuilder.h"
#include "RenderEngine/Proxy/KxMapLandmarks.h"
#include "support/FakeTileProxies.h"
#include "support/LogCapture.h"
#include "support/TestTiles.h"

namespace {

using Kx::Foundation::LogLevel_Info;
using Kx::Foundation::LogLevel_Warning;
using Kx::math::QuadCoord;
using Kx::Test::LogCapture;
using Kx::Test::TopicLevelScope;

// Above the tile count of every test here, so pruning with it never deletes for the number of
// tiles.
constexpr uint32_t kNoTileBudget = 1000;
constexpr uint64_t kNoByteBudget = 1u << 30;
// A drawn tile becomes a candidate once it has gone unseen for more than this many frames: at 10
// it stays, at 12 it may go.
constexpr uint64_t kMinFrames = 10;
// The wait is inclusive: a visible tile still undrawn at age 300 is kept, and at 301 it is
// dropped.
constexpr uint64_t kTimeout = 300;

// Wires a real factory, cache and graveyard to fake proxies. Requests and cancellations are queued
// and reach the proxies when a test calls m_factory.Build(), so counts are read after that call.
class KxMapTileCacheTest : public ::testing::Test {
 protected:
  // The tile of qc created at frame 0, and drawn at `drawn` unless empty.
  std::shared_ptr<KxMapTile> Add(const QuadCoord& qc, std::optional<uint64_t> drawn = std::nullopt) {
    // Created at frame 0, so a tile's age equals the frame number later given to Prune.
    auto tile = m_cache.GetAndLoad(0, qc, m_tiles.styles, 0).first;
    if (drawn) tile->SetFrameRendered(*drawn);
    return tile;
  }
  // Marks qc's node of the view's quad tree, building the path to it.
  void Mark(const QuadCoord& qc, KxMapTileQuadNode::eVisibility mark) {
    // Walks from the root one level at a time, taking one bit of x and one of y per step, highest
    // bit first. For x 2, y 1, level 2: shift 1 gives bits 1 and 0, quadrant 2; shift 0 gives bits
    // 0 and 1, quadrant 3.
    KxMapTileQuadTree node = m_root;
    for (uint32_t level = 1; level <= qc.level; ++level) {
      const uint32_t shift = qc.level - level;
      const int quadrant = 1 + ((qc.x >> shift) & 1) + 2 * ((qc.y >> shift) & 1);
      node = node->CreateBranch(static_cast<Kx::math::eQuadrant>(quadrant));
    }
    // Any other visibility value builds the path but leaves the node unmarked.
    if (mark == KxMapTileQuadNode::eVisibility_Visible) node->MarkVisible(KxMapTileQuadNode::eCameraVisibility_Master);
    if (mark == KxMapTileQuadNode::eVisibility_VisibleButTooFar) {
      node->MarkVisibleButTooFar(KxMapTileQuadNode::eCameraVisibility_Master);
    }
  }
  // With the defaults neither budget binds, so what goes is decided by visibility and age alone.
  void Prune(uint64_t frame, uint32_t maxTiles = kNoTileBudget, uint64_t maxBytes = kNoByteBudget,
             uint32_t maxDeletions = 5) {
    m_cache.PruneTiles(maxTiles, maxBytes, frame, kMinFrames, kTimeout, m_root, maxDeletions);
  }
  bool Has(const QuadCoord& qc) const { return m_cache.Get(qc) != nullptr; }

  static std::string Text(const QuadCoord& qc) {
    std::ostringstream os;
    os << qc;
    return os.str();
  }
  // The coordinates of the "Deleting tile:" lines, in order.
  static std::vector<std::string> Deleted(const LogCapture& log) {
    std::vector<std::string> deleted;
    for (const std::string& text : log.Texts()) {
      const size_t at = text.find("Deleting tile:");
      // The prefix is 14 characters long; the coordinate is the text between it and "
      // SinceRendered:".
      if (at != std::string::npos) deleted.push_back(text.substr(at + 14, text.find(" SinceRendered:") - at - 14));
    }
    return deleted;
  }

  Kx::Test::FakeTileProxies m_proxies;
  Kx::Test::TestTiles m_tiles;
  // Stays null. Members are initialised in declaration order, so this, m_proxies and m_packages
  // must stand above m_factory, and m_factory, m_graveyard and m_tiles above m_cache.
  std::shared_ptr<Kx::Graphics::RenderInterface> m_noDevice;
  std::shared_ptr<KxMapTileBuilder::RenderPackageQueue> m_packages =
      std::make_shared<KxMapTileBuilder::RenderPackageQueue>();
  KxMapTileFactory m_factory{m_noDevice, m_proxies.factory, m_packages, nullptr, nullptr, 256u, -1.0,
                             BoundingBoxDisplayConfig()};
  std::shared_ptr<KxMapGraveyard> m_graveyard = std::make_shared<KxMapGraveyard>();
  KxMapTileCache m_cache{m_factory, m_graveyard, m_tiles.conf, m_tiles.routes};
  // Starts with no marks, so a tile counts as unwanted unless the test calls Mark for it.
  KxMapTileQuadTree m_root = std::make_shared<KxMapTileQuadNode>();
};

TEST_F(KxMapTileCacheTest, GetAndLoadCreatesOnceAndKeepsTheCreationFrame) {
  // The pointer stands for a view. It is held for the whole test because a position lasts only as
  // long as the view that reported it.
  const auto view = std::make_shared<int>(0);
  m_cache.UpdateVehiclePos(view, Kx::math::Point3<double>(4.0, 5.0, 6.0));
  const QuadCoord qc(3u, 4u, 5u);
  auto first = m_cache.GetAndLoad(20, qc, m_tiles.styles, 0);
  ASSERT_TRUE(first.first);
  EXPECT_TRUE(first.second);
  auto second = m_cache.GetAndLoad(30, qc, m_tiles.styles, 0);
  EXPECT_EQ(first.first, second.first);
  EXPECT_FALSE(second.second);
  // 40 - 20 = 20; had the second call restamped the tile, this would be 10.
  EXPECT_EQ(std::optional<uint64_t>(20), first.first->FramesSinceCreated(40));
  EXPECT_EQ(first.first, m_cache.Get(qc));
  EXPECT_EQ(1u, m_cache.TilesTotal());
  EXPECT_EQ(m_tiles.conf, first.first->PresentationConfig());
  EXPECT_EQ(m_tiles.routes, first.first->TileRouteProxy());

  // The vehicle position goes to tiles created from now on.
  ASSERT_TRUE(first.first->GetVehiclePosOpt());
  EXPECT_EQ(5.0, first.first->GetVehiclePosOpt()->getY());
  m_cache.UpdateVehiclePos(view, std::nullopt);
  // A new coordinate is needed, since a cached tile keeps the position it was created with.
  EXPECT_FALSE(Add(QuadCoord(1u, 1u, 5u))->GetVehiclePosOpt());
  EXPECT_TRUE(first.first->GetVehiclePosOpt());

  // The first request of each tile was queued.
  m_factory.Build();
  // One request for each of the two tiles; the repeated GetAndLoad of qc added none.
  EXPECT_EQ(2u, m_proxies.vector->RequestCount());
}

// Views sharing the cache report in any order each frame: tiles get the
// position of a view that follows the vehicle, whichever reported last,
// until that view is gone.
TEST_F(KxMapTileCacheTest, TilesGetTheFollowingViewsVehicleWhateverTheReportOrder) {
  const Kx::math::Point3<double> vehicle(4.0, 5.0, 6.0);
  auto follows = std::make_shared<int>(0);
  const auto pans = std::make_shared<int>(1);
  m_cache.UpdateVehiclePos(pans, std::nullopt);
  m_cache.UpdateVehiclePos(follows, vehicle);
  // A view without a position reports last, which must not wipe the one from the view that
  // follows.
  m_cache.UpdateVehiclePos(pans, std::nullopt);
  ASSERT_TRUE(m_cache.VehiclePosition());
  EXPECT_EQ(5.0, m_cache.VehiclePosition()->getY());
  ASSERT_TRUE(Add(QuadCoord(1u, 1u, 5u))->GetVehiclePosOpt());
  // Drops the last owner, so this also checks that the cache does not keep the view alive.
  follows.reset();
  EXPECT_FALSE(m_cache.VehiclePosition());
  EXPECT_FALSE(Add(QuadCoord(2u, 1u, 5u))->GetVehiclePosOpt());
}

TEST_F(KxMapTileCacheTest, RemoveAndBuryHandTilesToTheGraveyard) {
  // Removing an absent tile and burying an empty cache do nothing.
  m_cache.Remove(QuadCoord(1u, 1u, 1u));
  m_cache.BuryTiles();
  EXPECT_EQ(0u, m_cache.TilesTotal());

  auto a = Add(QuadCoord(0u, 0u, 1u)), b = Add(QuadCoord(1u, 0u, 1u)), c = Add(QuadCoord(0u, 1u, 1u));
  m_factory.Build();
  m_cache.Remove(QuadCoord(0u, 0u, 1u));
  EXPECT_FALSE(Has(QuadCoord(0u, 0u, 1u)));
  // Insert returns the number of parked tiles and does not add one twice, so inserting a again
  // probes whether it was already there: 1 if so.
  EXPECT_EQ(1u, m_graveyard->Insert(a)) << "the removed tile is parked once";
  // Flushes the queue first, otherwise a cancellation still waiting there would go unnoticed.
  m_factory.Build();
  EXPECT_EQ(0u, m_proxies.vector->CancelCount()) << "removing cancels nothing";

  m_cache.BuryTiles();
  EXPECT_EQ(0u, m_cache.TilesTotal());
  EXPECT_EQ(3u, m_graveyard->Insert(c));
  m_factory.Build();
  // The cancellations are for b and c, which BuryTiles took; a left through Remove and keeps its
  // request.
  EXPECT_EQ(2u, m_proxies.vector->CancelCount());
}

TEST_F(KxMapTileCacheTest, UnwantedNeverDrawnTilesGoAtOnceAndAreCancelled) {
  const QuadCoord wanted(0u, 0u, 1u), unwanted(1u, 0u, 1u), tooFar(0u, 1u, 1u);
  Add(wanted);
  auto dropped = Add(unwanted);
  Add(tooFar);
  Mark(wanted, KxMapTileQuadNode::eVisibility_Visible);
  Mark(tooFar, KxMapTileQuadNode::eVisibility_VisibleButTooFar);
  m_factory.Build();
  // The request must be under way before pruning, or there would be nothing to cancel.
  ASSERT_EQ(KxMapTile::eState_Pending, dropped->GetTileDataState(eTileDataType_Vector));

  // No deletions allowed: the requests are cancelled all the same.
  Prune(5, kNoTileBudget, kNoByteBudget, 0);
  // A limit of 0 holds back even never-drawn tiles, which a limit above 0 does not count.
  EXPECT_EQ(3u, m_cache.TilesTotal());
  EXPECT_EQ(KxMapTile::eState_NotLoaded, dropped->GetTileDataState(eTileDataType_Vector));
  m_factory.Build();
  // A tile that is visible but too far is treated like an unmarked one, so two of the three are
  // cancelled.
  EXPECT_EQ(2u, m_proxies.vector->CancelCount());

  // Far below both budgets, they go.
  Prune(6);
  EXPECT_TRUE(Has(wanted));
  EXPECT_FALSE(Has(unwanted));
  EXPECT_FALSE(Has(tooFar));
}

TEST_F(KxMapTileCacheTest, OverBudgetTheLongestUnseenGoFirstUntilWithinBudget) {
  const QuadCoord old(0u, 0u, 2u), recent(1u, 0u, 2u), justSeen(2u, 0u, 2u), neverDrawn(3u, 0u, 2u);
  Add(old, 50);
  Add(recent, 88);
  Add(justSeen, 90);
  Add(neverDrawn);
  // The deletion lines are logged at info level, so the topic has to be opened before pruning.
  TopicLevelScope info("CachePruning", LogLevel_Info);
  LogCapture log;

  // Four tiles, a budget of two: the never-drawn tile and the oldest go.
  Prune(100, 2);
  // At frame 100 the unseen times are 50, 12 and 10. The never-drawn tile ranks ahead of them,
  // then 50; two tiles remain and pruning stops.
  EXPECT_EQ(std::vector<std::string>({Text(neverDrawn), Text(old)}), Deleted(log));
  EXPECT_TRUE(log.Contains("Deleting tile:" + Text(old) + " SinceRendered:50 Frame:100"));
  EXPECT_TRUE(Has(recent));

  // A budget of none: the tile drawn 10 frames ago is not a candidate.
  Prune(100, 0);
  EXPECT_FALSE(Has(recent));
  // Ten frames is not more than kMinFrames, so the tile stays although the cache is still over
  // budget.
  EXPECT_TRUE(Has(justSeen));
  // The log runs on over both prunes: two deletions from the first and one from the second.
  EXPECT_EQ(3u, Deleted(log).size());
}

TEST_F(KxMapTileCacheTest, TheByteBudgetCountsTheTilesGpuBytes) {
  // 100 vertices of 16 bytes each.
  auto arrows = [this] {
    return std::make_shared<KxMapRenderData<KxMapArrowBuilder>>(
        m_noDevice, std::make_shared<KxMapArrowBuilder::Segments>(),
        std::make_shared<std::vector<KxMapArrowBuilder::VertexType>>(100));
  };
  const QuadCoord a(0u, 0u, 2u), b(1u, 0u, 2u), c(2u, 0u, 2u);
  for (const QuadCoord& qc : {a, b, c}) Add(qc, 20)->SetArrowRenderData(arrows());
  const uint32_t perTile = m_cache.Get(a)->SizeInBytes();
  ASSERT_GT(perTile, 0u);
  EXPECT_EQ(3 * perTile, m_cache.BytesTotal());

  // One byte short of two tiles, so dropping one is not enough. If a tile took 1600 bytes, the
  // budget would be 3199: 4800, then 3200, then 1600 fits.
  Prune(100, kNoTileBudget, 2 * perTile - 1);
  EXPECT_EQ(1u, m_cache.TilesTotal());
  EXPECT_TRUE(Has(c)) << "equal ages go lower column first";
  EXPECT_EQ(perTile, m_cache.BytesTotal());
}

TEST_F(KxMapTileCacheTest, DeletionsPerFrameAreLimitedExceptForNeverDrawnTiles) {
  for (uint32_t x = 0; x < 4; ++x) Add(QuadCoord(x, 0u, 2u), 20);
  for (uint32_t x = 0; x < 3; ++x) Add(QuadCoord(x, 1u, 2u));
  Prune(100, 0, kNoByteBudget, 2);
  // 7 tiles - 3 never drawn - 2 allowed by the limit = 2, even with a budget of none.
  EXPECT_EQ(2u, m_cache.TilesTotal()) << "all three never-drawn tiles and two drawn ones";
}

TEST_F(KxMapTileCacheTest, EqualAgesGoCoarserLevelThenLowerRowThenLowerColumn) {
  // Each neighbouring pair tests one rule: level 1 goes before level 2 despite its higher row,
  // column 3 of row 0 before column 0 of row 1, then column 0 before column 2.
  const QuadCoord order[] = {QuadCoord(1u, 1u, 1u), QuadCoord(3u, 0u, 2u), QuadCoord(0u, 1u, 2u),
                             QuadCoord(2u, 1u, 2u), QuadCoord(0u, 3u, 3u)};
  // Added in reverse, so that insertion order cannot produce the expected result by chance.
  for (auto it = std::rbegin(order); it != std::rend(order); ++it) Add(*it, 40);
  TopicLevelScope info("CachePruning", LogLevel_Info);
  LogCapture log;
  // One deletion per call makes the order show across five prunes, each ranking the remaining
  // tiles afresh.
  for (int frame = 0; frame < 5; ++frame) Prune(100, 0, kNoByteBudget, 1);
  std::vector<std::string> expected;
  for (const QuadCoord& qc : order) expected.push_back(Text(qc));
  EXPECT_EQ(expected, Deleted(log));

  KxMapTileCache::CompareTimeSince before;
  // kDropAlways comes before a real age, and the longer unseen before the shorter, both regardless
  // of coordinates: level 9 would lose a tie here.
  EXPECT_TRUE(before({KxMapTileCache::kDropAlways, QuadCoord(5u, 5u, 9u)}, {1000, QuadCoord()}));
  EXPECT_TRUE(before({60, QuadCoord(5u, 5u, 9u)}, {50, QuadCoord()}));
  // Equal entries must not come before each other, as a strict ordering requires.
  EXPECT_FALSE(before({50, QuadCoord()}, {50, QuadCoord()}));
}

TEST_F(KxMapTileCacheTest, AVisibleTileNeverDrawnTimesOutAfterItsFrames) {
  const QuadCoord waiting(0u, 0u, 1u), drawn(1u, 0u, 1u);
  Add(waiting);
  Add(drawn, 1);
  Mark(waiting, KxMapTileQuadNode::eVisibility_Visible);
  Mark(drawn, KxMapTileQuadNode::eVisibility_Visible);
  TopicLevelScope warnings("CachePruning", LogLevel_Warning);
  LogCapture log;
  Prune(kTimeout);
  EXPECT_TRUE(Has(waiting));
  EXPECT_FALSE(log.Contains("Timeout: "));

  // The age is now 301, past the timeout. The budget of none shows that being visible protects the
  // drawn tile, unseen for 300 frames, from the budget too.
  Prune(kTimeout + 1, 0);
  EXPECT_FALSE(Has(waiting));
  EXPECT_TRUE(Has(drawn)) << "a visible tile that was drawn stays";
  std::ostringstream id;
  // The 256u matches the value given to m_factory, so that the id prints the same text as in the
  // log.
  id << KxMapTileId(waiting, 256u);
  EXPECT_TRUE(log.Contains("Timeout: " + id.str() + ", age: 301, timeout: 300"));
}

TEST_F(KxMapTileCacheTest, UpdateTimerReachesEveryTile) {
  auto tile = Add(QuadCoord(0u, 0u, 1u));
  auto landmarks = std::make_shared<KxMapLandmarks>();
  landmarks->SetAnimationStatus(true, true);
  tile->AddLandmarks(landmarks);
  // The time step has to pass from the cache through the tile to its landmarks for the animation
  // to move.
  m_cache.UpdateTimer(0.25f, 1);
  EXPECT_GT(landmarks->GetAnimationParam(), 0.0f);
}

}  // namespace
