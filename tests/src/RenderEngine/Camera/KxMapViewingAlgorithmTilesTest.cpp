// What the viewing algorithm does to tiles: the frame's requests and their
// flags, the re-request of tiles that waited too long, reloads and
// annotation layers, and pruning, reset and counters. The tile builder
// and its queue are real; fake data sources show what was requested.
#include "ViewingAlgorithmTilesFixture.h"

namespace {

using namespace Kx::Test::Tiles;

// ---- Requests ----

TEST_F(KxMapViewingAlgorithmTilesTest, TheLeavesAreRequestedInQuadrantOrderAndTheirParentAfterThem) {
  for (bool preload : {false, true}) {
    SCOPED_TRACE(preload);
    ViewingAlgorithmFixture view;
    view.MakeView(16.0f, 0.0, std::string(R"("preload_parent_tiles": )") + (preload ? "true" : "false"));
    view.Step();
    view.m_factory.Build();
    // The builder serves the newest request first: the reverse of the order
    // in which the pass queued them.
    std::vector<QuadCoord> expected = {kLeaves[3], kLeaves[2], kLeaves[1], kLeaves[0]};
    if (preload) expected.insert(expected.begin(), kRoot);
    EXPECT_EQ(expected, Requested(*view.m_proxies.vector));
    EXPECT_EQ(expected.size(), view.m_cache->TilesTotal());
  }
}

// With parents preloaded, a parent whose source has no data has its own
// parent asked for, up to one with data: from zoom 15 the leaves are at
// level 2, their parents at level 1. So for vector data, and for the
// imagery and heightmaps a view shows (before, for vector data alone).
TEST(KxMapViewingAlgorithmTiles, AParentWithoutDataHasItsOwnParentAskedFor) {
  const struct {
    const char* name;
    eTileDataType missing;
    eKxMapLoadedCriteria kind;  // what the view loads of it
  } cases[] = {
      {"vector data", eTileDataType_Vector, kVector},
      {"imagery", eTileDataType_Aerial, eKxMapLoadedCriteria_Aerial},
      {"heightmaps", eTileDataType_Terrain, eKxMapLoadedCriteria_Terrain},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ViewingAlgorithmFixture view;
    // Over terrain every visible node's heightmap is asked for: the root
    // stands in only once its vector data are asked for too.
    const auto asked = [&view] {
      view.m_factory.Build();
      const std::shared_ptr<KxMapTile>& root = view.m_cache->Get(kRoot);
      return root && root->GetTileDataState(eTileDataType_Vector) != KxMapTile::eState_NotLoaded;
    };
    view.MakeView(15.0f, 0.0, R"("preload_parent_tiles": true)");
    view.m_loaded = eKxMapLoadedCriteria(view.m_loaded | c.kind);
    view.Step();
    const std::vector<KxMapTileQuadTree> leaves = view.Leaves();
    ASSERT_FALSE(leaves.empty());
    std::set<QuadCoord> parents;
    for (const KxMapTileQuadTree& leaf : leaves) {
      ASSERT_EQ(2u, leaf->GetQuadCoord().level);
      parents.insert(QuadCoord::getParent(leaf->GetQuadCoord()));
      view.m_cache->Get(leaf->GetQuadCoord())->SetTileDataState(c.missing, KxMapTile::eState_NotFound);
    }
    for (const QuadCoord& parent : parents) EXPECT_TRUE(view.m_cache->Get(parent)) << parent;
    view.Step();
    EXPECT_FALSE(asked()) << "the parents' data may come";

    // One parent with data keeps the root unasked for its part; the others
    // without ask for it.
    auto parent = parents.begin();
    ViewingAlgorithmFixture::MakeDrawable(*view.m_cache->Get(*parent), c.kind);
    view.Step();
    EXPECT_FALSE(asked());
    for (++parent; parent != parents.end(); ++parent) {
      view.m_cache->Get(*parent)->SetTileDataState(c.missing, KxMapTile::eState_NotFound);
    }
    view.Step();
    EXPECT_TRUE(asked()) << "asked to stand in";
  }
}

// However far out the camera goes (up to its bound, zoom 20), the root is
// never too far to show: the world's one tile is asked for, the tile set is
// not optimal until it is drawable, and then it is drawn.
TEST_F(KxMapViewingAlgorithmTilesTest, AtEveryZoomTheCameraAcceptsTheWorldsTileIsAskedForAndDrawn) {
  for (float zoom : {17.0f, 18.5f, 19.0f, 19.9f, 20.0f}) {
    SCOPED_TRACE(zoom);
    ViewingAlgorithmFixture view;
    view.MakeView(zoom);
    ASSERT_EQ(zoom, view.m_cameras->GetZoom());
    view.Step();
    view.m_factory.Build();
    EXPECT_EQ(std::vector<QuadCoord>{kRoot}, Requested(*view.m_proxies.vector));
    EXPECT_FALSE(view.m_algorithm->HasOptimalTileSet());
    ASSERT_TRUE(view.m_cache->Get(kRoot));
    MakeDrawable(*view.m_cache->Get(kRoot), kVector);
    view.Step();
    EXPECT_TRUE(view.m_algorithm->HasOptimalTileSet());
    const KxMapRenderSetMap sets = view.m_algorithm->GetRenderSetMap();
    ASSERT_TRUE(sets.count(kVector) && sets.at(kVector));
    EXPECT_EQ(1u, sets.at(kVector)->count(kRoot));
  }
}

TEST_F(KxMapViewingAlgorithmTilesTest, TheFlagsSayWhetherEveryLeafIsDrawable) {
  MakeView(16.0f);
  Step();
  EXPECT_FALSE(m_algorithm->HasOptimalTileSet()) << "tiles were created";
  EXPECT_FALSE(m_algorithm->HasOptimalTrafficHighlightSet());
  for (const QuadCoord& q : kLeaves) MakeDrawable(*m_cache->Get(q), kVector);
  Step();
  EXPECT_TRUE(m_algorithm->HasOptimalTileSet());
  EXPECT_TRUE(m_algorithm->HasOptimalTrafficHighlightSet()) << "no traffic is loaded";

  m_loaded = eKxMapLoadedCriteria(m_loaded | eKxMapLoadedCriteria_TrafficIncidents);
  MakeDrawable(*m_cache->Get(kLeaves[0]), kIncidents);
  Step();
  EXPECT_TRUE(m_algorithm->HasOptimalTileSet());
  EXPECT_FALSE(m_algorithm->HasOptimalTrafficHighlightSet());

  // A leaf whose tile is created now counts one request and spoils both.
  m_cache->Remove(kLeaves[2]);
  const KxMapTileQuadTree node = m_algorithm->FindNode(kLeaves[2]);
  const KxMapRequested one = m_algorithm->RequestTile(node, m_tiles.styles, m_loaded, 0);
  EXPECT_EQ(1u, one.requestCount);
  EXPECT_FALSE(one.optimalTileSet);
  EXPECT_FALSE(one.optimalTrafficHighlightSet);
  EXPECT_EQ(KxMapTileQuadNode::eLoading_Loading, node->IsLoading());
  m_cache->Remove(kLeaves[3]);
  const std::pair<bool, KxMapRequested> pass = m_algorithm->RequestTiles(Root(), m_tiles.styles, m_loaded, 0, true);
  EXPECT_FALSE(pass.first) << "the root is no leaf";
  EXPECT_EQ(2u, pass.second.requestCount) << "the leaf and the preloaded root";
  Step();
  EXPECT_FALSE(m_algorithm->HasOptimalTileSet()) << "the new tiles are not drawable yet";
}

// A leaf its source has no data for counts as drawn (ground) for both
// flags; a leaf whose data failed does not, however often it failed. The
// pass counts the leaves that failed and those refused for good, until they
// load.
TEST_F(KxMapViewingAlgorithmTilesTest, ALeafWithNoDataAtItsSourceCountsAsDrawn) {
  MakeView(16.0f);
  m_loaded = eKxMapLoadedCriteria(m_loaded | kIncidents);
  Step();
  for (const QuadCoord& q : {kLeaves[0], kLeaves[1]}) {
    MakeDrawable(*m_cache->Get(q), kVector);
    MakeDrawable(*m_cache->Get(q), kIncidents);
  }
  for (const QuadCoord& q : {kLeaves[2], kLeaves[3]}) {
    m_cache->Get(q)->SetTileDataState(eTileDataType_Vector, KxMapTile::eState_NotFound);
  }
  Step();
  EXPECT_TRUE(m_algorithm->HasOptimalTileSet());
  EXPECT_TRUE(m_algorithm->HasOptimalTrafficHighlightSet());

  EXPECT_EQ(0u, m_algorithm->FailedTiles());
  m_cache->Get(kLeaves[3])->SetTileDataState(eTileDataType_Vector, KxMapTile::eState_Failed);
  Step();
  EXPECT_FALSE(m_algorithm->HasOptimalTileSet()) << "a failed tile is asked for again";
  EXPECT_FALSE(m_algorithm->HasOptimalTrafficHighlightSet());
  EXPECT_FALSE(m_algorithm->HasSettledTileData());
  EXPECT_EQ(1u, m_algorithm->FailedTiles());
  EXPECT_EQ(0u, m_algorithm->RefusedTiles());

  m_cache->Get(kLeaves[3])->SetTileDataState(eTileDataType_Vector, KxMapTile::eState_Failed);
  const std::shared_ptr<KxMapTile> refused = m_cache->Get(kLeaves[2]);
  for (unsigned refusal = 0; refusal < KxMapTile::kRefusalsInARow; ++refusal) {
    refused->SetTileDataFailed(eTileDataType_Vector, true);
  }
  Step();
  EXPECT_FALSE(m_algorithm->HasOptimalTileSet()) << "failed on its retry too";
  EXPECT_FALSE(m_algorithm->HasSettledTileData());
  EXPECT_EQ(2u, m_algorithm->FailedTiles());
  EXPECT_EQ(1u, m_algorithm->RefusedTiles());

  for (const QuadCoord& q : {kLeaves[2], kLeaves[3]}) MakeDrawable(*m_cache->Get(q), kVector);
  Step();
  EXPECT_TRUE(m_algorithm->HasOptimalTileSet());
  EXPECT_EQ(0u, m_algorithm->FailedTiles());
  EXPECT_EQ(0u, m_algorithm->RefusedTiles());
}

// A tile that lacks only what no source serves is not sent to the builder
// frame after frame: leaves whose source has no vector data, in a view
// without a source of annotations (they would come with a tile's traffic,
// which such a tile never asks for).
TEST_F(KxMapViewingAlgorithmTilesTest, ATileLackingOnlyWhatNoSourceServesIsNotAskedAgain) {
  m_proxies.factory->annotation = nullptr;
  MakeView(16.0f);
  Step();
  m_factory.Build();
  m_proxies.vector->CompleteAll(eKxMapRequestResult_NotFound);
  ASSERT_EQ(KxMapTile::eState_NotFound, Cached(kLeaves[0])->GetTileDataState(eTileDataType_Vector));
  ASSERT_EQ(KxMapTile::eState_NotLoaded, Cached(kLeaves[0])->GetTileDataState(eTileDataType_Annotation));
  Kx::Test::TopicLevelScope level("KxMapTileBuilder", Kx::Foundation::LogLevel_Info);
  Kx::Test::LogCapture log;
  for (int frame = 0; frame < 3; ++frame) {
    Step();
    m_factory.Build();
  }
  EXPECT_EQ(0u, log.Count("Requesting: "));
  EXPECT_TRUE(m_algorithm->HasSettledTileData());
}

TEST_F(KxMapViewingAlgorithmTilesTest, ATileNeverDrawnIsRequestedAfreshOnceItWaitedLongerThanTheTimeout) {
  // Failures wait out a back-off far longer than the test.
  KxMapTile::m_initRetryDelayTime = 3600;
  struct RestoreRetryDelay {
    ~RestoreRetryDelay() { KxMapTile::m_initRetryDelayTime = 5; }
  } restore;
  MakeView(16.0f);
  StepAt(1000);
  m_factory.Build();
  // Vector data arrived; the annotation request is still unanswered.
  const std::shared_ptr<KxMapTile> tile = m_cache->Get(kLeaves[0]);
  tile->SetTileDataState(eTileDataType_Vector, KxMapTile::eState_Loaded);
  ASSERT_EQ(KxMapTile::eState_Pending, tile->GetTileDataState(eTileDataType_Annotation));
  // The annotation request of another tile failed.
  const std::shared_ptr<KxMapTile> failed = m_cache->Get(kLeaves[2]);
  failed->SetTileDataState(eTileDataType_Vector, KxMapTile::eState_Loaded);
  failed->SetTileDataState(eTileDataType_Annotation, KxMapTile::eState_Failed);
  // The source has no vector data for the next tile.
  const std::shared_ptr<KxMapTile> missing = m_cache->Get(kLeaves[1]);
  missing->SetTileDataState(eTileDataType_Vector, KxMapTile::eState_NotFound);
  const std::vector<KxMapTile::eState> before = States(*tile);
  ASSERT_EQ(1u, RequestsFor(*m_proxies.annotation, kLeaves[0]));

  StepAt(1300);
  m_factory.Build();
  EXPECT_EQ(before, States(*tile));
  EXPECT_EQ(std::optional<uint64_t>(300), tile->FramesSinceCreated(1300));
  EXPECT_EQ(1u, RequestsFor(*m_proxies.annotation, kLeaves[0]));

  StepAt(1301);
  EXPECT_EQ(KxMapTile::eState_Loaded, tile->GetTileDataState(eTileDataType_Vector)) << "loaded kinds stay";
  EXPECT_EQ(KxMapTile::eState_NotLoaded, tile->GetTileDataState(eTileDataType_Annotation));
  EXPECT_EQ(std::optional<uint64_t>(0), tile->FramesSinceCreated(1301));
  EXPECT_EQ(KxMapTile::eState_Failed, failed->GetTileDataState(eTileDataType_Annotation))
      << "a failure waits out its back-off";
  m_factory.Build();
  // Its source still holds the request: the tile waits for that answer
  // again rather than have a second one decoded.
  EXPECT_EQ(KxMapTile::eState_Pending, tile->GetTileDataState(eTileDataType_Annotation));
  EXPECT_EQ(1u, RequestsFor(*m_proxies.annotation, kLeaves[0]));
  EXPECT_EQ(1u, RequestsFor(*m_proxies.vector, kLeaves[0]));
  EXPECT_EQ(1u, RequestsFor(*m_proxies.annotation, kLeaves[2]));

  // A source that let go of the request without an answer is asked again
  // once the tile has waited longer than the timeout once more.
  m_proxies.annotation->LoseAll();
  StepAt(1601);
  m_factory.Build();
  EXPECT_EQ(0u, RunningFor(*m_proxies.annotation, kLeaves[0]));
  StepAt(1602);
  m_factory.Build();
  EXPECT_EQ(1u, RunningFor(*m_proxies.annotation, kLeaves[0]));
  EXPECT_EQ(KxMapTile::eState_Pending, tile->GetTileDataState(eTileDataType_Annotation));
  EXPECT_EQ(1u, RequestsFor(*m_proxies.vector, kLeaves[0]));

  // What the source has not got is not asked for again, however long the
  // tile stays; it stays cached.
  for (uint64_t frame = 1700; frame < 2400; frame += 100) StepAt(frame);
  m_factory.Build();
  EXPECT_EQ(KxMapTile::eState_NotFound, missing->GetTileDataState(eTileDataType_Vector));
  EXPECT_EQ(1u, RequestsFor(*m_proxies.vector, kLeaves[1]));
  EXPECT_EQ(missing, m_cache->Get(kLeaves[1]));

  // A tile once drawn waits as long as it likes.
  const std::shared_ptr<KxMapTile> drawn = m_cache->Get(kLeaves[1]);
  drawn->SetTileDataState(eTileDataType_Annotation, KxMapTile::eState_NotFound);
  drawn->SetFrameRendered(1301);
  StepAt(5000);
  EXPECT_EQ(KxMapTile::eState_NotFound, drawn->GetTileDataState(eTileDataType_Annotation));

  // A negative timeout from a host document counts as 0 frames.
  m_conf->SetParam<double>("view.cache.timeout", -1.0);
  StepAt(5001);
  EXPECT_EQ(std::optional<uint64_t>(0), m_cache->Get(kLeaves[2])->FramesSinceCreated(5001));
}

// The wait counts from the last frame the tile had nothing unanswered: a
// request sent long after the tile was made (a reload, a retry) is asked
// afresh only once it waited longer than the timeout itself.
TEST_F(KxMapViewingAlgorithmTilesTest, ARequestSentLateWaitsTheWholeTimeoutBeforeItIsAskedAfresh) {
  MakeView(16.0f);
  StepAt(1000);
  m_factory.Build();
  const std::shared_ptr<KxMapTile> tile = m_cache->Get(kLeaves[0]);
  tile->SetTileDataState(eTileDataType_Vector, KxMapTile::eState_Loaded);
  tile->SetTileDataState(eTileDataType_Annotation, KxMapTile::eState_NotFound);
  StepAt(2000);
  tile->SetTileDataState(eTileDataType_Annotation, KxMapTile::eState_Stale);
  StepAt(2001);
  m_factory.Build();
  ASSERT_EQ(KxMapTile::eState_Pending, tile->GetTileDataState(eTileDataType_Annotation));
  ASSERT_EQ(1u, RunningFor(*m_proxies.annotation, kLeaves[0]));
  // The source loses it, so that asking afresh sends a new one.
  m_proxies.annotation->LoseAll();

  // Sent in frame 2001: 300 frames later it is still waited for.
  StepAt(2002);
  StepAt(2301);
  m_factory.Build();
  EXPECT_EQ(KxMapTile::eState_Pending, tile->GetTileDataState(eTileDataType_Annotation));
  EXPECT_EQ(0u, RunningFor(*m_proxies.annotation, kLeaves[0]));
  StepAt(2302);
  m_factory.Build();
  EXPECT_EQ(1u, RunningFor(*m_proxies.annotation, kLeaves[0])) << "asked afresh after 301 frames";
}

// The view asks afresh for its tiles once they waited longer than the
// timeout, then moves away and lets the tiles it left go, both before the
// builder runs: the requests their sources still hold are cancelled there,
// and the data of a tile the view has left is not loaded.
TEST_F(KxMapViewingAlgorithmTilesTest, TilesAskedAfreshAndThenLeftAreCancelledAtTheirSources) {
  MakeView(16.0f);
  StepAt(1000);
  m_factory.Build();
  std::vector<std::shared_ptr<KxMapTile>> leaves;
  for (const QuadCoord& q : kLeaves) leaves.push_back(m_cache->Get(q));
  ASSERT_EQ(4u, m_proxies.vector->Running().size());
  ASSERT_EQ(4u, m_proxies.annotation->Running().size());

  StepAt(1301);
  m_cameras->SetPosition(Kx::math::DM5Position(Kx::math::LatLonHeight(45.0, 90.0, 0.0)));
  m_cameras->SetZoom(3.5f);
  SettleCamera(*m_cameras);
  StepAt(1302);
  m_algorithm->PruneTree();
  std::vector<std::shared_ptr<KxMapTile>> left;
  for (size_t leaf = 0; leaf < leaves.size(); ++leaf) {
    if (!m_cache->Get(kLeaves[leaf])) left.push_back(leaves[leaf]);
  }
  ASSERT_FALSE(left.empty());
  m_factory.Build();
  EXPECT_EQ(left.size(), m_proxies.vector->CancelCount());
  EXPECT_EQ(left.size(), m_proxies.annotation->CancelCount());
  m_proxies.vector->CompleteAll(eKxMapRequestResult_Complete);
  m_proxies.annotation->CompleteAll(eKxMapRequestResult_Complete);
  for (const std::shared_ptr<KxMapTile>& tile : left) {
    EXPECT_EQ(KxMapTile::eState_NotLoaded, tile->GetTileDataState(eTileDataType_Vector)) << tile->GetTileId();
    EXPECT_EQ(KxMapTile::eState_NotLoaded, tile->GetTileDataState(eTileDataType_Annotation)) << tile->GetTileId();
  }
}

// ---- Reloads and annotation layers ----

TEST_F(KxMapViewingAlgorithmTilesTest, ReloadingADataKindCancelsWhatIsPendingAndMakesItStale) {
  MakeView(16.0f);
  const std::shared_ptr<KxMapTile> pending = Cached(kElsewhere), loaded = Cached(QuadCoord(6u, 5u, 10u));
  m_factory.Build();
  loaded->SetTileDataState(eTileDataType_Vector, KxMapTile::eState_Loaded);
  ASSERT_EQ(KxMapTile::eState_Pending, pending->GetTileDataState(eTileDataType_Vector));

  Kx::Test::TopicLevelScope info("KxMapViewingAlgorithm", Kx::Foundation::LogLevel_Info);
  Kx::Test::LogCapture log;
  m_algorithm->ReloadTileData(eTileDataType_Vector);
  EXPECT_EQ(1u, log.Count(std::string("(KxMapViewingAlgorithm): Reloading tile data ") +
                          KxEnumToString::toString(eTileDataType_Vector)));
  m_factory.Build();
  EXPECT_EQ(1u, m_proxies.vector->CancelCount());
  EXPECT_EQ(std::vector<QuadCoord>{QuadCoord(6u, 5u, 10u)}, Running(*m_proxies.vector)) << "the pending one withdrawn";
  EXPECT_EQ(KxMapTile::eState_Stale, pending->GetTileDataState(eTileDataType_Vector));
  EXPECT_EQ(KxMapTile::eState_Stale, loaded->GetTileDataState(eTileDataType_Vector));

  m_algorithm->ReloadTileRoute();
  EXPECT_EQ(KxMapTile::eState_Stale, pending->GetTileDataState(eTileDataType_Route));
  EXPECT_EQ(KxMapTile::eState_Stale, loaded->GetTileDataState(eTileDataType_Route));
}

TEST_F(KxMapViewingAlgorithmTilesTest, ReloadingLayersClearsThemAndMakesTheirKindsStale) {
  MakeView(16.0f);
  const std::shared_ptr<KxMapTile> tile = Cached(kElsewhere);
  m_factory.Build();
  tile->SetTileDataState(eTileDataType_Vector, KxMapTile::eState_Loaded);
  tile->SetTileDataState(eTileDataType_Traffic, KxMapTile::eState_Loaded);
  tile->SetTileDataState(eTileDataType_Annotation, KxMapTile::eState_Loaded);
  tile->MarkRequestedTextZoomLevel(3.0f);
  const auto cleared = [&tile] {
    std::vector<int> layers;
    for (const auto& entry : tile->GetAnnotationIconRenderData()) layers.push_back(entry.first);
    return layers;
  };

  // Layer 1 belongs to no kind of data: only cleared.
  const std::vector<KxMapTile::eState> before = States(*tile);
  m_algorithm->ReloadAnnotations({eKxMapLayer(1)});
  EXPECT_EQ(std::vector<int>{1}, cleared());
  EXPECT_EQ(before, States(*tile));
  EXPECT_EQ(3.0f, tile->GetRequestedTextZoomLevel());

  // Layer 0 comes with the vector data, whose labels are built again.
  m_algorithm->ReloadAnnotations({eKxMapLayer(0)});
  EXPECT_EQ((std::vector<int>{0, 1}), cleared());
  EXPECT_EQ(KxMapTile::eState_Stale, tile->GetTileDataState(eTileDataType_Vector));
  EXPECT_EQ(3.4028235e38f, tile->GetRequestedTextZoomLevel());
  EXPECT_EQ(KxMapTile::eState_Loaded, tile->GetTileDataState(eTileDataType_Traffic));
  EXPECT_EQ(KxMapTile::eState_Loaded, tile->GetTileDataState(eTileDataType_Annotation));

  // Traffic: layers 2 to 4. From 32 up: annotation data.
  tile->SetTileDataState(eTileDataType_Vector, KxMapTile::eState_Loaded);
  m_algorithm->ReloadTraffic();
  EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4}), cleared());
  EXPECT_EQ(KxMapTile::eState_Stale, tile->GetTileDataState(eTileDataType_Traffic));
  EXPECT_EQ(KxMapTile::eState_Loaded, tile->GetTileDataState(eTileDataType_Vector));
  EXPECT_EQ(KxMapTile::eState_Loaded, tile->GetTileDataState(eTileDataType_Annotation));
  m_algorithm->ReloadAnnotations({eKxMapLayer(31), eKxMapLayer(32)});
  EXPECT_EQ(KxMapTile::eState_Stale, tile->GetTileDataState(eTileDataType_Annotation));
}

