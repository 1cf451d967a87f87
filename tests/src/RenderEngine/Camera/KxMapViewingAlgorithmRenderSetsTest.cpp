// The viewing algorithm's render sets: the tile-filling strategies over one
// small tree (from far out: the root, four leaves at level 1 and their
// children too far), the instructions of each entry, and the queries on the
// sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/Camera/KxMapViewingAlgorithm.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "foundation/Math/DM5Position.h"
#include "foundation/Math/GlobalGrid.h"
#include "support/CameraManagerFixture.h"
#include "support/ViewingAlgorithmFixture.h"

namespace {

using Kx::math::QuadCoord;
using Kx::Test::SettleCamera;
using Kx::Test::ViewingAlgorithmFixture;
using VA = KxMapViewingAlgorithm;

constexpr eKxMapLoadedCriteria kIncidents = eKxMapLoadedCriteria_TrafficIncidents;
constexpr eKxMapLoadedCriteria kVector = eKxMapLoadedCriteria(eKxMapLoadedCriteria_Roads | eKxMapLoadedCriteria_Regions);

// The tree at zoom 16 straight down on the world's centre: the root visible,
// its four children visible leaves, and of theirs the one at the centre too
// far, the others outside the view.
const QuadCoord kRoot;
const QuadCoord kLeaf(0u, 0u, 1u);
const QuadCoord kLeaves[] = {kLeaf, QuadCoord(1u, 0u, 1u), QuadCoord(0u, 1u, 1u), QuadCoord(1u, 1u, 1u)};
const QuadCoord kTooFar(1u, 1u, 2u);  // kLeaf's child at the centre
const QuadCoord kHidden(0u, 0u, 2u);  // kLeaf's child outside the view

std::string Rendering(const char* mode) { return std::string(R"("tile_filling": {"rendering": ")") + mode + "\"}"; }

// The coordinates of the criterion's set, in set order; each entry must hold
// one instruction.
std::vector<QuadCoord> Drawn(const KxMapRenderSetMap& sets, eKxMapLoadedCriteria criterion) {
  std::vector<QuadCoord> drawn;
  const auto found = sets.find(criterion);
  if (found == sets.end() || !found->second) return drawn;
  for (const auto& entry : *found->second) {
    drawn.push_back(entry.first);
    EXPECT_EQ(entry.first, entry.second.first->GetTileId().GetQuadCoord());
    EXPECT_EQ(1u, entry.second.second->size()) << entry.first;
  }
  return drawn;
}

class KxMapViewingAlgorithmRenderSetsTest : public ::testing::Test, public ViewingAlgorithmFixture {
 protected:
  void MakeFarView(const std::string& json) {
    MakeView(16.0f, 0.0, json);
    m_renderCriteria = {kIncidents};
  }
  std::vector<QuadCoord> Drawn(eKxMapLoadedCriteria criterion = kIncidents) const {
    return ::Drawn(m_algorithm->GetRenderSetMap(), criterion);
  }
};

TEST(KxMapViewingAlgorithmRenderSets, TheStrategiesOverOneTree) {
  const struct {
    const char* name;
    std::string json;
    eKxMapLoadedCriteria criterion;
    bool terrain;
    bool fixedLevel;  // a 2D follow-vehicle view at a steady zoom
    std::vector<QuadCoord> drawable;
    std::vector<QuadCoord> drawn;
  } cases[] = {
      {"coverage draws a drawable leaf itself", Rendering("coverage"), kIncidents, false, false, {kLeaf}, {kLeaf}},
      {"coverage searches below a leaf that is not drawable, only where the view shows", Rendering("coverage"),
       kIncidents, false, false, {kTooFar, kHidden}, {kTooFar}},
      {"coverage draws the parent of partly drawable children", Rendering("coverage"), kIncidents, false, false,
       {kRoot, kLeaf}, {kRoot}},
      {"coverage at a fixed level walks the children", Rendering("coverage"), kIncidents, false, true,
       {kRoot, kLeaf}, {kLeaf}},
      {"ideal never falls back to a coarser tile", Rendering("ideal"), kIncidents, false, false, {kRoot, kLeaf},
       {kLeaf}},
      {"ideal draws the too-far children of a leaf that is not drawable", Rendering("ideal"), kIncidents, false,
       false, {kTooFar, kHidden}, {kTooFar}},
      {"overlay adds the leaf the coverage walk skipped", Rendering("overlay"), kIncidents, false, false,
       {kRoot, kLeaf}, {kRoot, kLeaf}},
      {"overlay keeps the coverage walk's entry", Rendering("overlay"), kIncidents, false, false, {kLeaf}, {kLeaf}},
      {"stencil builds the overlay set", Rendering("stencil"), kIncidents, false, false, {kRoot, kLeaf},
       {kRoot, kLeaf}},
      {"landmarks overlay in every mode", Rendering("coverage"), eKxMapLoadedCriteria_Landmarks, false, false,
       {kRoot, kLeaf}, {kRoot, kLeaf}},
      {"imagery overlays in every mode", Rendering("coverage"), eKxMapLoadedCriteria_Aerial, false, false,
       {kRoot, kLeaf}, {kRoot, kLeaf}},
      {"terrain draws its heightmap by the ideal walk", Rendering("coverage"), eKxMapLoadedCriteria_Terrain, true,
       false, {kRoot, kLeaf}, {kLeaf}},
      {"imagery on terrain follows the mode", Rendering("coverage"), eKxMapLoadedCriteria_Aerial, true, false,
       {kRoot, kLeaf}, {kRoot}},
      {"without automatic selection every cached tile of the level, drawable or not",
       Rendering("ideal") + R"(, "defaults": {"disable_auto_tile_level_selection": true})", kIncidents, false,
       false, {kRoot, kLeaf}, {kLeaves[0], kLeaves[1], kLeaves[2], kLeaves[3]}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ViewingAlgorithmFixture view;
    view.MakeView(16.0f, 0.0, c.json);
    view.m_renderCriteria = {c.criterion};
    view.m_loaded = eKxMapLoadedCriteria(0x403 | c.criterion | (c.terrain ? eKxMapLoadedCriteria_Terrain : 0));
    for (const QuadCoord& q : c.drawable) ViewingAlgorithmFixture::MakeDrawable(*view.Cached(q), c.criterion);
    if (c.fixedLevel) {
      view.m_cameras->SetRenderingMode(IKxMapEngine::eRenderingMode_2DNorthUp);
      view.m_cameras->SetInteractionMode(IKxMapEngine::eInteractionMode_FollowVehicle);
      SettleCamera(*view.m_cameras);
    }
    // The first frame counts as zooming; the second is steady.
    view.Step();
    view.Step();
    ASSERT_EQ(4u, view.Leaves().size());
    EXPECT_EQ(c.drawn, Drawn(view.m_algorithm->GetRenderSetMap(), c.criterion));
    for (const QuadCoord& q : c.drawn) {
      EXPECT_EQ(std::optional<uint64_t>(0), view.m_cache->Get(q)->FramesSinceRendered(view.m_frame)) << q;
    }
  }
}

// With parents preloaded, a leaf whose source has no data of what the
// criterion draws (vector data for roads and areas, imagery, a heightmap or
// the imagery draped over it; an answer built empty, as a tile with nothing
// on it) gives way to the nearest drawable ancestor, which each strategy
// draws where it draws a parent in place of a leaf not loaded yet; the
// ideal walk too, for such a leaf only. Route tiles come from a source of
// their own. Before, imagery and terrain had no stand-ins: leaves without
// imagery were drawn as ground.
TEST(KxMapViewingAlgorithmRenderSets, ACoarserTileStandsInWhereTheSourceHasNoData) {
  const std::vector<QuadCoord> others = {kLeaves[1], kLeaves[2], kLeaves[3]};
  const std::vector<QuadCoord> all(std::begin(kLeaves), std::end(kLeaves));
  constexpr eKxMapLoadedCriteria kAerial = eKxMapLoadedCriteria_Aerial;
  constexpr eKxMapLoadedCriteria kTerrain = eKxMapLoadedCriteria_Terrain;
  const struct {
    const char* name;
    std::string mode;
    bool preload;
    eKxMapLoadedCriteria criterion;
    std::vector<QuadCoord> drawable;
    std::vector<QuadCoord> noData;
    std::vector<QuadCoord> drawn;
    eTileDataType missing = eTileDataType_Vector;  // the kind the source has none of
  } cases[] = {
      {"coverage: the root for four leaves", "coverage", true, kVector, {kRoot}, all, {kRoot}},
      {"ideal: the root for four leaves", "ideal", true, kVector, {kRoot}, all, {kRoot}},
      {"overlay: the root for four leaves", "overlay", true, kVector, {kRoot}, all, {kRoot}},
      {"ideal: a drawable leaf over the root that stands in for its siblings", "ideal", true, kVector,
       {kRoot, kLeaf}, others, {kRoot, kLeaf}},
      {"overlay: a drawable leaf over the root that stands in for its siblings", "overlay", true, kVector,
       {kRoot, kLeaf}, others, {kRoot, kLeaf}},
      {"ideal: roads alone too", "ideal", true, eKxMapLoadedCriteria_Roads, {kRoot}, all, {kRoot}},
      {"ideal: none for leaves still loading", "ideal", true, kVector, {kRoot, kLeaf}, {}, {kLeaf}},
      {"ideal: nothing above, nothing drawn", "ideal", true, kVector, {}, all, {}},
      {"without preloading the leaves draw themselves", "ideal", false, kVector, {kRoot}, all, all},
      {"route tiles draw themselves", "ideal", true, eKxMapLoadedCriteria_Route, {kRoot}, all, all},
      {"imagery: the root for four leaves", "ideal", true, kAerial, {kRoot}, all, {kRoot},
       eTileDataType_Aerial},
      {"imagery: a leaf with its own over the root", "coverage", true, kAerial, {kRoot, kLeaf}, others,
       {kRoot, kLeaf}, eTileDataType_Aerial},
      {"imagery without preloading: the leaves, with none", "ideal", false, kAerial, {kRoot}, all, all,
       eTileDataType_Aerial},
      {"terrain: the root for four leaves without heightmaps", "ideal", true, kTerrain, {kRoot}, all, {kRoot},
       eTileDataType_Terrain},
      {"terrain: the root for four leaves without imagery to drape", "ideal", true, kTerrain, {kRoot}, all, {kRoot},
       eTileDataType_Aerial},
      {"terrain: with nothing above, the leaves lie flat rather than leave holes", "ideal", true, kTerrain, {}, all,
       all, eTileDataType_Terrain},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ViewingAlgorithmFixture view;
    view.MakeView(16.0f, 0.0,
                  Rendering(c.mode.c_str()) + R"(, "preload_parent_tiles": )" + (c.preload ? "true" : "false"));
    view.m_renderCriteria = {c.criterion};
    const bool terrain = c.criterion == kTerrain;
    view.m_loaded = eKxMapLoadedCriteria(0x403 | c.criterion | (terrain ? kAerial : 0));
    for (const QuadCoord& q : c.drawable) ViewingAlgorithmFixture::MakeDrawable(*view.Cached(q), c.criterion);
    for (const QuadCoord& q : c.noData) {
      ViewingAlgorithmFixture::MakeDrawable(*view.Cached(q), c.criterion);
      view.Cached(q)->SetTileDataState(c.missing, KxMapTile::eState_NotFound);
    }
    view.Step();
    view.Step();
    EXPECT_EQ(c.drawn, Drawn(view.m_algorithm->GetRenderSetMap(), c.criterion));
    for (const QuadCoord& q : c.noData) {
      const bool standsIn = !c.drawn.empty() && c.drawn.front() == kRoot;
      EXPECT_EQ(standsIn, view.m_algorithm->CoarserTileAtQC(c.criterion, q) != nullptr) << q;
    }
  }
}

// A still frame keeps its sets only while no tile's stand-in changes:
// preloading switched on while the view stands still draws the root in
// place of the leaves the source has none of.
TEST_F(KxMapViewingAlgorithmRenderSetsTest, AStillFrameDrawsTheStandInsOfPreloadingSwitchedOn) {
  MakeView(16.0f, 0.0, Rendering("ideal"));
  m_renderCriteria = {kVector};
  MakeDrawable(*Cached(kRoot), kVector);
  for (const QuadCoord& q : kLeaves) {
    MakeDrawable(*Cached(q), kVector);
    Cached(q)->SetTileDataState(eTileDataType_Vector, KxMapTile::eState_NotFound);
  }
  StepAt(40);
  StepAt(41);
  const std::vector<QuadCoord> leaves(std::begin(kLeaves), std::end(kLeaves));
  EXPECT_EQ(leaves, Drawn(kVector));
  m_conf->SetParam<bool>("view.preload_parent_tiles", true);
  StepAt(42);
  EXPECT_EQ(std::vector<QuadCoord>{kRoot}, Drawn(kVector));
}

// For 200 frames of 1/60 s (3.33 s) after a zoom change or an animation, at
// any frame rate.
TEST_F(KxMapViewingAlgorithmRenderSetsTest, ZoomingCoverageCoversFor200SixtiethsOfASecondAfterAZoomOrAnimation) {
  const struct {
    int rate;  // frames a second
    uint64_t last;  // frames after the change still covered
  } cases[] = {{60, 199}, {10, 33}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " frames a second");
    m_frameRate = c.rate;
    MakeFarView(Rendering("zoom"));
    for (const QuadCoord& q : {kRoot, kLeaf}) MakeDrawable(*Cached(q), kIncidents);
    const std::vector<QuadCoord> coverage = {kRoot}, ideal = {kLeaf};

    const uint64_t zoomed = m_frame + 1000;
    StepAt(zoomed);  // the zoom changes in the first frame
    EXPECT_EQ(coverage, Drawn());
    StepAt(zoomed + c.last);
    EXPECT_EQ(coverage, Drawn());
    StepAt(zoomed + c.last + 1);
    EXPECT_EQ(ideal, Drawn());

    // A pan animates without changing the zoom.
    m_cameras->SetLookAtPoint(Kx::math::Point3d(16777216.0 + 1000.0, 16777216.0, 0.0));
    m_cameras->Update(0.05f, nullptr);
    ASSERT_TRUE(m_cameras->IsAnimating());
    const uint64_t panned = m_frame + 100;
    StepAt(panned);
    EXPECT_EQ(coverage, Drawn());
    SettleCamera(*m_cameras);
    StepAt(panned + c.last);
    EXPECT_EQ(coverage, Drawn());
    StepAt(panned + c.last + 1);
    EXPECT_EQ(ideal, Drawn());
  }
}

TEST_F(KxMapViewingAlgorithmRenderSetsTest, ARouteTileKeepsItsRenderedFrame) {
  MakeFarView(Rendering("coverage"));
  m_renderCriteria = {eKxMapLoadedCriteria_Route, kIncidents};
  m_loaded = eKxMapLoadedCriteria(0x407);
  const std::shared_ptr<KxMapTile> route = Cached(kLeaves[1]), incidents = Cached(kLeaves[2]);
  MakeDrawable(*route, eKxMapLoadedCriteria_Route);
  MakeDrawable(*incidents, kIncidents);
  route->SetFrameRendered(5);
  incidents->SetFrameRendered(5);
  StepAt(40);
  EXPECT_EQ(std::vector<QuadCoord>{kLeaves[1]}, Drawn(eKxMapLoadedCriteria_Route));
  EXPECT_EQ(std::vector<QuadCoord>{kLeaves[2]}, Drawn(kIncidents));
  EXPECT_EQ(std::optional<uint64_t>(35), route->FramesSinceRendered(40));
  EXPECT_EQ(std::optional<uint64_t>(0), incidents->FramesSinceRendered(40));
}

// A still frame keeps the sets of the one before, their tiles stamped as
// drawn in it (a route tile keeps its stamp); a tile that becomes drawable,
// or a camera that moves, has them built afresh.
TEST_F(KxMapViewingAlgorithmRenderSetsTest, AStillFrameKeepsItsSetsUntilATileOrTheCameraChanges) {
  MakeFarView(Rendering("coverage"));
  m_renderCriteria = {eKxMapLoadedCriteria_Route, kIncidents};
  m_loaded = eKxMapLoadedCriteria(0x407);
  for (const QuadCoord& q : kLeaves) Cached(q);
  const std::shared_ptr<KxMapTile> route = Cached(kLeaves[1]), leaf = Cached(kLeaves[2]);
  MakeDrawable(*route, eKxMapLoadedCriteria_Route);
  MakeDrawable(*leaf, kIncidents);
  route->SetFrameRendered(5);
  StepAt(40);  // makes the tree's nodes
  StepAt(41);
  const KxMapRenderSetMap first = m_algorithm->GetRenderSetMap();
  StepAt(42);
  const KxMapRenderSetMap still = m_algorithm->GetRenderSetMap();
  ASSERT_TRUE(still.at(kIncidents));
  EXPECT_EQ(first.at(kIncidents), still.at(kIncidents));
  EXPECT_EQ(first.at(eKxMapLoadedCriteria_Route), still.at(eKxMapLoadedCriteria_Route));
  EXPECT_EQ(std::optional<uint64_t>(0), leaf->FramesSinceRendered(42));
  EXPECT_EQ(std::optional<uint64_t>(37), route->FramesSinceRendered(42));

  MakeDrawable(*Cached(kLeaves[3]), kIncidents);
  StepAt(43);
  const KxMapRenderSetMap grown = m_algorithm->GetRenderSetMap();
  EXPECT_NE(still.at(kIncidents), grown.at(kIncidents));
  const std::vector<QuadCoord> drawn = Drawn();
  EXPECT_NE(std::find(drawn.begin(), drawn.end(), kLeaves[3]), drawn.end());

  m_cameras->SetLookAtPoint(Kx::math::Point3d(16777216.0 + 1000.0, 16777216.0, 0.0));
  SettleCamera(*m_cameras);
  StepAt(44);
  EXPECT_NE(grown.at(kIncidents), m_algorithm->GetRenderSetMap().at(kIncidents));
}

TEST_F(KxMapViewingAlgorithmRenderSetsTest, AnEmptyCacheBuildsNoSet) {
  // With no budget of levels the fixed walk marks nothing, so nothing is
  // requested.
  MakeView(16.0f, 0.0, R"("defaults": {"disable_auto_tile_level_selection": true, "levels_past_ideal": 0})");
  m_renderCriteria = {kIncidents, kVector};
  Step();
  ASSERT_EQ(0u, m_cache->TilesTotal());
  const KxMapRenderSetMap sets = m_algorithm->GetRenderSetMap();
  ASSERT_EQ(2u, sets.size());
  EXPECT_FALSE(sets.at(eKxMapLoadedCriteria_VectorData));
  EXPECT_FALSE(sets.at(kIncidents));
}

TEST_F(KxMapViewingAlgorithmRenderSetsTest, WithoutAutomaticSelectionAZoomBeyondTheMaximumDrawsTheRoot) {
  // The biased zoom 20 lies beyond the maximum zoom 17: level 0, not an
  // undefined conversion of -2.5.
  MakeView(20.0f, 0.0, R"("defaults": {"disable_auto_tile_level_selection": true})");
  ASSERT_EQ(20.0f, m_cameras->GetMasterCamera().GetBiasedZoom());
  Step();
  const KxMapRenderSetMap sets = m_algorithm->GetRenderSetMap();
  ASSERT_TRUE(sets.count(kVector) && sets.at(kVector));
  ASSERT_EQ(1u, sets.at(kVector)->size());
  EXPECT_EQ(1u, sets.at(kVector)->count(kRoot)) << "cached, though not drawable";
  EXPECT_GT(sets.at(kVector)->at(kRoot).second->size(), 2u) << "once per copy of the world in view";
}

// Where an instruction draws its tile: the eye-space position of the tile's
// origin.
Kx::math::Point<3, float> PlaceOf(const RenderInstruction& instruction) {
  return Kx::math::transform(*instruction.m_viewMatrix, Kx::math::Point<3, float>(0.0f, 0.0f, 0.0f));
}

// The eye-space position at which a camera draws a global point.
Kx::math::Point<3, float> Seen(const KxMapCamera& camera, const Kx::math::Point3<double>& global) {
  return Kx::math::transform(camera.GetViewMatrix(Kx::math::DM5Position(global)),
                             Kx::math::Point<3, float>(0.0f, 0.0f, 0.0f));
}

::testing::AssertionResult SamePlace(const Kx::math::Point<3, float>& a, const Kx::math::Point<3, float>& b) {
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(a[i] - b[i]) > 1e-3f * std::max(1.0f, std::fabs(a[i]))) {
      return ::testing::AssertionFailure() << "(" << a[0] << ", " << a[1] << ", " << a[2] << ") against (" << b[0]
                                           << ", " << b[1] << ", " << b[2] << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

TEST_F(KxMapViewingAlgorithmRenderSetsTest, EachTileIsDrawnWhereEachCameraThatSeesItPutsIt) {
  // Across the antimeridian the master camera marks the east column and the
  // slave the west one.
  MakeView(3.5f, 179.99, Rendering("coverage"));
  m_renderCriteria = {kIncidents};
  Step();
  std::vector<KxMapTileQuadTree> masterLeaves, slaveLeaves;
  for (const KxMapTileQuadTree& leaf : Leaves()) {
    const bool slave = leaf->InCameraView() == KxMapTileQuadNode::eCameraVisibility_Slave;
    EXPECT_EQ(slave, leaf->GetQuadCoord().x < (1u << 13)) << leaf->GetQuadCoord();
    (slave ? slaveLeaves : masterLeaves).push_back(leaf);
  }
  ASSERT_GE(masterLeaves.size(), 1u);
  ASSERT_GE(slaveLeaves.size(), 2u);
  // A master leaf and a slave leaf are drawn themselves; another slave leaf
  // gives way to a child found by the too-far search, which the slave sees
  // too.
  const KxMapTileQuadTree& master = masterLeaves[0];
  const KxMapTileQuadTree& slave = slaveLeaves[0];
  QuadCoord child;
  for (Kx::math::eQuadrant quadrant : {Kx::math::SouthWest, Kx::math::SouthEast, Kx::math::NorthWest,
                                       Kx::math::NorthEast}) {
    const KxMapTileQuadTree& branch = slaveLeaves[1]->GetBranch(quadrant);
    if (VA::IsMarkedTooFar(branch)) child = branch->GetQuadCoord();
  }
  ASSERT_EQ(KxMapTileQuadNode::eCameraVisibility_Slave, m_algorithm->FindNode(child)->InCameraView());
  for (const QuadCoord& q : {master->GetQuadCoord(), slave->GetQuadCoord(), child}) {
    MakeDrawable(*Cached(q), kIncidents);
  }
  Step();

  const KxMapRenderSetMap sets = m_algorithm->GetRenderSetMap();
  const KxMapRenderSet& set = *sets.at(kIncidents);
  ASSERT_EQ(3u, set.size());
  const auto expectPlace = [&set](const QuadCoord& q, const KxMapCamera& camera, const char* which) {
    const auto& entry = set.at(q);
    ASSERT_EQ(1u, entry.second->size()) << which;
    EXPECT_TRUE(SamePlace(Seen(camera, entry.first->GetOrigin()), PlaceOf(entry.second->front()))) << which;
  };
  expectPlace(master->GetQuadCoord(), m_cameras->GetMasterCamera(), "master");
  expectPlace(slave->GetQuadCoord(), m_cameras->GetSlaveCamera(), "slave");
  expectPlace(child, m_cameras->GetSlaveCamera(), "too-far search");
}

// Beside the 180th meridian a render set holds each row's tiles west to east
// as the view shows them, the tiles east of the meridian after those west of
// it, so they are drawn in the order of their twins seen at Greenwich.
TEST_F(KxMapViewingAlgorithmRenderSetsTest, ARowIsHeldWestToEastAcrossThe180thMeridianAsAtGreenwich) {
  // Each tile as its column's distance east of the view's centre.
  const auto seen = [this](double longitude) {
    MakeView(3.5f, longitude, Rendering("coverage"));
    m_renderCriteria = {kIncidents};
    Step();
    for (const KxMapTileQuadTree& leaf : Leaves()) MakeDrawable(*Cached(leaf->GetQuadCoord()), kIncidents);
    Step();
    std::vector<std::array<int64_t, 3>> tiles;
    for (const QuadCoord& q : Drawn()) {
      const int64_t span = q.span, centre = int64_t(std::floor((longitude + 180.0) / 360.0 * span));
      tiles.push_back({q.level, q.y, ((q.x - centre) % span + span + span / 2) % span - span / 2});
    }
    return tiles;
  };
  const auto seam = seen(179.99);
  ASSERT_GE(seam.size(), 4u);
  EXPECT_EQ(seen(-0.01), seam);
}

// Zoomed out until the view is wider than the world, at its centre and
// beside the 180th meridian on both sides: the world's tile is drawn once
// for each copy of it the view takes in, a whole world width apart, the
// copy both cameras see included.
TEST_F(KxMapViewingAlgorithmRenderSetsTest, AViewWiderThanTheWorldDrawsItsTileOncePerCopyInView) {
  const double world = Kx::math::grid::Size;
  for (double longitude : {0.0, 179.99, -179.99}) {
    SCOPED_TRACE(longitude);
    MakeView(18.0f, longitude);
    m_renderCriteria = {kIncidents};
    Step();
    MakeDrawable(*Cached(kRoot), kIncidents);
    Step();
    const KxMapRenderSetMap sets = m_algorithm->GetRenderSetMap();
    ASSERT_TRUE(sets.count(kIncidents) && sets.at(kIncidents));
    const KxMapRenderSet& set = *sets.at(kIncidents);
    ASSERT_EQ(1u, set.size());
    const auto& entry = set.at(kRoot);
    // The 512-pixel view spans about 1.8 world widths at this zoom: the
    // world's own place and the copies on each side of it.
    const double origin = m_cameras->GetMasterCamera().GetOrigin().X();
    const int west = int(std::floor((origin - 0.9 * world) / world));
    const int east = int(std::floor((origin + 0.9 * world) / world));
    ASSERT_EQ(size_t(east - west + 1), entry.second->size());
    int k = west;
    for (const RenderInstruction& instruction : *entry.second) {
      const Kx::math::Point3<double> copy(k * world, 0.0, 0.0);
      EXPECT_TRUE(SamePlace(Seen(m_cameras->GetMasterCamera(), copy), PlaceOf(instruction))) << "copy " << k;
      ++k;
    }
    for (const KxMapCamera* camera : {&m_cameras->GetMasterCamera(), &m_cameras->GetSlaveCamera()}) {
      const Kx::math::Point<3, float> seen = Seen(*camera, Kx::math::Point3<double>(0.0, 0.0, 0.0));
      EXPECT_TRUE(std::any_of(entry.second->begin(), entry.second->end(),
                              [&seen](const RenderInstruction& i) { return SamePlace(seen, PlaceOf(i)); }))
          << (camera == &m_cameras->GetMasterCamera() ? "master" : "slave");
    }
  }
}

TEST_F(KxMapViewingAlgorithmRenderSetsTest, TileQueriesAnswerTheMostDetailedDrawnTile) {
  // Straight down at the middle of a level-17 tile inside the level-15 tile
  // `coarse`: the leaves lie at level 17, all under `coarse`. The overlay
  // set holds `coarse` (standing in for its partly drawable children) and
  // the one drawable leaf.
  MakeView(0.5f, 0.0, "");
  m_renderCriteria = {kIncidents};
  const QuadCoord coarse(16384u, 16384u, 15u), fine(16385u * 4u - 3u, 16384u * 4u + 1u, 17u);
  const double tile17 = 256.0;
  const Kx::math::Point3d middle((fine.x + 0.5) * tile17, (fine.y + 0.5) * tile17, 0.0);
  m_cameras->SetLookAtPoint(middle);
  SettleCamera(*m_cameras);
  MakeDrawable(*Cached(coarse), kIncidents);
  MakeDrawable(*Cached(fine), kIncidents);
  Step();
  Step();
  ASSERT_GT(Leaves().size(), 1u);
  for (const KxMapTileQuadTree& leaf : Leaves()) {
    ASSERT_EQ(17u, leaf->GetQuadCoord().level);
    ASSERT_EQ(coarse.x, leaf->GetQuadCoord().x >> 2);
    ASSERT_EQ(coarse.y, leaf->GetQuadCoord().y >> 2);
  }
  ASSERT_EQ((std::vector<QuadCoord>{coarse, fine}), Drawn());

  const std::shared_ptr<KxMapTile> coarseTile = m_cache->Get(coarse), fineTile = m_cache->Get(fine);
  EXPECT_EQ(fineTile, m_algorithm->RenderableTileAtPoint(kIncidents, middle)) << "zoom 0 before zoom 2";
  const Kx::math::Point3d besideFine(middle[0] + tile17, middle[1], 0.0);
  EXPECT_EQ(coarseTile, m_algorithm->RenderableTileAtPoint(kIncidents, besideFine));
  EXPECT_EQ(fineTile, m_algorithm->RenderableTileAtQC(kIncidents, fine));
  EXPECT_EQ(coarseTile, m_algorithm->RenderableTileAtQC(kIncidents, coarse));

  // Nothing outside the set, outside the grid or for another criterion.
  EXPECT_FALSE(m_algorithm->RenderableTileAtQC(kIncidents, QuadCoord(fine, Kx::math::SouthWest)));
  EXPECT_FALSE(m_algorithm->RenderableTileAtQC(eKxMapLoadedCriteria_Aerial, fine));
  EXPECT_FALSE(m_algorithm->RenderableTileAtPoint(eKxMapLoadedCriteria_Aerial, middle));
  const double edge = 33554432.0;
  for (const Kx::math::Point3d& outside :
       {Kx::math::Point3d(-1.0, middle[1], 0.0), Kx::math::Point3d(-1e300, middle[1], 0.0),
        Kx::math::Point3d(middle[0], -0.5, 0.0), Kx::math::Point3d(edge, middle[1], 0.0),
        Kx::math::Point3d(middle[0], 1e30, 0.0), Kx::math::Point3d(std::nan(""), middle[1], 0.0)}) {
    EXPECT_FALSE(m_algorithm->RenderableTileAtPoint(kIncidents, outside)) << outside[0] << ", " << outside[1];
  }
}

}  // namespace

// A tilted view's frustum passes the box of a tile none of whose quarters it
// sees. Nothing of such a tile shows, and a view never asks for it: drawn
// only when some earlier view had cached it, it would put labels beside the
// screen's edge that a view new to the place never shows.
// The search for what stands in below a leaf that is not drawable goes
// below its too-far quarter, whose own quarters no walk tested, only where
// the camera sees them: a cached tile outside the view is not drawn, one in
// it is.
TEST(KxMapViewingAlgorithmRenderSets, TheSearchBelowATooFarNodeDrawsOnlyWhatTheViewShows) {
  ViewingAlgorithmFixture view;
  view.MakeView(16.0f, 0.0, Rendering("coverage"));
  view.m_renderCriteria = {kIncidents};
  view.m_loaded = eKxMapLoadedCriteria(0x403 | kIncidents);
  view.Step();
  // Below the too-far quarter at the world's centre: its quarter at the
  // centre, and at its far corner a tile just outside the view.
  const QuadCoord seen(3u, 3u, 3u), unseen(16u, 16u, 6u);
  const KxMapTileQuadTree tooFar = view.m_algorithm->FindNode(kTooFar);
  ASSERT_TRUE(VA::IsMarkedTooFar(tooFar));
  tooFar->CreateBranch(Kx::math::NorthEast);
  for (KxMapTileQuadTree node = tooFar; node->GetQuadCoord().level < unseen.level;) {
    node = node->CreateBranch(Kx::math::SouthWest);
  }
  ASSERT_TRUE(view.m_algorithm->FindNode(seen));
  ASSERT_TRUE(view.m_algorithm->FindNode(unseen));
  for (const QuadCoord& q : {seen, unseen}) ViewingAlgorithmFixture::MakeDrawable(*view.Cached(q), kIncidents);
  view.Step();
  EXPECT_EQ(std::vector<QuadCoord>{seen}, Drawn(view.m_algorithm->GetRenderSetMap(), kIncidents));
}

// A 320 x 240 view of vector tiles at zoom 15, tilted 30 degrees beside the
// world's centre, stepped once: the level-2 tile at column 3, row 2 passes
// the frustum test with none of its quarters seen.
static void TiltedByTheCentre(ViewingAlgorithmFixture& view, const char* rendering) {
  view.MakeView(15.0f, 0.0, Rendering(rendering), 320, 240);
  view.m_renderCriteria = {kVector};
  view.m_cameras->SetRenderingMode(IKxMapEngine::eRenderingMode_3D);
  view.m_cameras->SetHostDeclination3D(-30.0);
  view.m_cameras->SetLookAtPoint(Kx::math::Point3d(16777216.0 + 100.0, 16777216.0 + 50.0, 0.0), 30.0f);
  SettleCamera(*view.m_cameras);
  view.Step();
}

TEST(KxMapViewingAlgorithmRenderSets, ATileWhoseQuartersAreAllUnseenIsNotDrawnThoughCached) {
  const QuadCoord unseen(3u, 2u, 2u);
  std::vector<QuadCoord> drawn[2];
  for (const bool cached : {false, true}) {
    SCOPED_TRACE(cached ? "cached" : "never cached");
    ViewingAlgorithmFixture view;
    TiltedByTheCentre(view, "overlay");
    ASSERT_TRUE(VA::SeesNothingBelow(view.m_algorithm->FindNode(unseen)));
    for (const KxMapTileQuadTree& leaf : view.Leaves()) {
      ViewingAlgorithmFixture::MakeDrawable(*view.Cached(leaf->GetQuadCoord()), kVector);
    }
    if (cached) ViewingAlgorithmFixture::MakeDrawable(*view.Cached(unseen), kVector);
    view.Step();
    view.Step();
    drawn[cached] = Drawn(view.m_algorithm->GetRenderSetMap(), kVector);
    EXPECT_FALSE(drawn[cached].empty());
    EXPECT_EQ(drawn[cached].end(), std::find(drawn[cached].begin(), drawn[cached].end(), unseen));
  }
  EXPECT_EQ(drawn[false], drawn[true]);
}

// The frustum test errs towards seen near the frustum's corners, so a seen
// quarter of such a tile can itself have no quarter seen. The tile then shows
// nothing either: drawn in that quarter's place while the quarter was not in
// the cache, it put names beside the screen's edge that went when the
// quarter loaded, and that a view new to the place never showed.
TEST(KxMapViewingAlgorithmRenderSets, ATileWhoseSeenQuartersSeeNothingBelowIsNotDrawnThoughCached) {
  const QuadCoord unseen(3u, 2u, 2u);
  for (const bool quarterCached : {false, true}) {
    SCOPED_TRACE(quarterCached ? "its quarter cached" : "its quarter never cached");
    ViewingAlgorithmFixture view;
    TiltedByTheCentre(view, "coverage");
    const KxMapTileQuadTree node = view.m_algorithm->FindNode(unseen);
    ASSERT_TRUE(VA::SeesNothingBelow(node));
    for (const KxMapTileQuadTree& leaf : view.Leaves()) {
      ViewingAlgorithmFixture::MakeDrawable(*view.Cached(leaf->GetQuadCoord()), kVector);
    }
    ViewingAlgorithmFixture::MakeDrawable(*view.Cached(unseen), kVector);
    const KxMapTileQuadTree& quarter = node->CreateBranch(Kx::math::SouthWest);
    quarter->MarkVisible(KxMapTileQuadNode::eCameraVisibility_Master);
    if (quarterCached) ViewingAlgorithmFixture::MakeDrawable(*view.Cached(quarter->GetQuadCoord()), kVector);
    ASSERT_TRUE(VA::SeesNothingBelow(quarter));
    EXPECT_TRUE(VA::SeesNothingBelow(node));
    // The frame's set built again over these marks.
    view.m_algorithm->AddToRenderSet(*view.m_cache, view.m_cameras, kVector, *view.m_behaviour, false);
    const std::vector<QuadCoord> drawn = Drawn(view.m_algorithm->GetRenderSetMap(), kVector);
    EXPECT_FALSE(drawn.empty());
    for (const QuadCoord& q : {unseen, quarter->GetQuadCoord()}) {
      EXPECT_EQ(drawn.end(), std::find(drawn.begin(), drawn.end(), q)) << q.level << "/" << q.x << "/" << q.y;
    }
  }
}
