// The viewing algorithm's visibility marking: the level choice, the
// automatic and fixed-level walks of the quad tree for the master and slave
// cameras of a real camera manager, the frame step and the tree queries.
#include "RenderEngine/Camera/KxMapViewingAlgorithm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/Camera/KxMapRequested.h"
#include "RenderEngine/Builders/KxMapRasterTileBuilder.h"
#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Camera/ViewBehaviorConfig.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Engine/BoundingBoxDisplayConfig.h"
#include "RenderEngine/Gpu/KxBitmap.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Engine/KxMapGraveyard.h"
#include "RenderEngine/Engine/KxMapTileBuilder.h"
#include "RenderEngine/Engine/KxMapTileCache.h"
#include "RenderEngine/Proxy/KxMapTileId.h"
#include "foundation/Math/GlobalGrid.h"
#include "support/CameraManagerFixture.h"
#include "support/FakeTileProxies.h"
#include "support/GlesDeviceFixture.h"
#include "support/LogCapture.h"
#include "support/TestTiles.h"
#include "support/ViewingAlgorithmFixture.h"

namespace {

using Kx::Foundation::LogLevel_Info;
using Kx::math::QuadCoord;
using Kx::Test::LogCapture;
using Kx::Test::SettleCamera;
using Kx::Test::TopicLevelScope;
using VA = KxMapViewingAlgorithm;

constexpr uint32_t kBase = 256;
constexpr uint32_t kMaxZoom = 17;
constexpr double kIdealDistance = 33554432.0;  // 2^25
constexpr auto kMaster = KxMapTileQuadNode::eCameraVisibility_Master;
constexpr auto kSlave = KxMapTileQuadNode::eCameraVisibility_Slave;

struct Leaf {
  QuadCoord qc;
  KxMapTileQuadNode::eCameraVisibility camera;
};

// ---- Value types ----

TEST(KxMapViewingAlgorithmValues, CoverageSumsAndTheirFoldOverFourChildren) {
  const VA::eCoverage none = VA::eCoverage_None, partial = VA::eCoverage_Partial, far = VA::eCoverage_TooFarOnly,
                      full = VA::eCoverage_Full;
  const VA::eCoverage all[4] = {none, partial, far, full};
  const VA::eCoverage expected[4][4] = {{none, partial, far, partial},
                                        {partial, partial, partial, partial},
                                        {far, partial, far, partial},
                                        {partial, partial, partial, full}};
  for (int a = 0; a < 4; ++a) {
    for (int b = 0; b < 4; ++b) {
      EXPECT_EQ(expected[a][b], all[a] + all[b]) << a << " + " << b;
      EXPECT_EQ(all[b] + all[a], all[a] + all[b]) << a << " + " << b;
    }
  }
  // Four children combined left to right: full only from four full, none
  // only from four none, too far only from none and too far only with at
  // least one too far only; partial otherwise.
  for (int i = 0; i < 256; ++i) {
    const VA::eCoverage c[4] = {all[i & 3], all[(i >> 2) & 3], all[(i >> 4) & 3], all[(i >> 6) & 3]};
    int counts[4] = {0, 0, 0, 0};
    for (VA::eCoverage k : c) ++counts[k];
    VA::eCoverage want = partial;
    if (counts[full] == 4) want = full;
    if (counts[none] == 4) want = none;
    if (counts[far] > 0 && counts[none] + counts[far] == 4) want = far;
    EXPECT_EQ(want, ((c[0] + c[1]) + c[2]) + c[3]) << i;
  }
}

TEST(KxMapViewingAlgorithmValues, RequestSummariesAddCountsAndKeepOptimalOnlyWhenBothAre) {
  const KxMapRequested sum =
      KxMapRequested{3, true, false, true, 2, 1, 4} + KxMapRequested{2, true, true, true, 1, 0, 1};
  EXPECT_EQ(5u, sum.requestCount);
  EXPECT_EQ(3u, sum.failedTiles);
  EXPECT_EQ(1u, sum.refusedTiles);
  EXPECT_EQ(5u, sum.awaitedTiles);
  EXPECT_TRUE(sum.optimalTileSet);
  EXPECT_FALSE(sum.optimalTrafficHighlightSet);
  const KxMapRequested none = KxMapRequested{0, false, true} + KxMapRequested{0, true, true};
  EXPECT_FALSE(none.optimalTileSet);
  EXPECT_TRUE(none.optimalTrafficHighlightSet);
}

// ---- Level choice ----

TEST(KxMapViewingAlgorithmLevels, CalcLevelAndRawLevel) {
  const struct {
    float zoom;
    float distance;
    double idealDistance;
    uint32_t level;
  } calc[] = {
      {3.5f, 1.0f, kIdealDistance, 14},
      {3.0f, 1.0f, kIdealDistance, 14},
      {-1.0f, 1.0f, kIdealDistance, 17},  // never finer than the maximum zoom
      {20.0f, 1.0f, kIdealDistance, 0},   // never coarser than the root
      {3.5f, 1.0f, kIdealDistance / 2.0, 15},  // level-of-detail bias 1
      {3.5f, 2.0f, kIdealDistance, 15},   // a farther eye-distance factor wants finer tiles
      // Values that are not numbers or overflow stay within the levels.
      {std::numeric_limits<float>::quiet_NaN(), 1.0f, kIdealDistance, 17},
      {3.5f, 0.0f, kIdealDistance, 0},
      {3.5f, 1.0f, 1.0e300, 0},
      {-3.0e38f, 1.0f, kIdealDistance, 17},
  };
  for (const auto& c : calc) {
    EXPECT_EQ(c.level, VA::CalcLevel(c.zoom, c.distance, kBase, c.idealDistance))
        << c.zoom << " " << c.distance << " " << c.idealDistance;
  }
  EXPECT_EQ(13u, VA::CalcLevel(3.5f, 1.0f, 512, kIdealDistance)) << "maximum zoom 16 for 512-pixel tiles";
  EXPECT_EQ(16u, VA::CalcLevel(-1.0f, 1.0f, 512, kIdealDistance));

  const struct {
    float zoom;
    uint32_t level;
  } raw[] = {
      {3.5f, 13},   // halves go down
      {3.49f, 14},  // the nearest level
      {0.0f, 17},
      {-3.0f, 20},  // beyond the maximum zoom
      {17.0f, 0},
      {17.6f, 0},
      {20.0f, 0},  // the biased zoom beyond the maximum zoom: level 0
      {3.0e38f, 0},
      {std::numeric_limits<float>::quiet_NaN(), 0},
  };
  for (const auto& c : raw) EXPECT_EQ(c.level, VA::RawLevel(c.zoom, kBase)) << c.zoom;
}

TEST(KxMapViewingAlgorithmLevels, TooFarAlongTheViewDirection) {
  const Kx::math::BoundingBox<double> box(Kx::math::Point3d(0.0, 0.0, 0.0), Kx::math::Vec3d(30.0, 40.0, 0.0));
  const Kx::math::Vec3d down(0.0, 0.0, -1.0);
  // The box's diagonal is 50; distance counts along the view direction only.
  EXPECT_FALSE(VA::IsTooFar(box, Kx::math::Point3d(1000.0, 0.0, 59.0), down, 10.0));
  EXPECT_TRUE(VA::IsTooFar(box, Kx::math::Point3d(1000.0, 0.0, 60.0), down, 10.0));
  EXPECT_TRUE(VA::IsTooFar(box, Kx::math::Point3d(0.0, 0.0, -60.0), down, 10.0)) << "behind counts too";
}

// ---- Marking ----

class KxMapViewingAlgorithmTest : public ::testing::Test, public Kx::Test::ViewingAlgorithmFixture {
 protected:
  // One frame step; the visible-node count it logs. Its log lines are kept
  // in m_frameLog.
  uint32_t Frame() {
    TopicLevelScope level("KxMapCameraWrapping", LogLevel_Info);
    LogCapture log;
    Step();
    m_frameLog = log.Texts();
    const std::string prefix = "Camera visible node count: ";
    for (const std::string& text : m_frameLog) {
      const size_t at = text.find(prefix);
      if (at != std::string::npos) return static_cast<uint32_t>(std::stoul(text.substr(at + prefix.size())));
    }
    ADD_FAILURE() << "no visible-node count logged";
    return 0;
  }