TEST_F(KxMapViewingAlgorithmTilesTest, LayerClearsReachEveryCachedTileAndTextureUpdatesTheTilesInTheTree) {
  MakeView(16.0f);
  Step();
  const std::shared_ptr<KxMapTile> inTree = m_cache->Get(kLeaves[0]), elsewhere = Cached(kElsewhere);
  m_algorithm->ClearAnnotationLayer(eKxMapLayer(9));
  m_algorithm->EnableAnnotationLayer(eKxMapLayer(9));
  m_algorithm->DisableAnnotationLayer(eKxMapLayer(9));
  for (const auto& tile : {inTree, elsewhere}) EXPECT_EQ(1u, tile->GetAnnotationIconRenderData().count(eKxMapLayer(9)));

  using Info = KxMapBillboardIconBuilder::IconTextureInfo;
  const auto inTreeIcon = std::make_shared<Info>(), elsewhereIcon = std::make_shared<Info>();
  inTree->AddDynamicTexture(7, inTreeIcon);
  elsewhere->AddDynamicTexture(7, elsewhereIcon);
  KxMapAnnotationParams params(m_tiles.conf, "annotations.default", 0);
  params.SetIconName("flag.png");
  m_algorithm->UpdateTileTextureState({{7ull, params}});
  EXPECT_EQ("flag.png", inTreeIcon->iconName);
  EXPECT_EQ("", elsewhereIcon->iconName) << "a tile without a node is not reached";
}

