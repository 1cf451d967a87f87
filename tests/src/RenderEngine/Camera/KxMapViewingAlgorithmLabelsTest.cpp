// What the viewing algorithm does to labels: the held label set, the
// label zoom with its flat-label rebuilds, and the clears of label data.
#include "ViewingAlgorithmTilesFixture.h"

namespace {

using namespace Kx::Test::Tiles;

// The rebuild delay (30) counts frames of 1/60 s: half a second at 60
// frames a second and at 10 alike.
TEST_F(KxMapViewingAlgorithmTilesTest, TheHeldLabelSetWaitsHalfASecondForTheZoomToHold) {
  for (const int rate : {60, 10}) {
    SCOPED_TRACE(testing::Message() << rate << " frames a second");
    const int half = rate / 2;
    m_frameRate = rate;
    MakeView(16.0f);
    m_renderCriteria = {kIncidents, kVector};
    MakeDrawable(*Cached(kRoot), kIncidents);
    const auto held = [this] { return Set(eKxMapLoadedCriteria_VectorData); };

    Step();  // the first frame counts as zooming; the empty entry is filled
    ASSERT_TRUE(Set(kIncidents));
    EXPECT_EQ(Set(kIncidents), held()) << "the first render criterion's set";
    const std::shared_ptr<KxMapRenderSet> first = held();
    for (int steady = 1; steady < half; ++steady) {
      Step();
      EXPECT_EQ(first, held()) << steady;
    }
    Step();
    EXPECT_NE(first, held());
    EXPECT_EQ(Set(kIncidents), held()) << "half a second after the zoom changed";

    const std::shared_ptr<KxMapRenderSet> steady = held();
    m_cameras->SetZoom(16.4f);
    do {
      m_cameras->Update(0.05f, nullptr);
      Step();
      EXPECT_EQ(steady, held());
    } while (m_cameras->IsAnimating());
    for (int frames = 1; frames < half; ++frames) {
      Step();
      EXPECT_EQ(steady, held()) << frames;
    }
    Step();
    EXPECT_EQ(Set(kIncidents), held());
  }
}

TEST_F(KxMapViewingAlgorithmTilesTest, TheLabelZoomFollowsTheCamera) {
  const struct {
    double delay;
    float from, to;
    int rate;          // frames a second
    int steadyFrames;  // until the label zoom moves
  } cases[] = {
      {30, 3.3f, 3.0f, 60, 30},
      {30, 3.3f, 3.2f, 60, 30},  // within the tolerance: once the zoom stood still
      {30, 3.3f, 4.1f, 60, 1},   // another whole zoom: at once
      {0, 3.3f, 3.0f, 60, 1},    // delays from a host document that the count
      {2.5, 3.3f, 3.0f, 60, 3},  // never equals still let it catch up
      {30, 3.3f, 3.0f, 10, 5},   // the delay is time: half a second at any rate
      {30, 3.3f, 3.2f, 10, 5},
      {30, 3.3f, 3.2f, 120, 60},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.delay << " " << c.from << " " << c.to << " at " << c.rate);
    m_frameRate = c.rate;
    MakeView(c.from);
    m_conf->SetParam<double>("text.flat_label_rebuild_frame_delay", c.delay);
    EXPECT_EQ(-FLT_MAX, m_algorithm->GetLabelZoom()) << "unset before the first frame";
    Step();
    EXPECT_EQ(c.from, m_algorithm->GetLabelZoom());
    m_cameras->SetZoom(c.to);
    SettleCamera(*m_cameras);
    Step();  // the zoom changed
    EXPECT_EQ(c.from, m_algorithm->GetLabelZoom());
    for (int frame = 1; frame <= 80; ++frame) {
      Step();
      const bool moved = frame >= c.steadyFrames;
      EXPECT_EQ(moved ? c.to : c.from, m_algorithm->GetLabelZoom()) << frame;
    }
  }
}