  std::vector<Leaf> LeafMarks() const {
    std::vector<Leaf> leaves;
    for (const KxMapTileQuadTree& node : Leaves()) leaves.push_back({node->GetQuadCoord(), node->InCameraView()});
    return leaves;
  }
  std::set<uint32_t> LeafLevels() const {
    std::set<uint32_t> levels;
    for (const KxMapTileQuadTree& leaf : Leaves()) levels.insert(leaf->GetQuadCoord().level);
    return levels;
  }
  // Every node of the tree with its mark.
  std::vector<KxMapTileQuadTree> Nodes() const {
    std::vector<KxMapTileQuadTree> nodes;
    KxMapMapNodes([&nodes](KxMapTileQuadTree node) { nodes.push_back(node); }, Root());
    return nodes;
  }

  std::vector<std::string> m_frameLog;
};

// The lines of texts that contain fragment.
std::vector<std::string> Matching(const std::vector<std::string>& texts, const std::string& fragment) {
  std::vector<std::string> found;
  for (const std::string& text : texts) {
    if (text.find(fragment) != std::string::npos) found.push_back(text);
  }
  return found;
}

TEST_F(KxMapViewingAlgorithmTest, CameraLevelsFollowTheBias) {
  MakeView(3.5f);
  const KxMapCamera& camera = m_cameras->GetMasterCamera();
  const double ideal = camera.GetIdealDistance(kBase);
  EXPECT_EQ(14u, VA::CalcLevel(camera.GetBiasedZoom(), camera.GetDistance(), kBase, ideal));
  Frame();
  EXPECT_EQ(kMaxZoom - 14, m_algorithm->GetZoomLevel());

  // A positive bias halves the ideal distance per unit: finer, never coarser.
  m_conf->SetParam<double>("view.defaults.lod_bias", 1.0);
  Frame();
  EXPECT_EQ(kMaxZoom - 15, m_algorithm->GetZoomLevel());
  // Nodes still stop where they are too far for their own level, so
  // straight down the automatic walk keeps level 14; the fixed walk goes to
  // the biased level.
  EXPECT_EQ(std::set<uint32_t>{14}, LeafLevels());
  m_cameras->SetRenderingMode(IKxMapEngine::eRenderingMode_2DNorthUp);
  m_cameras->SetInteractionMode(IKxMapEngine::eInteractionMode_FollowVehicle);
  SettleCamera(*m_cameras);
  EXPECT_EQ(1u, Frame());
  EXPECT_EQ(std::set<uint32_t>{15}, LeafLevels());
  m_conf->SetParam<double>("view.defaults.lod_bias", -1.0);
  Frame();
  EXPECT_EQ(kMaxZoom - 13, m_algorithm->GetZoomLevel());
  EXPECT_EQ(std::set<uint32_t>{13}, LeafLevels());
}

TEST_F(KxMapViewingAlgorithmTest, TheLevelLineIsWrittenOnlyWhenTheChoiceChanges) {
  TopicLevelScope level("KxMapViewingAlgorithm", LogLevel_Info);
  MakeView(3.5f);
  Frame();
  Frame();
  EXPECT_TRUE(Matching(m_frameLog, "ideal zoom level: ").empty());
  m_cameras->SetZoom(6.5f);
  SettleCamera(*m_cameras);
  Frame();
  EXPECT_EQ(1u, Matching(m_frameLog, "ideal zoom level: ").size()) << "one line for both cameras";
  EXPECT_EQ(1u, Matching(m_frameLog, "(KxMapViewingAlgorithm): ideal zoom level: 11\t biased: 11\t raw: 10").size());
  Frame();
  EXPECT_TRUE(Matching(m_frameLog, "ideal zoom level: ").empty());
}

TEST_F(KxMapViewingAlgorithmTest, StraightDownAtTheWorldCentreMarksTheBiasedLevelAroundIt) {
  MakeView(3.5f);
  const uint32_t count = Frame();
  EXPECT_GT(count, 14u) << "the path from the root alone has 14 visible nodes";
  EXPECT_EQ(kMaxZoom - 14, m_algorithm->GetZoomLevel());

  const std::vector<Leaf> leaves = LeafMarks();
  ASSERT_FALSE(leaves.empty());
  const VA::CameraView view(m_cameras->GetMasterCamera(), kBase);
  std::set<std::pair<uint32_t, uint32_t>> quadrants;
  std::set<std::pair<uint32_t, uint32_t>> leafTiles;
  for (const Leaf& leaf : leaves) {
    EXPECT_EQ(14u, leaf.qc.level) << leaf.qc;
    EXPECT_EQ(kMaster, leaf.camera) << leaf.qc;
    EXPECT_TRUE(view.frustumTest(KxMapTileId(leaf.qc, kBase).GetBounds())) << leaf.qc;
    quadrants.insert({leaf.qc.x >> 13, leaf.qc.y >> 13});
    leafTiles.insert({leaf.qc.x, leaf.qc.y});
  }
  EXPECT_EQ(4u, quadrants.size()) << "the look-at point is the corner of all four level-1 quadrants";

  // The ground under the screen's corners and centre lies in leaf tiles, and
  // no leaf lies beyond the screen's ground footprint by more than a tile
  // (the tile frustum is a little wider than the screen).
  double west = 1e30, east = -1e30, south = 1e30, north = -1e30;
  for (const auto& pixel : {Kx::math::Point2<float>(1.0f, 1.0f), Kx::math::Point2<float>(511.0f, 1.0f),
                            Kx::math::Point2<float>(1.0f, 511.0f), Kx::math::Point2<float>(511.0f, 511.0f),
                            Kx::math::Point2<float>(256.0f, 256.0f)}) {
    const auto ground = m_cameras->GetTouchLatLon(pixel);
    ASSERT_TRUE(ground);
    const Kx::math::Point3d g = Kx::math::latLonToGlobal(ground->Latitude(), ground->Longitude(), 0.0);
    EXPECT_EQ(1u, leafTiles.count({uint32_t(g[0]) >> 11, uint32_t(g[1]) >> 11})) << pixel[0] << "," << pixel[1];
    west = std::min(west, g[0]), east = std::max(east, g[0]), south = std::min(south, g[1]), north = std::max(north, g[1]);
  }
  const double margin = (east - west) * 0.1 + 2048.0;
  for (const Leaf& leaf : leaves) {
    const KxMapTileId id(leaf.qc, kBase);
    EXPECT_LT(id.GlobalX(), east + margin) << leaf.qc;
    EXPECT_GT(id.GlobalX() + 2048.0, west - margin) << leaf.qc;
    EXPECT_LT(id.GlobalY(), north + margin) << leaf.qc;
    EXPECT_GT(id.GlobalY() + 2048.0, south - margin) << leaf.qc;
  }

  // The slave camera, a world away, marks nothing; nodes outside the
  // frustum keep mark 0 and get no branches.
  size_t outside = 0;
  for (const KxMapTileQuadTree& node : Nodes()) {
    EXPECT_NE(kSlave, node->InCameraView()) << node->GetQuadCoord();
    if (node->IsMarkedVisible() != KxMapTileQuadNode::eVisibility_NotVisible) continue;
    ++outside;
    EXPECT_FALSE(view.frustumTest(KxMapTileId(node->GetQuadCoord(), kBase).GetBounds())) << node->GetQuadCoord();
    for (int q = 1; q <= 4; ++q) EXPECT_FALSE(node->GetBranch(Kx::math::eQuadrant(q))) << node->GetQuadCoord();
  }
  EXPECT_GT(outside, 0u);
}

TEST_F(KxMapViewingAlgorithmTest, AcrossTheAntimeridianTheSlaveMarksTheWesternColumn) {
  MakeView(3.5f, 179.99);
  Frame();
  const uint32_t east = (1u << 14) - 1;
  size_t masterEast = 0, slaveWest = 0;
  for (const Leaf& leaf : LeafMarks()) {
    EXPECT_EQ(14u, leaf.qc.level) << leaf.qc;
    if (leaf.qc.x == east) {
      EXPECT_EQ(kMaster, leaf.camera) << leaf.qc;
      ++masterEast;
    } else if (leaf.qc.x == 0) {
      EXPECT_EQ(kSlave, leaf.camera) << leaf.qc;
      ++slaveWest;
    }
  }
  EXPECT_GT(masterEast, 0u);
  EXPECT_GT(slaveWest, 0u);
  // Both world copies count as visible.
  EXPECT_TRUE(m_algorithm->IsVisible(QuadCoord(east, 1u << 13, 14)));
  EXPECT_TRUE(m_algorithm->IsVisible(QuadCoord(0u, 1u << 13, 14)));
}

TEST_F(KxMapViewingAlgorithmTest, OddZoomsOnlyAsBuilt) {
  // Zoom 4.5 wants level 13, zoom 4: even.
  MakeView(4.5f, 0.0, R"("odd_zoom_levels_only": true)");
  Frame();
  const auto oddOnly = [this] {
    for (const Leaf& leaf : LeafMarks()) {
      const uint32_t zoom = kMaxZoom - leaf.qc.level;
      if (zoom % 2 == 0 && zoom < kMaxZoom) return false;
    }
    return !LeafMarks().empty();
  };
  EXPECT_TRUE(oddOnly());
  EXPECT_EQ(std::set<uint32_t>{14}, LeafLevels());

  // The key is read once: turning it off later changes nothing.
  m_conf->SetParam<bool>("view.odd_zoom_levels_only", false);
  Frame();
  EXPECT_TRUE(oddOnly());

  // A view built without it keeps the even zoom, even once it is turned on.
  MakeView(4.5f);
  Frame();
  EXPECT_EQ(std::set<uint32_t>{13}, LeafLevels());
  m_conf->SetParam<bool>("view.odd_zoom_levels_only", true);
  Frame();
  EXPECT_EQ(std::set<uint32_t>{13}, LeafLevels());
}

// ---- The fixed-level walk ----

TEST_F(KxMapViewingAlgorithmTest, WithoutAutomaticSelectionEveryLeafLiesAtTheRawLevel) {
  MakeView(3.5f, 0.0, R"("defaults": {"disable_auto_tile_level_selection": true})");
  EXPECT_EQ(1u, Frame()) << "the fixed walk reports whether it marked";
  EXPECT_EQ(std::set<uint32_t>{13}, LeafLevels());
  EXPECT_EQ(4u, m_algorithm->GetZoomLevel());
}

TEST_F(KxMapViewingAlgorithmTest, FixedWalkAtAZoomBeyondTheMaximumMarksTheRootAlone) {
  MakeView(20.0f, 0.0, R"("defaults": {"disable_auto_tile_level_selection": true})");
  ASSERT_EQ(20.0f, m_cameras->GetZoom());
  EXPECT_EQ(2u, Frame()) << "from this far both cameras see the world";
  const std::vector<Leaf> leaves = LeafMarks();
  ASSERT_EQ(1u, leaves.size());
  EXPECT_EQ(QuadCoord(), leaves[0].qc);
  EXPECT_EQ(kMaxZoom, m_algorithm->GetZoomLevel());
}

TEST_F(KxMapViewingAlgorithmTest, TheBudgetOfLevelsPastIdeal) {
  const struct {
    const char* value;
    bool marks;
  } cases[] = {
      {"0", false},  // the root already has no budget
      {"-1", false},  // a host value below 0 counts as 0
      {"-1e300", false},
      {"0.9", false},
      {"1", true},
      {"1e300", true},  // saturates
  };
  for (const auto& c : cases) {
    MakeView(3.5f, 0.0,
             std::string(R"("defaults": {"disable_auto_tile_level_selection": true, "levels_past_ideal": )") +
                 c.value + "}");
    EXPECT_EQ(c.marks ? 1u : 0u, Frame()) << c.value;
    EXPECT_EQ(c.marks, m_algorithm->IsVisible(QuadCoord())) << c.value;
    if (c.marks) EXPECT_EQ(std::set<uint32_t>{13}, LeafLevels()) << c.value;
  }
}

TEST_F(KxMapViewingAlgorithmTest, A2DFollowVehicleViewUsesTheFixedWalkWhileTheZoomHolds) {
  MakeView(3.5f);
  m_cameras->SetRenderingMode(IKxMapEngine::eRenderingMode_2DNorthUp);
  m_cameras->SetInteractionMode(IKxMapEngine::eInteractionMode_FollowVehicle);
  SettleCamera(*m_cameras);
  ASSERT_EQ(3.5f, m_cameras->GetZoom());

  // The first frame counts as zooming: the automatic walk.
  EXPECT_GT(Frame(), 1u);
  // A steady zoom: the fixed walk at the biased level.
  EXPECT_EQ(1u, Frame());
  EXPECT_EQ(std::set<uint32_t>{14}, LeafLevels());
  // A frame whose zoom changed: the automatic walk again.
  m_cameras->SetZoom(5.5f);
  m_cameras->Update(0.5f, nullptr);
  EXPECT_GT(Frame(), 1u);

  // Neither condition alone picks the fixed walk.
  SettleCamera(*m_cameras);
  Frame();
  m_cameras->SetInteractionMode(IKxMapEngine::eInteractionMode_PanAndZoom);
  EXPECT_GT(Frame(), 1u);
  m_cameras->SetInteractionMode(IKxMapEngine::eInteractionMode_FollowVehicle);
  EXPECT_EQ(1u, Frame());
  m_cameras->SetRenderingMode(IKxMapEngine::eRenderingMode_3DNorthUp);
  EXPECT_GT(Frame(), 1u);
}

// ---- The bound on a walk ----

// An eye at an infinite distance sees the whole world and nothing is too far
// for it, down to the finest level: each walk still opens at most its bound
// of nodes (four children each), draws the rest coarser and says so once.
TEST_F(KxMapViewingAlgorithmTest, AWalkOpensABoundedNumberOfNodesWhateverTheCamera) {
  const uint32_t most = 2 * 4 * VA::kMaxNodesPerWalk + 1;  // both cameras' walks, and the root
  const char* fixedWalk = R"("defaults": {"disable_auto_tile_level_selection": true, "levels_past_ideal": 1e300})";
  for (const char* json : {"", fixedWalk}) {
    SCOPED_TRACE(json);
    MakeView(3.5f, 0.0, json);
    KxMapCameraAttributes far = m_cameras->GetMasterCamera().GetAttributes();
    far.SetDistance(1e300);
    m_cameras->UpdateCameras(far);
    LogCapture log;
    Step();
    Step();
    EXPECT_LE(m_algorithm->NodeCount(), most);
    EXPECT_FALSE(Leaves().empty());
    EXPECT_EQ(1u, log.Count("tile nodes to open in one walk; the rest is drawn from coarser tiles"));
  }
}

// ---- The frame and the queries ----

TEST_F(KxMapViewingAlgorithmTest, TheFirstFrameCountsAsZoomingUnlessTheZoomIs0) {
  // Told apart in a 2D follow-vehicle view: zooming picks the automatic walk.
  for (float zoom : {3.5f, 0.0f}) {
    MakeView(zoom);
    m_cameras->SetRenderingMode(IKxMapEngine::eRenderingMode_2DNorthUp);
    m_cameras->SetInteractionMode(IKxMapEngine::eInteractionMode_FollowVehicle);
    SettleCamera(*m_cameras);
    ASSERT_EQ(zoom, m_cameras->GetZoom());
    if (zoom == 0.0f) {
      EXPECT_EQ(1u, Frame());
    } else {
      EXPECT_GT(Frame(), 1u);
    }
  }
}

TEST_F(KxMapViewingAlgorithmTest, ResetClearsExactlyTheMarkedNodes) {
  MakeView(3.5f);
  Frame();
  // A marked node below an unmarked one is out of Reset's reach: it walks
  // only the marked part of the tree.
  KxMapTileQuadTree hidden;
  for (const KxMapTileQuadTree& node : Nodes()) {
    if (node->IsMarkedVisible() == KxMapTileQuadNode::eVisibility_NotVisible && node->GetQuadCoord().level > 1) {
      hidden = node->CreateBranch(Kx::math::SouthWest);
      hidden->MarkVisible(kMaster);
      break;
    }
  }
  ASSERT_TRUE(hidden);
  size_t marked = 0;
  for (const KxMapTileQuadTree& node : Nodes()) marked += node->IsMarkedVisible() != KxMapTileQuadNode::eVisibility_NotVisible;
  EXPECT_GT(marked, 1u);

  m_algorithm->Reset();
  for (const KxMapTileQuadTree& node : Nodes()) {
    if (node == hidden) continue;
    EXPECT_EQ(KxMapTileQuadNode::eVisibility_NotVisible, node->IsMarkedVisible()) << node->GetQuadCoord();
    EXPECT_EQ(KxMapTileQuadNode::eCameraVisibility_None, node->InCameraView()) << node->GetQuadCoord();
  }
  EXPECT_EQ(KxMapTileQuadNode::eVisibility_Visible, hidden->IsMarkedVisible());
  EXPECT_FALSE(m_algorithm->IsVisible(QuadCoord()));
}

TEST_F(KxMapViewingAlgorithmTest, QueriesOnTheTree) {
  MakeView(3.5f);
  Frame();
  const Leaf leaf = LeafMarks().front();
  const QuadCoord tooFar(leaf.qc, Kx::math::NorthEast);
  EXPECT_TRUE(VA::IsMarkedVisible(m_algorithm->FindNode(leaf.qc)));
  EXPECT_TRUE(VA::IsLeaf(m_algorithm->FindNode(leaf.qc)));
  EXPECT_TRUE(VA::IsMarkedTooFar(m_algorithm->FindNode(tooFar)));
  EXPECT_TRUE(m_algorithm->IsVisible(tooFar)) << "too far still counts as visible";
  EXPECT_FALSE(VA::IsLeaf(Root()));

  // Finer than every node: no node, not visible.
  const QuadCoord finer(tooFar, Kx::math::SouthWest);
  EXPECT_FALSE(m_algorithm->FindNode(finer));
  EXPECT_FALSE(m_algorithm->IsVisible(finer));
  EXPECT_FALSE(m_algorithm->IsVisible(QuadCoord(0u, 0u, 20u)));
  EXPECT_FALSE(VA::IsMarkedVisible(nullptr));
  EXPECT_FALSE(VA::IsMarkedTooFar(nullptr));
  EXPECT_FALSE(VA::IsLeaf(nullptr));
}

TEST_F(KxMapViewingAlgorithmTest, ConstructionKeysThatDoNotResolveReadTheirDefaults) {
  auto conf = std::make_shared<KxMapConf>(R"({"view": {"odd_zoom_levels_only": 1}})");
  TopicLevelScope level("KxMapViewingAlgorithm", Kx::Foundation::LogLevel_Warning);
  LogCapture log;
  auto algorithm = VA::Create(m_cache, conf, kBase);
  EXPECT_EQ(6u, log.Count("Warning"));
  EXPECT_EQ(1u, log.Count("\"view.odd_zoom_levels_only\" is missing or not a bool; using the built-in value 0"));
  EXPECT_EQ(1u, log.Count("\"view.cache.capacity_tiles\" is missing or not a number; using the built-in value 1000"));
  EXPECT_EQ(kMaxZoom, algorithm->GetZoomLevel()) << "level 0 before the first frame";
}

// ---- Terrain ----

// Terrain boxes need a tile whose heightmap texture has loaded, so this one
// test uploads it to the headless GL device.
class KxMapViewingAlgorithmTerrainTest : public Kx::Test::GlesDeviceFixture {};

// A node's box reaches over the heights of the nearest tile above it whose
// heightmap has loaded, whether or not its own tile is cached: what the
// walks mark follows from the data set, not from what the cache holds.
TEST_F(KxMapViewingAlgorithmTerrainTest, TerrainBoxesReachOverTheHeightsOfTheNearestTileAboveWithAHeightmap) {
  Kx::Test::TestTiles tiles;
  Kx::Test::FakeTileProxies proxies;
  std::shared_ptr<Kx::Graphics::RenderInterface> device = m_device;
  KxMapTileFactory factory(device, proxies.factory, std::make_shared<KxMapTileBuilder::RenderPackageQueue>(), nullptr,
                           nullptr, kBase, -1.0, BoundingBoxDisplayConfig());
  KxMapTileCache cache(factory, std::make_shared<KxMapGraveyard>(), tiles.conf, tiles.routes);

  // A tile with a heightmap, a quarter of it cached without one, and that
  // quarter's quarter not cached.
  const QuadCoord withHeights(5u, 6u, 4u), quarter(10u, 12u, 5u), below(20u, 24u, 6u);
  auto tile = cache.GetAndLoad(0, withHeights, tiles.styles, 0).first;
  cache.GetAndLoad(0, quarter, tiles.styles, 0);
  // A 2 x 2 single-channel heightmap: samples 0, 64, 128 and 255 of 256.
  const uint8_t samples[4] = {0, 64, 128, 255};
  auto bitmap = std::make_shared<KxBitmap>(samples, 4u, 2u, 2u, Kx::Graphics::eColorFormat_Alpha8,
                                           std::vector<uint32_t>{0});
  auto heightmap = std::make_shared<KxMapTexture>(m_device, bitmap, KxMapTexture::eMipPolicy_Disable,
                                                  Kx::Graphics::eSamplerAddressMode_Clamp, true);
  heightmap->Init();
  ASSERT_TRUE(heightmap->IsLoaded());
  auto raster = std::make_shared<KxMapRenderData<KxMapRasterTileBuilder>>(
      m_device, std::make_shared<KxMapRasterTileBuilder::Segments>(),
      std::make_shared<std::vector<KxMapRasterTileBuilder::VertexType>>(6));
  raster->GetSegments() = {KxMapRasterTileBuilder::Segment{0, 6, 4, heightmap}};
  tile->SetRasterTileRenderData(KxMapRasterTileData::eProviderType_Heightmap, raster);

  const auto box = [&cache](const QuadCoord& qc, bool terrain) {
    return VA::GetTileBoundingBox(cache, std::make_shared<KxMapTileQuadNode>(qc), kBase, terrain);
  };
  const double lowest = -80.0, highest = 255.0 / 256.0 * 4492.0 - 80.0;
  for (const QuadCoord& qc : {quarter, below}) {
    const Kx::math::BoundingBox<double> flat = KxMapTileId(qc, kBase).GetBounds();
    const Kx::math::BoundingBox<double> volume = box(qc, true);
    // In global units, as the terrain draws the heights at the tile's latitude.
    const double scale = Kx::math::metersToGlobalAtLat(1.0f, Kx::math::globalToLat(flat.center));
    EXPECT_EQ(flat.center[0], volume.center[0]) << qc;
    EXPECT_EQ(flat.center[1], volume.center[1]) << qc;
    EXPECT_EQ(flat.size[0], volume.size[0]) << qc;
    EXPECT_NEAR((lowest + highest) / 2.0 * scale, volume.center[2], 0.01 * scale) << qc;
    EXPECT_NEAR((highest - lowest) * scale, volume.size[2], 0.01 * scale) << qc;
  }
  float low = 0, high = 0;
  EXPECT_TRUE(tile->GetMinAndMaxElevation(low, high)) << "the walk has the tile calculate them";

  // Flat without terrain, and where no tile above has a heightmap: the one
  // with it, whose own heights are not what bounds it.
  for (const auto& c : {std::make_pair(quarter, false), std::make_pair(withHeights, true)}) {
    const Kx::math::BoundingBox<double> b = box(c.first, c.second);
    const Kx::math::BoundingBox<double> expected = KxMapTileId(c.first, kBase).GetBounds();
    EXPECT_EQ(expected.center[0], b.center[0]) << c.first;
    EXPECT_EQ(0.0, b.center[2]) << c.first;
    EXPECT_EQ(0.0, b.size[2]) << c.first;
  }
}

}  // namespace