// ---- Pruning, reset and counters ----

TEST_F(KxMapViewingAlgorithmTilesTest, PruningKeepsOnlyTheUnseenSubtreesThatHoldTiles) {
  MakeView(3.5f);
  Step();
  std::vector<KxMapTileQuadTree> unmarked;
  KxMapMapNodes(
      [&unmarked](KxMapTileQuadTree node) {
        if (node->IsMarkedVisible() == KxMapTileQuadNode::eVisibility_NotVisible && node->GetQuadCoord().level > 2) {
          unmarked.push_back(node);
        }
      },
      Root());
  ASSERT_GE(unmarked.size(), 4u);
  const KxMapTileQuadTree& ownTile = unmarked[0];
  const KxMapTileQuadTree& nothing = unmarked[1];
  const KxMapTileQuadTree& childWithBytes = unmarked[2];
  const KxMapTileQuadTree& childWithoutBytes = unmarked[3];
  for (const KxMapTileQuadTree& node : {ownTile, nothing, childWithBytes, childWithoutBytes}) {
    node->CreateBranch(Kx::math::NorthEast);
  }
  Cached(ownTile->GetQuadCoord());
  MakeDrawable(*Cached(childWithBytes->GetBranch(Kx::math::NorthEast)->GetQuadCoord()), kVector);
  Cached(childWithoutBytes->GetBranch(Kx::math::NorthEast)->GetQuadCoord());
  const uint32_t visibleNodes = m_algorithm->NodeCount() - 4;

  m_algorithm->PruneTree();
  EXPECT_TRUE(ownTile->GetBranch(Kx::math::NorthEast));
  EXPECT_FALSE(nothing->GetBranch(Kx::math::NorthEast));
  EXPECT_TRUE(childWithBytes->GetBranch(Kx::math::NorthEast));
  EXPECT_FALSE(childWithoutBytes->GetBranch(Kx::math::NorthEast));
  EXPECT_EQ(visibleNodes + 2, m_algorithm->NodeCount()) << "the marked tree stays whole";
}