TEST_F(KxMapViewingAlgorithmTilesTest, FlatLabelsAreRebuiltForTheHeldSetThenTheVectorSet) {
  MakeView(16.0f);
  m_renderCriteria = {kIncidents, kVector};
  const std::shared_ptr<KxMapTile> incidents = Labelled(kLeaves[0]), vector = Labelled(kLeaves[1]),
                                   both = Labelled(kLeaves[2]);
  MakeDrawable(*incidents, kIncidents);
  MakeDrawable(*vector, kVector);
  MakeDrawable(*both, kIncidents);
  MakeDrawable(*both, kVector);
  Step();
  ASSERT_EQ(2u, Set(eKxMapLoadedCriteria_VectorData)->size());
  ASSERT_EQ(2u, Set(kVector)->size());

  // The held set in coordinate order, then what only the vector set has;
  // a tile of both once.
  EXPECT_EQ((std::vector<std::shared_ptr<KxMapTile>>{incidents, both, vector}), FlatRebuilds());
  for (const auto& tile : {incidents, both, vector}) {
    EXPECT_EQ(m_algorithm->GetLabelZoom(), tile->GetRequestedTextZoomLevel());
  }
  Step();
  EXPECT_TRUE(FlatRebuilds().empty()) << "asked for this zoom already";
}

// A tilted view draws the flat labels built for a zoom near its own: it
// has them built for its label zoom as a view from straight down does, also
// after a reload asked for them again, so that its names do not depend on
// the zoom of the frames on the way.
TEST_F(KxMapViewingAlgorithmTilesTest, ATiltedViewBuildsItsFlatLabelsAtItsLabelZoom) {
  MakeView(16.0f);
  const std::shared_ptr<KxMapTile> tile = Labelled(kLeaves[0]);
  MakeDrawable(*tile, kVector);
  m_cameras->SetDeclinationTestFlg(true);
  m_cameras->SetDeclination3D(-60.0);
  SettleCamera(*m_cameras);
  ASSERT_EQ(-60.0f, m_cameras->GetMasterCamera().GetDeclination());
  Step();
  ASSERT_EQ(1u, Set(kVector)->count(kLeaves[0]));
  EXPECT_EQ((std::vector<std::shared_ptr<KxMapTile>>{tile}), FlatRebuilds());
  EXPECT_EQ(m_algorithm->GetLabelZoom(), tile->GetRequestedTextZoomLevel());

  m_algorithm->ReloadStyledData();
  EXPECT_EQ(FLT_MAX, tile->GetRequestedTextZoomLevel());
  Step();
  EXPECT_EQ(m_algorithm->GetLabelZoom(), tile->GetRequestedTextZoomLevel()) << "not the reload's mark";
}

// A build asked for the inputs of an answer that a newer one replaced is
// dropped with its answer: once the newer inputs land the view asks again,
// whatever zoom the dropped build was asked at. A view that asked between a
// reload and its answer otherwise drew none of the tile's flat names.
TEST_F(KxMapViewingAlgorithmTilesTest, NewInputsHaveTheirFlatLabelsBuiltThoughABuildWasAskedForTheOldOnes) {
  MakeView(16.0f);
  const std::shared_ptr<KxMapTile> tile = Labelled(kLeaves[0]);
  MakeDrawable(*tile, kVector);
  Step();
  ASSERT_EQ((std::vector<std::shared_ptr<KxMapTile>>{tile}), FlatRebuilds()) << "asked for the first answer's";

  // A newer answer (a reload's) lands before that build did.
  tile->SetTileDataState(eTileDataType_Vector, KxMapTile::eState_Stale);
  const KxMapTile::Claim newer = tile->ClaimForRequest(eTileDataType_Vector, std::nullopt);
  ASSERT_EQ(KxMapTile::eClaim_New, newer.outcome);
  auto labels = std::make_shared<std::deque<std::shared_ptr<KxMapLabel>>>();
  ASSERT_TRUE(tile->SetFlatLabelRenderData(eTileDataType_Vector, newer.ticket, nullptr,
                                           std::make_shared<KxMapFlatLabelBuildData>(labels, 60, 120, false, false),
                                           FLT_MAX));
  ASSERT_TRUE(tile->SetAnswer(eTileDataType_Vector, newer.ticket, KxMapTile::eState_Loaded, false));
  Step();
  EXPECT_EQ((std::vector<std::shared_ptr<KxMapTile>>{tile}), FlatRebuilds());
  EXPECT_EQ(m_algorithm->GetLabelZoom(), tile->GetRequestedTextZoomLevel());
  Step();
  EXPECT_TRUE(FlatRebuilds().empty()) << "asked for the newer answer's already";
}

// A newer answer of the tile's roads parks its label inputs while the
// rebuild asked for the older answer's still waits: that rebuild is dropped
// with its answer, and the view asks for the newer inputs' labels at the
// same label zoom, so that the names at rest are those of the roads there.
TEST_F(KxMapViewingAlgorithmTilesTest, ANewerAnswersFlatLabelsAreAskedForAtTheZoomAskedOfTheOlderOnes) {
  MakeView(16.0f);
  const std::shared_ptr<KxMapTile> tile = Cached(kLeaves[0]);
  MakeDrawable(*tile, kVector);
  const auto inputs = [] {
    return std::make_shared<KxMapFlatLabelBuildData>(std::make_shared<std::deque<std::shared_ptr<KxMapLabel>>>(), 60,
                                                     120, false, false);
  };
  tile->SetTileDataState(eTileDataType_Vector, KxMapTile::eState_Stale);
  const KxMapTile::Ticket older = tile->ClaimForRequest(eTileDataType_Vector, std::nullopt).ticket;
  ASSERT_TRUE(tile->SetFlatLabelRenderData(eTileDataType_Vector, older, nullptr, inputs(), FLT_MAX));
  ASSERT_TRUE(tile->SetAnswer(eTileDataType_Vector, older, KxMapTile::eState_Loaded, false));
  Step();
  ASSERT_EQ(m_algorithm->GetLabelZoom(), tile->GetRequestedTextZoomLevel());

  // The newer answer lands before the rebuild is served.
  tile->SetTileDataState(eTileDataType_Vector, KxMapTile::eState_Stale);
  const KxMapTile::Ticket newer = tile->ClaimForRequest(eTileDataType_Vector, older).ticket;
  ASSERT_NE(older, newer);
  const auto newerInputs = inputs();
  ASSERT_TRUE(tile->SetFlatLabelRenderData(eTileDataType_Vector, newer, nullptr, newerInputs, FLT_MAX));
  ASSERT_TRUE(tile->SetAnswer(eTileDataType_Vector, newer, KxMapTile::eState_Loaded, false));
  EXPECT_TRUE(tile->FlatLabelTextNeedsBuild(m_algorithm->GetLabelZoom(), false));
  Step();
  m_algorithm->BuildText();
  EXPECT_FALSE(m_packages->pop()) << "the older answer's rebuild is dropped";
  ASSERT_EQ((std::vector<std::shared_ptr<KxMapTile>>{tile}), FlatRebuilds()) << "the newer inputs' rebuild";
  EXPECT_EQ(m_algorithm->GetLabelZoom(), tile->GetRequestedTextZoomLevel());
  Step();
  EXPECT_TRUE(FlatRebuilds().empty()) << "asked for these inputs at this zoom already";
}

// Every cached tile gives its glyphs back, the tiles the view has left as
// well as those in view; the tile in view has its labels built again at the
// view's label zoom in the frames that follow, though it held labels for
// that very zoom.
TEST_F(KxMapViewingAlgorithmTilesTest, ClearingLabelDataReachesEveryCachedTileAndTheViewRebuildsItsOwn) {
  MakeView(16.0f);
  const std::shared_ptr<KxMapTile> inView = Labelled(kLeaves[0]), elsewhere = Labelled(kElsewhere);
  MakeDrawable(*inView, kVector);
  Step();
  ASSERT_EQ((std::vector<std::shared_ptr<KxMapTile>>{inView}), FlatRebuilds());
  for (const auto& tile : {inView, elsewhere}) {
    tile->SetFlatLabelRenderData(std::make_shared<KxMapRenderData<KxMapFlatFeatureLabelBuilder>>(),
                                 tile->GetFlatLabelBuildData(), m_algorithm->GetLabelZoom());
  }
  Step();
  ASSERT_TRUE(FlatRebuilds().empty());

  m_algorithm->ClearLabelData();
  EXPECT_FALSE(inView->GetFlatLabelRenderData());
  EXPECT_TRUE(inView->GetFlatLabelBuildData()) << "kept to build them again";
  EXPECT_FALSE(elsewhere->GetFlatLabelRenderData());
  Step();
  EXPECT_EQ((std::vector<std::shared_ptr<KxMapTile>>{inView}), FlatRebuilds());
  EXPECT_EQ(m_algorithm->GetLabelZoom(), inView->GetRequestedTextZoomLevel());
}

}  // namespace