TEST_F(KxMapViewingAlgorithmTilesTest, CacheSettingsFromAHostDocumentSaturate) {
  // A tile drawn 100 frames ago and out of view, which pruning drops once
  // the cache is over a budget.
  const struct {
    const char* key;
    double value;
    bool dropped;
  } cases[] = {
      {"view.cache.capacity_tiles", 1000, false},
      {"view.cache.capacity_tiles", -1, true},  // counts as 0
      {"view.cache.capacity_tiles", std::nan(""), true},
      {"view.cache.capacity_bytes", -1, true},
      {"view.cache.capacity_bytes", 4294967296.0, false},  // 4 GiB, not 0
      {"view.cache.capacity_bytes", 1e300, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.key << " " << c.value);
    ViewingAlgorithmFixture view;
    view.MakeView(16.0f);
    view.m_conf->SetParam<double>(c.key, c.value);
    view.StepAt(1000);
    const std::shared_ptr<KxMapTile> tile = view.Cached(kElsewhere);
    MakeDrawable(*tile, kVector);
    tile->SetFrameRendered(900);
    view.m_algorithm->PruneTree();
    EXPECT_EQ(!c.dropped, view.m_cache->Get(kElsewhere) != nullptr);
  }

  // Over budget, the pruning speed and the minimum age saturate too.
  const struct {
    const char* key;
    double value;
    bool dropped;
  } limits[] = {
      {"view.cache.pruning_speed", std::nan(""), false},  // no deletions
      {"view.cache.pruning_speed", 1e300, true},
      {"view.cache.min_frames", 1e300, false},  // never old enough
      {"view.cache.min_frames", -5, true},
  };
  for (const auto& c : limits) {
    SCOPED_TRACE(testing::Message() << c.key << " " << c.value);
    ViewingAlgorithmFixture view;
    view.MakeView(16.0f);
    view.m_conf->SetParam<double>("view.cache.capacity_tiles", 0);
    view.m_conf->SetParam<double>(c.key, c.value);
    view.StepAt(1000);
    const std::shared_ptr<KxMapTile> tile = view.Cached(kElsewhere);
    tile->SetFrameRendered(900);
    view.m_algorithm->PruneTree();
    EXPECT_EQ(!c.dropped, view.m_cache->Get(kElsewhere) != nullptr);
  }
}

TEST_F(KxMapViewingAlgorithmTilesTest, ClearBuriesEveryTileAndLeavesABareRoot) {
  MakeView(16.0f);
  MakeDrawable(*Cached(kRoot), kVector);
  Step();
  m_factory.Build();
  const KxMapRenderSetMap sets = m_algorithm->GetRenderSetMap();
  ASSERT_TRUE(sets.at(kVector));
  EXPECT_EQ(1u + 4u + 16u, m_algorithm->NodeCount()) << "the root, the leaves and all their children";

  m_algorithm->Clear();
  EXPECT_EQ(0u, m_algorithm->TilesTotal());
  EXPECT_EQ(1u, m_algorithm->NodeCount());
  EXPECT_FALSE(m_algorithm->IsVisible(kRoot));
  EXPECT_EQ(sets, m_algorithm->GetRenderSetMap()) << "the frame's sets stay";
  m_factory.Build();
  EXPECT_EQ(4u, m_proxies.vector->CancelCount()) << "the leaves' pending requests were cancelled";
}

TEST_F(KxMapViewingAlgorithmTilesTest, CountersAndMappingCoverTheCacheAndTheTree) {
  MakeView(3.5f);
  MakeDrawable(*Cached(kElsewhere), kVector);
  Step();
  EXPECT_EQ(m_cache->TilesTotal(), m_algorithm->TilesTotal());
  EXPECT_EQ(m_cache->BytesTotal(), m_algorithm->BytesTotal());
  EXPECT_GT(m_algorithm->BytesTotal(), 0u);

  std::vector<QuadCoord> tiles;
  m_algorithm->mapTiles([&tiles](std::shared_ptr<KxMapTile> tile) { tiles.push_back(tile->GetTileId().GetQuadCoord()); });
  std::vector<QuadCoord> cached;
  for (const auto& entry : m_cache->Tiles()) cached.push_back(entry.first);
  EXPECT_EQ(cached, tiles);

  std::vector<QuadCoord> nodes;
  m_algorithm->mapQuadTree([&nodes](KxMapTileQuadTree node) { nodes.push_back(node->GetQuadCoord()); });
  ASSERT_FALSE(nodes.empty());
  EXPECT_EQ(kRoot, nodes.front()) << "parents first";
  EXPECT_EQ(nodes.size(), m_algorithm->NodeCount());
}

}  // namespace
