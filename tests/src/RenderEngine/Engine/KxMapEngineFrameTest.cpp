#include <EGL/egl.h>
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "GenericProxy/KxGenericProxyFactoryTSI.h"
#include "RenderEngine/Builders/KxMapFlatLabelBuildData.h"
#include "RenderEngine/Builders/KxMapRasterTileBuilder.h"
#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Builders/KxMapRenderPackage.h"
#include "RenderEngine/Builders/KxMapRouteEdgeBuilder.h"
#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Engine/KxMapEngine.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Engine/KxMapTileCache.h"
#include "RenderEngine/KxMapHostServices.h"
#include "RenderEngine/Proxy/KxMapLandmarks.h"
#include "RenderInterface/GLES/KxGLESRenderInterface.h"
#include "foundation/Math/DM5Position.h"
#include "headless/HeadlessGlContext.h"
#include "headless/HeadlessRenderTarget.h"
#include "render/RenderScene.h"
#include "support/FakeTileProxies.h"
#include "support/FreshProcess.h"
#include "support/ImageFixtures.h"
#include "support/ProjectFolders.h"
#include "support/ViewFixture.h"
#include "support/LogCapture.h"
#include "support/PatternGlyphProxy.h"
#include "support/RecordingProxyFactory.h"
#include "support/ReplayRouteProxy.h"
#include "support/TestTiles.h"
#include "support/TempDir.h"

using Kx::Test::ViewFixture;
using Kx::Test::LogCapture;
using Kx::Test::TopicLevelScope;
using View = IKxMapEngine::View;

namespace {

// A package of a given vertex count that records its deliveries in a shared
// log and delivers only when told to.
class FakePackage : public KxMapRenderPackage {
 public:
  FakePackage(std::string name, uint32_t count, std::vector<std::string>& log, bool delivers = true)
      : m_name(std::move(name)), m_count(count), m_log(log), m_delivers(delivers) {}
  bool Deliver() override {
    m_log.push_back(m_name);
    return m_delivers;
  }
  uint32_t Count() override { return m_count; }
  void SetDelivers(bool delivers) { m_delivers = delivers; }

 private:
  std::string m_name;
  uint32_t m_count;
  std::vector<std::string>& m_log;
  bool m_delivers;
};

class KxMapEngineFrameTest : public ViewFixture {
 protected:
  void Queue(const std::string& name, uint32_t count, bool delivers = true) {
    m_engine->GetRenderPackageQueue()->push(std::make_shared<FakePackage>(name, count, m_delivered, delivers));
  }

  std::vector<std::string> Delivered() {
    std::vector<std::string> delivered;
    delivered.swap(m_delivered);
    return delivered;
  }

  // Frames as a host runs them: the views update, draw (which uploads the
  // glyphs labels wait for), then the builder carries out their requests.
  void Frames(int count) {
    for (int i = 0; i < count; ++i) {
      m_engine->Update(1.0f / 30);
      m_engine->Render();
      m_engine->Build();
    }
  }

  std::vector<std::string> m_delivered;
};

using Names = std::vector<std::string>;


TEST_F(KxMapEngineFrameTest, TheBudgetIsCrossedByOnePackageAndTheRestWaits) {
  Queue("a", 15000);
  Queue("b", 15000);
  Queue("c", 15000);
  m_engine->PumpEngine();
  EXPECT_EQ(Delivered(), (Names{"a", "b"}));
  m_engine->PumpEngine();
  EXPECT_EQ(Delivered(), (Names{"c"}));
}

TEST_F(KxMapEngineFrameTest, PackagesAtThePackageLimitAreDroppedWithAWarning) {
  LogCapture log;
  Queue("huge", 500000);
  Queue("largest", 499999);
  m_engine->PumpEngine();
  EXPECT_EQ(Delivered(), (Names{"largest"}));
  EXPECT_TRUE(log.Contains("VBO size is too big. MaxSize:500000 ActualSize:500000. Just ignore and drop it!"));
  m_engine->PumpEngine();
  EXPECT_TRUE(Delivered().empty());
}

TEST_F(KxMapEngineFrameTest, AFailingPackageIsTriedOnceAFrameBehindTheOthers) {
  auto failing = std::make_shared<FakePackage>("failing", 10, m_delivered, false);
  m_engine->GetRenderPackageQueue()->push(failing);
  Queue("a", 10);
  Queue("b", 10);
  Queue("c", 10);
  m_engine->PumpEngine();
  EXPECT_EQ(Delivered(), (Names{"failing", "a", "b", "c"}));
  // Put back at the end of the frame, it comes before what is queued later.
  Queue("d", 10);
  failing->SetDelivers(true);
  m_engine->PumpEngine();
  EXPECT_EQ(Delivered(), (Names{"failing", "d"}));
}

// A budget or limit that is no count of vertices leaves the packages queued,
// with one error for each bad value however many frames it lasts.
TEST_F(KxMapEngineFrameTest, UnusableVertexLimitsHoldDelivery) {
  const std::string cases[] = {
      R"({"hardcodes": {"max_vbo_vertex_per_frame": 0}})",
      R"({"hardcodes": {"max_vbo_vertex_per_frame": -5}})",
      R"({"hardcodes": {"max_vbo_vertex_per_frame": 0.5}})",
      R"({"hardcodes": {"max_vbo_vertex": 0}})",
      R"({"hardcodes": {"max_vbo_vertex": 0, "max_vbo_vertex_per_frame": 0}})",
  };
  for (const std::string& json : cases) {
    auto engine = CreateEngine(EngineConfWith(json));
    ASSERT_TRUE(engine) << json;
    auto package = std::make_shared<FakePackage>("waits", 10, m_delivered);
    engine->GetRenderPackageQueue()->push(package);
    LogCapture log;
    engine->PumpEngine();
    engine->PumpEngine();
    const size_t bad = json.find("max_vbo_vertex\"") != std::string::npos ? 1 : 0;
    const size_t badBudget = json.find("per_frame") != std::string::npos ? 1 : 0;
    EXPECT_EQ(log.Count("\"hardcodes.max_vbo_vertex\""), bad) << json;
    EXPECT_EQ(log.Count("\"hardcodes.max_vbo_vertex_per_frame\""), badBudget) << json;
    EXPECT_TRUE(Delivered().empty()) << json;
    EXPECT_EQ(engine->GetRenderPackageQueue()->pop(), package) << json;
  }
}

// Steps a frame cannot use count as 0: the frame still counts, and nothing
// the views compute from the step becomes NaN. The warning names the step
// the host gave, and says time goes backwards only when it does.
TEST_F(KxMapEngineFrameTest, UnusableTimeStepsUpdateWithZero) {
  const View* view = MakeView(m_engine->GetDefaultConfig());
  auto canvas = m_engine->ViewIdToCanvas(view);
  const std::string notFinite = "): the time step is not a finite number; 0 is used";
  const struct {
    float dt;
    std::string line;
  } cases[] = {
      {-0.5f, "KxMapEngine::Update(-0.5): time is going backwards!"},
      {-1e-6f, "KxMapEngine::Update(-1e-06): time is going backwards!"},
      {std::numeric_limits<float>::quiet_NaN(), "KxMapEngine::Update(nan" + notFinite},
      {std::numeric_limits<float>::infinity(), "KxMapEngine::Update(inf" + notFinite},
      {-std::numeric_limits<float>::infinity(), "KxMapEngine::Update(-inf" + notFinite},
  };
  for (const auto& [dt, line] : cases) {
    const uint64_t frames = m_engine->FrameCounter();
    LogCapture log;
    m_engine->Update(dt);
    EXPECT_EQ(log.Count(line), 1u) << dt;
    EXPECT_EQ(log.Count("KxMapEngine::Update("), 1u) << dt;
    for (const LogCapture::Line& logged : log.Lines()) {
      if (logged.text.find("KxMapEngine::Update(") != std::string::npos)
        EXPECT_EQ(logged.priority, Kx::Foundation::PlatformLog_Warn) << logged.text;
    }
    EXPECT_EQ(m_engine->FrameCounter(), frames + 1) << dt;
    EXPECT_EQ(canvas->UpdatesPerSecond(), std::numeric_limits<unsigned>::max()) << dt;
    EXPECT_FALSE(std::isnan(canvas->TrafficBlend())) << dt;
    EXPECT_FALSE(std::isnan(canvas->CameraManager()->GetZoom())) << dt;
    m_engine->Update(view, dt);
    EXPECT_EQ(m_engine->FrameCounter(), frames + 2) << dt;
  }
  // A view that does not exist still counts a frame.
  m_engine->Update(reinterpret_cast<const View*>(99), 0.1f);
}

TEST(KxMapCanvasUpdatesPerSecond, SaturatesForStepsWithoutAReciprocal) {
  const unsigned most = std::numeric_limits<unsigned>::max();
  EXPECT_EQ(KxMapUpdatesPerSecond(0.0f), most);
  EXPECT_EQ(KxMapUpdatesPerSecond(1e-30f), most);
  EXPECT_EQ(KxMapUpdatesPerSecond(std::numeric_limits<float>::denorm_min()), most);
  EXPECT_EQ(KxMapUpdatesPerSecond(std::numeric_limits<float>::quiet_NaN()), most);
  EXPECT_EQ(KxMapUpdatesPerSecond(std::numeric_limits<float>::infinity()), 0u);
  EXPECT_EQ(KxMapUpdatesPerSecond(0.25f), 4u);
  EXPECT_EQ(KxMapUpdatesPerSecond(0.3f), 3u);
}

// Label data is cleared once when the atlas runs short of slots. A later
// shortage, even after the count was healthy for a frame (as it is while the
// views rebuild after a clear), clears again only when that would bring
// back labels a view misses: with no view, never.
TEST_F(KxMapEngineFrameTest, ShortGlyphSlotsClearLabelsOnceUnlessAClearHelps) {
  TopicLevelScope info("KxMapCanvas", Kx::Foundation::LogLevel_Info);
  LogCapture log;
  for (int freeSlots : {7, 7, 7}) m_engine->CheckGlyphSlotCount(freeSlots);
  EXPECT_EQ(log.Count("Clearing label data to recover glyph slots."), 1u);
  EXPECT_EQ(log.Count("Unused slots before: 7"), 1u);
  EXPECT_TRUE(log.Contains("Unused glyph slots after: 7"));
  m_engine->CheckGlyphSlotCount(8);
  m_engine->CheckGlyphSlotCount(7);
  EXPECT_EQ(log.Count("Clearing label data to recover glyph slots."), 1u);
}

TEST_F(KxMapEngineFrameTest, BuildRunsBeforeUpdateInTheCombinedCall) {
  const View* view = MakeView(m_engine->GetDefaultConfig());
  ASSERT_TRUE(view);
  m_engine->UpdateAndRenderAndBuild(1.0f / 30);
  m_engine->UpdateAndRenderAndBuild(view, 1.0f / 30);
  m_engine->UpdateAndRender(1.0f / 30);
  m_engine->UpdateAndRender(view, 1.0f / 30);
  EXPECT_EQ(m_engine->FrameCounter(), 4u);
}

// The tiles a frame's Update chooses reach their data source within that
// frame, so that they download while it is drawn; before, they waited for the
// next frame's Build.
TEST_F(KxMapEngineFrameTest, TheCombinedCallHandsTheFramesTileRequestsOnBeforeDrawing) {
  auto vector = std::make_shared<Kx::Test::FakeVectorProxy>();
  m_factory->vectorData = vector;
  ASSERT_TRUE(MakeView(m_engine->GetDefaultConfig()));
  m_engine->UpdateAndRenderAndBuild(1.0f / 30);
  EXPECT_GT(vector->RequestCount(), 0u);
}

// A host that draws each view on its own surface makes only the calls of
// one view: their builds hand the tile requests on as the all-views ones do.
TEST_F(KxMapEngineFrameTest, TheViewsFrameCallsHandTheTileRequestsOn) {
  const struct {
    const char* name;
    std::function<void(IKxMapEngine&, const View*)> frame;
  } forms[] = {
      {"UpdateAndRenderAndBuild(view)",
       [](IKxMapEngine& engine, const View* view) { engine.UpdateAndRenderAndBuild(view, 1.0f / 30); }},
      {"Update(view), then Build(view)",
       [](IKxMapEngine& engine, const View* view) {
         engine.UpdateAndRender(view, 1.0f / 30);
         engine.Build(view);
       }},
  };
  for (const auto& form : forms) {
    SCOPED_TRACE(form.name);
    auto vector = std::make_shared<Kx::Test::FakeVectorProxy>();
    m_factory->vectorData = vector;
    const View* view = MakeView(m_engine->GetDefaultConfig());
    ASSERT_TRUE(view);
    form.frame(*m_engine, view);
    EXPECT_GT(vector->RequestCount(), 0u);
    m_engine->DeleteView(view);
  }
}

// A host moves the vector service, then the traffic service, while the
// view's tiles still wait for their answers of that kind. The old answers
// land after the view marked the kind stale but before the builder withdrew
// their requests: they change nothing, and every tile is asked again at the
// new address and loads from that answer.
TEST_F(KxMapEngineFrameTest, AnswersFromBeforeAServiceMovedAreNotTaken) {
  auto vector = std::make_shared<Kx::Test::FakeVectorProxy>();
  auto traffic = std::make_shared<Kx::Test::FakeTrafficProxy>();
  m_factory->vectorData = vector;
  m_factory->traffic = traffic;
  const std::shared_ptr<KxMapCanvas> canvas =
      MakeCanvas(R"({"view": {"defaults": {"show_traffic_highlight": true}}})");
  ASSERT_TRUE(canvas);
  const KxMapTileCache::TileMap& tiles = canvas->TileCache()->Tiles();
  const auto states = [&tiles](eTileDataType kind) {
    std::set<KxMapTile::eState> seen;
    for (const auto& entry : tiles) seen.insert(entry.second->GetTileDataState(kind));
    return seen;
  };
  const std::set<KxMapTile::eState> stale{KxMapTile::eState_Stale}, loaded{KxMapTile::eState_Loaded};
  m_engine->Update(1.0f / 30);
  m_engine->Build();
  const size_t count = tiles.size();
  ASSERT_GT(count, 0u);
  ASSERT_EQ(count, vector->RequestCount());

  vector->address = 1;
  m_engine->Update(1.0f / 30);
  ASSERT_EQ(stale, states(eTileDataType_Vector));
  for (const auto& old : vector->Running()) old->SetVersion("old");
  vector->CompleteAll(eKxMapRequestResult_Complete);
  EXPECT_EQ(stale, states(eTileDataType_Vector));
  m_engine->Build();
  EXPECT_EQ(2 * count, vector->RequestCount()) << "asked again at the new address";
  for (const auto& fresh : vector->Running()) fresh->SetVersion("new");
  vector->CompleteAll(eKxMapRequestResult_Complete);
  EXPECT_EQ(loaded, states(eTileDataType_Vector));
  for (const auto& entry : tiles) EXPECT_EQ(std::optional<std::string>("new"), entry.second->GetVersion());

  // The traffic, asked for once the vector data is there.
  m_engine->Update(1.0f / 30);
  m_engine->Build();
  ASSERT_EQ(count, traffic->RequestCount());
  traffic->address = 1;
  m_engine->Update(1.0f / 30);
  ASSERT_EQ(stale, states(eTileDataType_Traffic));
  traffic->CompleteAll(eKxMapRequestResult_Complete);
  EXPECT_EQ(stale, states(eTileDataType_Traffic));
  for (const auto& entry : tiles) EXPECT_EQ(0u, entry.second->m_trafficFlowContent.load()) << "nothing landed";
  m_engine->Build();
  EXPECT_EQ(2 * count, traffic->RequestCount()) << "asked again at the new address";
  for (const auto& fresh : traffic->Running()) fresh->NewTrafficFlow("4711", "jam");
  traffic->CompleteAll(eKxMapRequestResult_Complete);
  EXPECT_EQ(loaded, states(eTileDataType_Traffic));
  for (const auto& entry : tiles) EXPECT_EQ(2u, entry.second->m_trafficFlowContent.load());
}

// The tiles of a view, with a reading of one state of each.
class ViewTiles {
 public:
  explicit ViewTiles(const KxMapCanvas& canvas) : m_tiles(canvas.TileCache()->Tiles()) {}
  size_t Count() const { return m_tiles.size(); }
  std::set<KxMapTile::eState> States(eTileDataType kind) const {
    std::set<KxMapTile::eState> seen;
    for (const auto& entry : m_tiles) seen.insert(entry.second->GetTileDataState(kind));
    return seen;
  }
  template <typename F>
  void Each(const F& f) const {
    for (const auto& entry : m_tiles) {
      SCOPED_TRACE(testing::Message() << entry.second->GetTileId());
      f(*entry.second);
    }
  }

 private:
  const KxMapTileCache::TileMap& m_tiles;
};

const std::set<KxMapTile::eState> kPending{KxMapTile::eState_Pending};
const std::set<KxMapTile::eState> kLoaded{KxMapTile::eState_Loaded};

// Completes the requests on a worker thread of their own, the first one held
// as it lands its answer until the test lets it go.
class HeldAnswer {
 public:
  // Runs `answer` on a worker thread of its own, held the first time `held`
  // lands an answer.
  HeldAnswer(KxMapTileDataRequest& held, std::function<void()> answer) : m_release(m_releasing.get_future().share()) {
    held.SetLandingHook([this] {
      if (m_landed.exchange(true)) return;
      m_reached.set_value();
      m_release.wait();
    });
    m_worker = std::thread(std::move(answer));
    // Bounded only so that a completion that never lands fails the test
    // rather than hanging it.
    m_held = m_reached.get_future().wait_for(std::chrono::minutes(1)) == std::future_status::ready;
  }
  template <typename Request>
  HeldAnswer(const std::vector<std::shared_ptr<Request>>& requests, eKxMapRequestResult result)
      : HeldAnswer(*requests.front(), [requests, result] {
          for (const auto& request : requests) request->SetRequestResult(result);
        }) {}
  ~HeldAnswer() { Release(); }
  // The first request was held as it landed its answer.
  bool Held() const { return m_held; }
  void Release() {
    if (!m_worker.joinable()) return;
    m_releasing.set_value();
    m_worker.join();
  }

 private:
  std::promise<void> m_reached, m_releasing;
  std::shared_future<void> m_release;
  std::atomic<bool> m_landed{false};
  std::thread m_worker;
  bool m_held = false;
};

// The view shows traffic; the vector data and the annotations have answered
// and the traffic is still out when the host reloads an annotation layer.
// The traffic answer brings incident icons, which the annotation kind holds,
// yet it answers a request sent before the reload: whether it lands before
// the builder runs or after it, the annotations are asked for again and load
// from that answer.
TEST_F(KxMapEngineFrameTest, ATrafficAnswerLeavesAReloadedAnnotationLayerToBeAskedAgain) {
  for (bool beforeTheBuilder : {true, false}) {
    SCOPED_TRACE(beforeTheBuilder ? "traffic answer before the builder" : "traffic answer after the builder");
    Kx::Test::FakeTileProxies fakes;
    m_factory->vectorData = fakes.vector;
    m_factory->traffic = fakes.traffic;
    m_factory->annotation = fakes.annotation;
    m_engine = CreateEngine();
    ASSERT_TRUE(m_engine);
    const std::shared_ptr<KxMapCanvas> canvas =
        MakeCanvas(R"({"view": {"defaults": {"show_traffic_highlight": true}}})");
    ASSERT_TRUE(canvas);
    const ViewTiles tiles(*canvas);
    Frames(1);
    const size_t count = tiles.Count();
    ASSERT_GT(count, 0u);
    fakes.vector->CompleteAll(eKxMapRequestResult_Complete);
    fakes.annotation->CompleteAll(eKxMapRequestResult_Complete);
    Frames(1);
    ASSERT_EQ(count, fakes.traffic->RequestCount());
    ASSERT_EQ(count, fakes.annotation->RequestCount());

    canvas->ReloadAnnotations({eKxMapLayer(32)});
    if (beforeTheBuilder) fakes.traffic->CompleteAll(eKxMapRequestResult_Complete);
    Frames(1);
    if (!beforeTheBuilder) fakes.traffic->CompleteAll(eKxMapRequestResult_Complete);
    EXPECT_EQ(kLoaded, tiles.States(eTileDataType_Traffic));
    EXPECT_EQ(kPending, tiles.States(eTileDataType_Annotation));
    EXPECT_EQ(2 * count, fakes.annotation->RequestCount()) << "asked again once per tile";
    fakes.annotation->CompleteAll(eKxMapRequestResult_Complete);
    EXPECT_EQ(kLoaded, tiles.States(eTileDataType_Annotation));
  }
}

// A worker lands an answer of the vector data and is held as it chooses its
// labels; the host reloads the vector data, frames go by, and the new answer
// (version "new", no roads, no labels) completes on another worker. Then the
// held worker goes on: nothing of its answer lands, neither what it writes
// to the tile nor the packages it queues, which the frames deliver after the
// new answer's.
TEST_F(KxMapEngineFrameTest, AWithdrawnVectorAnswerLandsNothingWhicheverWorkerFinishesFirst) {
  auto vector = std::make_shared<Kx::Test::FakeVectorProxy>();
  m_factory->vectorData = vector;
  // Glyphs, so that label packages are delivered.
  m_factory->glyph = std::make_shared<Kx::Test::PatternGlyphProxy>();
  m_engine = CreateEngine();
  ASSERT_TRUE(m_engine);
  const std::shared_ptr<KxMapCanvas> canvas =
      MakeCanvas(R"({"label": {"flat": {"style": "flat_feature"}, "board": {"style": "billboard_label"}}})");
  ASSERT_TRUE(canvas);
  const ViewTiles tiles(*canvas);
  Frames(1);
  const std::vector<std::shared_ptr<KxMapVectorData>> old = vector->Running();
  ASSERT_EQ(tiles.Count(), old.size());
  ASSERT_GT(old.size(), 0u);
  for (const auto& request : old) {
    request->SetVersion("old");
    request->NewEdge("", "street");
    request->AddEdgePoint(0.0, 0.0, 0.0);
    request->AddEdgePoint(0.01, 0.01, 0.0);
    for (const char* key : {"label.flat", "label.board"}) {
      request->NewLabel("Main St", key);
      request->AddLabelPoint(0.0, 0.0, 0.0);
      request->AddLabelPoint(0.01, 0.01, 0.0);
    }
  }
  HeldAnswer held(old, eKxMapRequestResult_Complete);
  ASSERT_TRUE(held.Held());

  canvas->ReloadTileData(eTileDataType_Vector);
  Frames(3);
  const std::vector<std::shared_ptr<KxMapVectorData>> fresh = vector->Running();
  ASSERT_EQ(old.size(), fresh.size());
  for (const auto& request : fresh) request->SetVersion("new");
  vector->CompleteAll(eKxMapRequestResult_Complete);
  held.Release();
  Frames(5);

  EXPECT_EQ(kLoaded, tiles.States(eTileDataType_Vector));
  tiles.Each([](const KxMapTile& tile) {
    EXPECT_EQ(std::optional<std::string>("new"), tile.GetVersion());
    ASSERT_TRUE(tile.GetFlatLabelBuildData());
    EXPECT_TRUE(tile.GetFlatLabelBuildData()->labels->empty()) << "the old street name";
    const auto billboards = tile.GetBillboardLabelBuildData();
    EXPECT_TRUE(!billboards || billboards->empty()) << "the old street name";
  });
}

// The traffic twin: the held answer's flows and incidents land nowhere once
// the host has reloaded the traffic and a new answer without them came.
TEST_F(KxMapEngineFrameTest, AWithdrawnTrafficAnswerLandsNothingWhicheverWorkerFinishesFirst) {
  auto vector = std::make_shared<Kx::Test::FakeVectorProxy>();
  auto traffic = std::make_shared<Kx::Test::FakeTrafficProxy>();
  m_factory->vectorData = vector;
  m_factory->traffic = traffic;
  const std::shared_ptr<KxMapCanvas> canvas =
      MakeCanvas(R"({"view": {"defaults": {"show_traffic_highlight": true}}})");
  ASSERT_TRUE(canvas);
  const ViewTiles tiles(*canvas);
  Frames(1);
  vector->CompleteAll(eKxMapRequestResult_Complete);
  Frames(1);
  const std::vector<std::shared_ptr<KxMapTrafficData>> old = traffic->Running();
  ASSERT_EQ(tiles.Count(), old.size());
  ASSERT_GT(old.size(), 0u);
  for (const auto& request : old) {
    request->NewTrafficFlow("4711", "jam");
    KxMapAnnotationParams incident = request->GetDefaultAnnotationParams("billboard_labels.street", 0);
    request->CreateAnnotation(incident.SetStyle("billboard_icon").SetLatitudeLongitude(0.0, 0.0), nullptr);
  }
  HeldAnswer held(old, eKxMapRequestResult_Complete);
  ASSERT_TRUE(held.Held());

  canvas->ReloadTileData(eTileDataType_Traffic);
  Frames(3);
  const std::vector<std::shared_ptr<KxMapTrafficData>> fresh = traffic->Running();
  ASSERT_EQ(old.size(), fresh.size());
  traffic->CompleteAll(eKxMapRequestResult_Complete);
  held.Release();
  Frames(3);

  EXPECT_EQ(kLoaded, tiles.States(eTileDataType_Traffic));
  tiles.Each([](const KxMapTile& tile) {
    EXPECT_EQ(1u, tile.m_trafficFlowContent.load()) << "the new answer held no flow";
    EXPECT_EQ(1u, tile.m_trafficIncidentContent.load()) << "the new answer held no incident";
    EXPECT_TRUE(tile.GetBillboardIconCullObjects()->empty()) << "the old incident";
  });
}

// A package the pump cannot deliver yet goes back to the end of the queue,
// behind what was queued meanwhile: a reload's newer answer. Its own answer
// withdrawn, it is dropped rather than landing over the newer one.
TEST_F(KxMapEngineFrameTest, AnOlderAnswersPackagePutBackBehindANewerOnesIsDropped) {
  auto tile = Kx::Test::TestTiles().Make();
  const KxMapTile::Ticket first = tile->ClaimForRequest(eTileDataType_Vector, std::nullopt).ticket;
  auto older = std::make_shared<FakePackage>("older", 10, m_delivered, false);
  older->BuiltFrom(tile, eTileDataType_Vector, first);
  m_engine->GetRenderPackageQueue()->push(older);
  m_engine->PumpEngine();
  EXPECT_EQ(Delivered(), (Names{"older"}));

  tile->SetTileDataState(eTileDataType_Vector, KxMapTile::eState_Stale);
  const KxMapTile::Ticket second = tile->ClaimForRequest(eTileDataType_Vector, first).ticket;
  auto newer = std::make_shared<FakePackage>("newer", 10, m_delivered);
  newer->BuiltFrom(tile, eTileDataType_Vector, second);
  m_engine->GetRenderPackageQueue()->push(newer);
  older->SetDelivers(true);
  m_engine->PumpEngine();
  m_engine->PumpEngine();
  EXPECT_EQ(Delivered(), (Names{"newer"}));
}

// When the host withdraws an answer of a tile: before the pump delivers its
// packages, while a worker holds it between its check and the queueing of
// its packages, or after its packages were delivered.
enum class Withdrawn { kBeforeThePump, kWhileItLands, kAfterThePump };

const char* NameOf(Withdrawn when) {
  switch (when) {
    case Withdrawn::kBeforeThePump:
      return "withdrawn before the pump";
    case Withdrawn::kWhileItLands:
      return "withdrawn while it lands";
    case Withdrawn::kAfterThePump:
      return "withdrawn after the pump";
  }
  return "";
}

// What a tile holds of the first and the second answer of a kind.
struct Holding {
  bool first;
  bool second;
};

// A kind whose answers a worker builds into packages, and the host's reload
// that withdraws the answer out (a raster type switch, a terrain grid change,
// a landmark reload): how a test gives a request its first or second answer,
// and what a tile holds of them.
template <typename Request>
struct AnsweredKind {
  const char* what;
  eTileDataType kind;
  const char* view;
  std::function<void(Request&, bool first)> answer;
  std::function<Holding(const KxMapTile&)> holding;
  // The second answer replaces what the first left on the tile.
  bool replaces;
};

// Each image of an aerial or heightmap answer arrives and completes in turn:
// the first answer the tile's two halves, the second one image of it whole.
void AnswerImages(KxMapRasterTileData& request, bool first, const Kx::Test::Bytes& bytes) {
  double north, east, south, west;
  request.GetTileBounds(north, east, south, west);
  const double middle = (east + west) / 2;
  if (first) {
    request.AddRasterTile("west", north, middle, south, west);
    request.AddRasterTile("east", north, east, south, middle);
  } else {
    request.AddRasterTile("whole", north, east, south, west);
  }
  for (const char* url : first ? std::vector<const char*>{"west", "east"} : std::vector<const char*>{"whole"}) {
    KxByteArray array = Kx::Test::ToArray(bytes);
    request.AddTexture(url, array, static_cast<unsigned>(bytes.size()));
    request.SetRequestResult(eKxMapRequestResult_Complete);
  }
}

Holding ImagesHeld(const KxMapTile& tile, KxMapRasterTileData::eProviderType provider) {
  const auto images = tile.GetRasterTileRenderData(provider);
  const size_t count = images ? images->GetSegments().size() : 0;
  return {count == 2, count == 1};
}

// A 2 x 2 heightmap of two bytes a sample.
Kx::Test::Bytes Heightmap() {
  Kx::Test::PngImageSpec spec;
  spec.width = 2;
  spec.height = 2;
  spec.colorType = PNG_COLOR_TYPE_GRAY;
  spec.bitDepth = 16;
  spec.rows.assign(8, 0x40);
  return Kx::Test::MakePng(spec);
}

// The first landmark answer is a building of 3 vertices, the second one of 6.
void AnswerBuilding(KxMapLandmarkData& request, bool first) {
  request.NewLandmarks(first ? 1 : 2);
  request.NewModel(first ? "old" : "new", 0.0, 0.0, 0.0, "");
  for (int i = 0; i < (first ? 3 : 6); ++i) request.AddVertex(float(i), 0.0f, 1.0f, 10, 20, 30, 255);
  request.SetRequestResult(eKxMapRequestResult_Complete);
}

Holding BuildingsHeld(const KxMapTile& tile) {
  uint32_t vertices = 0;
  for (const auto& set : tile.GetLandmarks()) vertices += set->PlainVertexCount();
  return {vertices == 3 || vertices == 9, vertices >= 6};
}

class KxMapAnswerLandingTest : public KxMapEngineFrameTest {
 protected:
  // The tiles of a view answer the first time; the host withdraws those
  // answers `when` it says; the second answers come. Nothing of a withdrawn
  // answer lands, and the second answer does.
  template <typename Request, typename Proxy>
  void ExpectAWithdrawnAnswerLandsNothing(const AnsweredKind<Request>& kind, Proxy& proxy,
                                          Kx::Test::FakeVectorProxy& vector) {
    for (Withdrawn when : {Withdrawn::kBeforeThePump, Withdrawn::kWhileItLands, Withdrawn::kAfterThePump}) {
      SCOPED_TRACE(NameOf(when));
      m_engine = CreateEngine();
      ASSERT_TRUE(m_engine);
      const std::shared_ptr<KxMapCanvas> canvas = MakeCanvas(kind.view);
      ASSERT_TRUE(canvas);
      const ViewTiles tiles(*canvas);
      Frames(1);
      // Landmarks wait for the vector data, which names them.
      vector.CompleteAll(eKxMapRequestResult_Complete);
      Frames(1);
      const std::vector<std::shared_ptr<Request>> old = proxy.Running();
      ASSERT_EQ(tiles.Count(), old.size());
      ASSERT_GT(old.size(), 0u);
      const auto answerAll = [&kind](const std::vector<std::shared_ptr<Request>>& requests, bool first) {
        return [&kind, requests, first] {
          for (const auto& request : requests) kind.answer(*request, first);
        };
      };
      std::unique_ptr<HeldAnswer> held;
      if (when == Withdrawn::kWhileItLands) {
        held = std::make_unique<HeldAnswer>(*old.front(), answerAll(old, true));
        ASSERT_TRUE(held->Held());
      } else {
        std::thread(answerAll(old, true)).join();
      }
      if (when == Withdrawn::kAfterThePump) {
        Frames(1);
        tiles.Each([&kind](const KxMapTile& tile) { EXPECT_TRUE(kind.holding(tile).first); });
      }

      canvas->ReloadTileData(kind.kind);
      Frames(3);
      std::vector<std::shared_ptr<Request>> fresh;
      for (const auto& request : proxy.Running())
        if (std::find(old.begin(), old.end(), request) == old.end()) fresh.push_back(request);
      ASSERT_EQ(old.size(), fresh.size());
      std::thread(answerAll(fresh, false)).join();
      if (held) held->Release();
      Frames(3);

      EXPECT_EQ(kLoaded, tiles.States(kind.kind));
      const bool firstStays = when == Withdrawn::kAfterThePump && !kind.replaces;
      tiles.Each([&](const KxMapTile& tile) {
        const Holding holding = kind.holding(tile);
        EXPECT_EQ(firstStays, holding.first) << kind.what;
        EXPECT_TRUE(holding.second) << kind.what;
      });
    }
  }
};

TEST_F(KxMapAnswerLandingTest, AWithdrawnImageryAnswerLandsNothing) {
  Kx::Test::FakeTileProxies fakes;
  m_factory->vectorData = fakes.vector;
  m_factory->rasterTile = fakes.raster;
  const Kx::Test::Bytes jpeg = Kx::Test::MakeJpeg(4, 4, 3, Kx::Test::Bytes(4 * 4 * 3, 0x80));
  ExpectAWithdrawnAnswerLandsNothing(
      AnsweredKind<KxMapRasterTileData>{
          "aerial imagery", eTileDataType_Aerial, R"({"view": {"defaults": {"show_aerial_photos": true}}})",
          [&jpeg](KxMapRasterTileData& request, bool first) { AnswerImages(request, first, jpeg); },
          [](const KxMapTile& tile) { return ImagesHeld(tile, KxMapRasterTileData::eProviderType_AerialPhotos); },
          true},
      *fakes.raster, *fakes.vector);
}

TEST_F(KxMapAnswerLandingTest, AWithdrawnHeightmapAnswerLandsNothing) {
  Kx::Test::FakeTileProxies fakes;
  m_factory->vectorData = fakes.vector;
  m_factory->rasterTile = fakes.raster;
  const Kx::Test::Bytes png = Heightmap();
  ExpectAWithdrawnAnswerLandsNothing(
      AnsweredKind<KxMapRasterTileData>{
          "heightmap", eTileDataType_Terrain, R"({"view": {"defaults": {"show_heightmap_as_raster": true}}})",
          [&png](KxMapRasterTileData& request, bool first) { AnswerImages(request, first, png); },
          [](const KxMapTile& tile) { return ImagesHeld(tile, KxMapRasterTileData::eProviderType_Heightmap); },
          true},
      *fakes.raster, *fakes.vector);
}

// A landmark answer adds its blocks' sets to the tile: the sets of an answer
// delivered before a reload go at the new answer's first, as a fresh tile
// holds only what its one answer brought.
TEST_F(KxMapAnswerLandingTest, AWithdrawnLandmarkAnswerLandsNothing) {
  Kx::Test::FakeTileProxies fakes;
  m_factory->vectorData = fakes.vector;
  m_factory->landmark = fakes.landmark;
  ExpectAWithdrawnAnswerLandsNothing(
      AnsweredKind<KxMapLandmarkData>{"landmarks", eTileDataType_Landmark,
                                      R"({"view": {"defaults": {"show_landmarks": true}}})", AnswerBuilding,
                                      BuildingsHeld, true},
      *fakes.landmark, *fakes.vector);
}

// The host shows route "a" across the view; a frame's build answers the
// tiles' route requests, and their packages wait for a pump. Then the host
// puts "a" far away (the same name, reloaded), before that pump or after
// it: frames later no tile holds the old route.
TEST_F(KxMapAnswerLandingTest, ARerouteLeavesNoTileWithTheOldRoute) {
  for (bool beforeThePump : {true, false}) {
    SCOPED_TRACE(beforeThePump ? "rerouted before the pump" : "rerouted after the pump");
    auto replay = std::make_shared<Kx::Test::ReplayRouteProxy>();
    m_factory->route = replay;
    m_engine = CreateEngine();
    ASSERT_TRUE(m_engine);
    const View* view = MakeView(m_engine->GetDefaultConfig(), 320, 480);
    ASSERT_TRUE(view);
    const std::shared_ptr<KxMapCanvas> canvas = m_engine->ViewIdToCanvas(view);
    const Kx::math::LatLonHeight centre = Kx::math::DM5Position::toLatLonHeight(
        Kx::math::DM5Position(canvas->CameraManager()->GetLookAtPoint()));
    const auto route = [&canvas](double lat, double lon) {
      Kx::Test::ReplayRouteProxy::Route a{"a", "default", canvas->GetDefaultArrowParams("default"), {}};
      a.segments.push_back({{"", {Kx::math::LatLonHeight(lat - 0.5, lon - 0.5, 0),
                                  Kx::math::LatLonHeight(lat + 0.5, lon + 0.5, 0)}}});
      return a;
    };
    replay->Add(route(centre.Latitude(), centre.Longitude()));
    m_engine->ReloadRoute(view, "a");
    Frames(1);
    const ViewTiles tiles(*canvas);
    ASSERT_GT(tiles.Count(), 0u);
    ASSERT_EQ(kLoaded, tiles.States(eTileDataType_Route));
    const auto holding = [&tiles] {
      size_t count = 0;
      tiles.Each([&count](const KxMapTile& tile) { count += tile.GetOffsetRouteRenderData(KxMapCRC("a")) != nullptr; });
      return count;
    };
    if (!beforeThePump) {
      m_engine->Update(1.0f / 30);
      ASSERT_GT(holding(), 0u);
    }

    replay->Clear();
    replay->Add(route(-centre.Latitude(), centre.Longitude() + 180.0));
    m_engine->ReloadRoute(view, "a");
    Frames(10);
    EXPECT_EQ(kLoaded, tiles.States(eTileDataType_Route));
    EXPECT_EQ(0u, holding());
  }
}

// A tile's labels are rebuilt from the inputs its vector answer left. The
// host reloads the vector data, and the new answer, without labels, lands
// before those rebuilds are delivered, or after: the old street name comes
// back on no tile.
TEST_F(KxMapAnswerLandingTest, ALabelRebuildOfAWithdrawnAnswerLandsNothing) {
  for (bool beforeThePump : {true, false}) {
    SCOPED_TRACE(beforeThePump ? "reloaded before the pump" : "reloaded after the pump");
    auto vector = std::make_shared<Kx::Test::FakeVectorProxy>();
    m_factory->vectorData = vector;
    // Glyphs, so that label packages are delivered.
    m_factory->glyph = std::make_shared<Kx::Test::PatternGlyphProxy>();
    m_engine = CreateEngine();
    ASSERT_TRUE(m_engine);
    const std::shared_ptr<KxMapCanvas> canvas =
        MakeCanvas(R"({"label": {"flat": {"style": "flat_feature"}, "board": {"style": "billboard_label"}}})");
    ASSERT_TRUE(canvas);
    const ViewTiles tiles(*canvas);
    Frames(1);
    ASSERT_GT(tiles.Count(), 0u);
    for (const auto& request : vector->Running()) {
      request->NewEdge("", "street");
      request->AddEdgePoint(0.0, 0.0, 0.0);
      request->AddEdgePoint(0.01, 0.01, 0.0);
      for (const char* key : {"label.flat", "label.board"}) {
        request->NewLabel("Main St", key);
        request->AddLabelPoint(0.0, 0.0, 0.0);
        request->AddLabelPoint(0.01, 0.01, 0.0);
      }
    }
    vector->CompleteAll(eKxMapRequestResult_Complete);
    const int rebuildFrames = int(tiles.Count()) + 3;
    Frames(rebuildFrames);
    tiles.Each([](const KxMapTile& tile) {
      ASSERT_TRUE(tile.GetBillboardLabelBuildData());
      EXPECT_FALSE(tile.GetBillboardLabelBuildData()->empty());
    });
    // Rebuilds of each label kind of every tile, from the answer's inputs.
    tiles.Each([&canvas](const KxMapTile& tile) {
      canvas->TileCache()->TileFactory().RequestTextBuild(canvas->TileCache()->Get(tile.GetTileId().GetQuadCoord()),
                                                          true, true, true);
    });
    if (!beforeThePump) Frames(rebuildFrames);

    // One rebuild of a kind a frame: most of them come after the new answer.
    canvas->ReloadTileData(eTileDataType_Vector);
    Frames(1);
    ASSERT_EQ(tiles.Count(), vector->Running().size());
    vector->CompleteAll(eKxMapRequestResult_Complete);
    Frames(rebuildFrames);

    EXPECT_EQ(kLoaded, tiles.States(eTileDataType_Vector));
    tiles.Each([](const KxMapTile& tile) {
      ASSERT_TRUE(tile.GetFlatLabelBuildData());
      EXPECT_TRUE(tile.GetFlatLabelBuildData()->labels->empty()) << "the old street name";
      const auto billboards = tile.GetBillboardLabelBuildData();
      EXPECT_TRUE(!billboards || billboards->empty()) << "the old street name";
    });
  }
}

// Two views side by side with their own ground colours: Render() clears only
// the enabled one's viewport, Render(view) draws the disabled one too.
TEST_F(KxMapEngineFrameTest, RenderDrawsEnabledViewsAndAskedForOnes) {
  const std::string noSky = R"({"view": {"defaults": {"show_sky": false}, "ground_color": ")";
  auto red = m_engine->GetDefaultConfig();
  auto blue = m_engine->GetDefaultConfig();
  Configure(red, noSky + "#ff0000ff\"}}");
  Configure(blue, noSky + "#0000ffff\"}}");
  const View* left = m_engine->CreateView(red, 0, 0, kWidth / 2, kHeight, 160, 1);
  const View* right = m_engine->CreateView(blue, kWidth / 2, 0, kWidth / 2, kHeight, 160, 1);
  ASSERT_TRUE(left && right);
  m_engine->DisableView(right);
  m_engine->Update(0.0f);

  m_device->ClearFramebuffer(0, 0, 0, 1, true);
  m_engine->Render();
  EXPECT_EQ(Pixel(8, 8), (std::vector<uint8_t>{255, 0, 0, 255}));
  EXPECT_EQ(Pixel(kWidth - 8, 8), (std::vector<uint8_t>{0, 0, 0, 255}));

  m_engine->Render(right);
  EXPECT_EQ(Pixel(kWidth - 8, 8), (std::vector<uint8_t>{0, 0, 255, 255}));
  EXPECT_EQ(Pixel(8, 8), (std::vector<uint8_t>{255, 0, 0, 255}));
}

// Under the sky the frame clears to transparent black, over which the sky
// dome's ground cap fills the tilted view's lower part.
TEST_F(KxMapEngineFrameTest, TheSkyClearsToTransparentBlack) {
  const View* view = MakeView(m_engine->GetDefaultConfig(), kWidth, kHeight);
  m_engine->Update(0.0f);
  m_device->ClearFramebuffer(1, 1, 1, 1, true);
  m_engine->Render(view);
  EXPECT_EQ(Pixel(8, 8), (std::vector<uint8_t>{235, 230, 220, 255}));
}

// The device, noting the start of each frame and each texture made.
class FrameOrderDevice : public Kx::Graphics::GLESRenderInterface {
 public:
  using Levels = std::vector<std::vector<unsigned char>>;
  using GLESRenderInterface::CreateTexture2D;

  void Begin() override {
    calls.push_back("Begin");
    GLESRenderInterface::Begin();
  }
  std::shared_ptr<Kx::Graphics::Texture> CreateTexture2D(
      const Kx::Graphics::Texture2DParam& param, const Levels& levels,
      std::shared_ptr<Kx::Graphics::SamplerState> sampler) override {
    calls.push_back("Texture");
    return GLESRenderInterface::CreateTexture2D(param, levels, sampler);
  }

  std::vector<std::string> calls;
};

// The host may change GL state between frames: the frame marks the recorded
// state stale before the pending textures upload.
TEST_F(KxMapEngineFrameTest, RenderStartsTheDeviceFrameBeforeUploading) {
  auto recorder = std::make_shared<FrameOrderDevice>();
  std::shared_ptr<Kx::Graphics::RenderInterface> device = recorder;
  auto engine = IKxMapEngine::CreateMapEngine(device, m_factory, nullptr);
  ASSERT_TRUE(engine);
  ASSERT_TRUE(recorder->calls.empty());
  engine->Render();
  ASSERT_GE(recorder->calls.size(), 2u);
  EXPECT_EQ(recorder->calls[0], "Begin");
  EXPECT_EQ(recorder->calls[1], "Texture");
}

// Frames of the host on this thread until the condition holds; false
// after a minute.
template <class Done>
bool FramesUntil(Kx::Tools::SceneHost& host, Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    host.Frame();
  }
  return true;
}

// The public state's word on the view of the host.
bool Complete(Kx::Tools::SceneHost& host) {
  IKxMapEngine::EngineState state;
  return host.Engine().GetViewState(host.View(), state) && state.m_sceneComplete;
}

// What the view itself reports, before the engine adds its own reasons.
bool CanvasComplete(Kx::Tools::SceneHost& host) {
  IKxMapEngine::EngineState state;
  dynamic_cast<KxMapEngine&>(host.Engine()).ViewIdToCanvas(host.View())->GetLatchedCanvasState(state);
  return state.m_sceneComplete;
}

// The demo view without tiles, which completes within a few frames.
Kx::Tools::RenderOptions DemoOptions(const std::string& resources) {
  Kx::Tools::RenderOptions options;
  options.resources = resources;
  options.viewJson = Kx::Test::SourceFolder() + "/tools/render/demo-view.json";
  options.width = 200;
  options.height = 120;
  return options;
}

// The calling thread's GL context released while it lives, then made
// current again, as a host does that made its context current elsewhere.
class ContextReleased {
 public:
  ContextReleased()
      : m_display(eglGetCurrentDisplay()),
        m_context(eglGetCurrentContext()),
        m_draw(eglGetCurrentSurface(EGL_DRAW)),
        m_read(eglGetCurrentSurface(EGL_READ)) {
    EXPECT_TRUE(eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT));
  }
  ~ContextReleased() { EXPECT_TRUE(eglMakeCurrent(m_display, m_draw, m_read, m_context)); }

 private:
  EGLDisplay m_display;
  EGLContext m_context;
  EGLSurface m_draw;
  EGLSurface m_read;
};

// The host's route source answers a view's reload late, on a thread of its
// own: until it has, the view does not say its scene is complete, however
// many frames run. An answer that lands as a frame latches the view's state
// (the latch hook) leaves that frame incomplete too; then the view
// completes with the route.
TEST(KxMapEngineFrames, CompleteWaitsForARouteItsSourceAnswersLate) {
  Kx::Tools::SceneHost host;
  std::string error;
  ASSERT_TRUE(host.Open(DemoOptions(Kx::Test::SourceFolder() + "/resources"), error)) << error;
  IKxMapEngine& engine = host.Engine();
  // A view whose route source is the host's late one.
  auto replay = std::make_shared<Kx::Test::ReplayRouteProxy>();
  auto sources = std::make_shared<Kx::Test::RecordingProxyFactory>();
  sources->resource = host.Sources()->GetResourceProxy();
  sources->route = replay;
  engine.SetProxyFactory(sources);
  const View* view = engine.CreateView(host.Conf(), 0, 0, 200, 120, 160, 1);
  ASSERT_TRUE(view);
  const std::shared_ptr<KxMapCanvas> canvas = dynamic_cast<KxMapEngine&>(engine).ViewIdToCanvas(view);
  const auto complete = [&] {
    IKxMapEngine::EngineState state;
    return engine.GetViewState(view, state) && state.m_sceneComplete;
  };
  ASSERT_TRUE(FramesUntil(host, complete));

  Kx::Test::ReplayRouteProxy::Route a{"a", "default", canvas->GetDefaultArrowParams("default"), {}};
  a.segments.push_back({{"", {Kx::math::LatLonHeight(0.0, 0.0, 0), Kx::math::LatLonHeight(0.01, 0.01, 0)}}});
  replay->Hold();
  replay->Add(a);
  engine.ReloadRoute(view, "a");
  int completeWhileHeld = 0;
  for (int i = 0; i < 30; ++i) {
    host.Frame();
    completeWhileHeld += complete();
  }
  EXPECT_EQ(completeWhileHeld, 0) << "frames complete of 30 while the source held its answer";

  bool latched = false;
  canvas->SetLatchHook([&] {
    if (latched) return;
    latched = true;
    std::thread([&replay] { replay->AnswerHeld(); }).join();
  });
  host.Frame();
  canvas->SetLatchHook(nullptr);
  ASSERT_TRUE(latched);
  EXPECT_FALSE(complete()) << "the frame the answer landed in";

  ASSERT_TRUE(FramesUntil(host, complete));
  ASSERT_EQ(canvas->GetRoutes().size(), 1u);
  EXPECT_EQ(canvas->GetRoutes().front()->GetName(), "a");
  engine.DeleteView(view);
}

// Frames called where no GL context is current would upload into nothing
// and mark it done: they are skipped, reported once per lapse, and the
// scene is not complete until a frame has the context again.
TEST(KxMapEngineFrames, FramesWithoutTheContextAreSkippedAndTheSceneIsNotComplete) {
  Kx::Tools::SceneHost host;
  std::string error;
  ASSERT_TRUE(host.Open(DemoOptions(Kx::Test::SourceFolder() + "/resources"), error)) << error;
  IKxMapEngine& engine = host.Engine();
  const View* view = host.View();
  ASSERT_TRUE(FramesUntil(host, [&] { return Complete(host); }));
  const std::string skipped =
      "Error(KxMapEngine): KxMapEngine::Update: no OpenGL ES context is current on this thread; the frame is "
      "skipped and no view reports its scene complete";
  LogCapture log;

  // Frames on a thread that never had the context.
  const uint64_t frames = dynamic_cast<KxMapEngine&>(engine).FrameCounter();
  std::thread([&] {
    for (int i = 0; i < 3; ++i) {
      engine.UpdateAndRenderAndBuild(1.0f / 30);
      engine.UpdateAndRender(view, 1.0f / 30);
    }
  }).join();
  EXPECT_EQ(log.Count(skipped), 1u);
  EXPECT_EQ(log.Count("Error("), 1u);
  EXPECT_EQ(dynamic_cast<KxMapEngine&>(engine).FrameCounter(), frames);
  EXPECT_FALSE(Complete(host));
  std::map<const View*, IKxMapEngine::EngineState> states;
  engine.GetEngineState(states);
  EXPECT_FALSE(states[view].m_sceneComplete);
  EXPECT_TRUE(CanvasComplete(host)) << "the view's own picture was final";

  // With the context again the frames run and the scene completes.
  ASSERT_TRUE(FramesUntil(host, [&] { return Complete(host); }));

  // The context released on the rendering thread itself: a new lapse.
  {
    ContextReleased released;
    engine.UpdateAndRender(1.0f / 30);
  }
  EXPECT_EQ(log.Count(skipped), 2u);
  EXPECT_FALSE(Complete(host));
}

// A program the frames need that does not build leaves a hole in every
// picture: it is named once, and the scene is never reported complete.
TEST(KxMapEngineFrames, AProgramThatDoesNotBuildIsNamedOnceAndTheSceneNeverCompletes) {
  namespace fs = std::filesystem;
  Kx::Test::TempDir resources;
  fs::copy(Kx::Test::SourceFolder() + "/resources", resources.Path(), fs::copy_options::recursive);
  std::ofstream(resources.Path() + "/shaders/shader_4003.frag.glsl") << "void main() { not glsl }\n";
  Kx::Tools::SceneHost host;
  std::string error;
  ASSERT_TRUE(host.Open(DemoOptions(resources.Path()), error)) << error;

  LogCapture log;
  ASSERT_TRUE(FramesUntil(host, [&] { return CanvasComplete(host); }));
  for (int i = 0; i < 3; ++i) host.Frame();
  EXPECT_EQ(log.Count("Error(KxMapEngine): KxMapEngine::Render: the shader program shader_4003.vert + "
                      "shader_4003.frag did not build; what it draws is missing and no view reports its scene "
                      "complete"),
            1u);
  EXPECT_EQ(log.Count("KxMapEngine::Render: the shader program"), 1u);
  EXPECT_TRUE(dynamic_cast<KxMapEngine&>(host.Engine()).PictureCannotBeFinal());
  EXPECT_FALSE(Complete(host));
}

// One picture-changing call made while the frames pause, read by a UI thread
// until the state shows it.
struct PictureChange {
  const char* name;
  std::function<void(Kx::Tools::SceneHost&, const IKxMapEngine::EngineState& before)> make;
  // Whether a state shows the change; null when no field of the state does.
  std::function<bool(const IKxMapEngine::EngineState& before, const IKxMapEngine::EngineState& now)> shows;
};

// From the moment a call that changes the picture returns until the frame
// that draws it, a state read on another thread never says complete: the
// host's snapshot or "map ready" would be of the old picture. The frame
// after the call is held just before the view latches its state, when it
// has taken the call, while the UI thread reads; then the UI thread reads
// on until the state shows the change.
TEST(KxMapEngineFrames, AfterAPictureChangeNoStateReadSaysCompleteUntilAFrameDrawsIt) {
  using State = IKxMapEngine::EngineState;
  const auto near = [](double a, double b) { return std::fabs(a - b) < 1e-3; };
  const std::vector<PictureChange> changes = {
      {"LookAt",
       [](Kx::Tools::SceneHost& host, const State& before) {
         EXPECT_TRUE(host.Engine().LookAt(host.View(), before.m_latitude + 1.0, before.m_longitude, 0.0f));
       },
       [&](const State& before, const State& now) { return near(now.m_latitude, before.m_latitude + 1.0); }},
      {"SetZoomLevel",
       [](Kx::Tools::SceneHost& host, const State& before) {
         EXPECT_TRUE(host.Engine().SetZoomLevel(host.View(), before.m_zoom + 1.0f));
       },
       [&](const State& before, const State& now) { return near(now.m_zoom, before.m_zoom + 1.0f); }},
      {"SetRenderingMode",
       [](Kx::Tools::SceneHost& host, const State& before) {
         const auto mode = before.m_renderingMode == IKxMapEngine::eRenderingMode_2D
                               ? IKxMapEngine::eRenderingMode_3D
                               : IKxMapEngine::eRenderingMode_2D;
         EXPECT_TRUE(host.Engine().SetRenderingMode(host.View(), mode));
       },
       [](const State& before, const State& now) { return now.m_renderingMode != before.m_renderingMode; }},
      {"SetZoomLevel at a pixel",
       [](Kx::Tools::SceneHost& host, const State& before) {
         double latitude = 0;
         double longitude = 0;
         EXPECT_TRUE(host.Engine().SetZoomLevel(host.View(), before.m_zoom - 1.0f, 100, 60, latitude, longitude));
       },
       [&](const State& before, const State& now) { return near(now.m_zoom, before.m_zoom - 1.0f); }},
      // Calls that change the view at once rather than through its queue.
      {"SetBool",
       [](Kx::Tools::SceneHost& host, const State&) {
         EXPECT_TRUE(host.Engine().SetBool(host.View(), IKxMapEngine::eParameterBool_ShowMapScale, false));
       },
       nullptr},
      {"AddConfig",
       [](Kx::Tools::SceneHost& host, const State&) {
         const std::string json = R"({"view": {"defaults": {"show_sky": false}}})";
         EXPECT_TRUE(host.Engine().AddConfig(host.Conf(), std::vector<char>(json.begin(), json.end())));
       },
       nullptr},
      // A view document loaded for the view on a worker.
      {"Reconfigure",
       [](Kx::Tools::SceneHost& host, const State&) {
         const std::string json = R"({"view": {"defaults": {"show_sky": true}}})";
         host.Canvas()->Reconfigure(std::make_shared<std::vector<char>>(json.begin(), json.end()));
       },
       nullptr},
  };

  Kx::Tools::SceneHost host;
  std::string error;
  ASSERT_TRUE(host.Open(DemoOptions(Kx::Test::SourceFolder() + "/resources"), error)) << error;
  ASSERT_TRUE(host.Engine().SetTransitionTime(host.View(), 0.0f));

  std::mutex mutex;
  std::condition_variable changed;
  bool armed = false;
  bool held = false;
  bool read = false;
  host.Canvas()->SetLatchHook([&] {
    std::unique_lock<std::mutex> lock(mutex);
    if (!armed) return;
    armed = false;
    held = true;
    changed.notify_all();
    changed.wait_for(lock, std::chrono::seconds(10), [&] { return read; });
  });

  for (const PictureChange& change : changes) {
    SCOPED_TRACE(change.name);
    ASSERT_TRUE(FramesUntil(host, [&] { return Complete(host); }));
    State before;
    ASSERT_TRUE(host.Engine().GetViewState(host.View(), before));
    {
      std::lock_guard<std::mutex> lock(mutex);
      armed = true;
      held = false;
      read = false;
    }
    // The call, while no frame runs.
    std::thread([&] { change.make(host, before); }).join();

    std::vector<State> stale;  // complete, and not showing the change
    std::atomic<bool> done{false};
    std::thread ui([&] {
      State now;
      {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return held; });
      }
      host.Engine().GetViewState(host.View(), now);
      if (now.m_sceneComplete) stale.push_back(now);
      {
        std::lock_guard<std::mutex> lock(mutex);
        read = true;
      }
      changed.notify_all();
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (change.shows && !change.shows(before, now) && std::chrono::steady_clock::now() < deadline) {
        host.Engine().GetViewState(host.View(), now);
        if (now.m_sceneComplete && !change.shows(before, now)) stale.push_back(now);
      }
      if (change.shows) EXPECT_TRUE(change.shows(before, now)) << "the state never showed the change";
      done = true;
    });
    FramesUntil(host, [&] { return done.load(); });
    ui.join();
    EXPECT_TRUE(held) << "no frame latched the view's state";
    EXPECT_TRUE(stale.empty()) << stale.size() << " reads said complete for the old picture, the first at latitude "
                               << stale.front().m_latitude << ", zoom " << stale.front().m_zoom;
  }
}

// A host's two engines, each on a GL thread of its own with its context,
// device and view, drawing frames together while each thread recovers
// glyphs and adds and removes a pin every frame, as two maps of one app do.
// What the engines keep for the whole process is guarded: the thread
// sanitizer build reports no race. Both threads set their device's GL
// library up at once; one of them is accepted.
TEST(KxMapEngineFrames, EnginesOnTwoGlThreadsShareNoUnguardedState) {
  EXPECT_IN_FRESH_PROCESS({
    const std::string resources = Kx::Test::SourceFolder() + "/resources";
    std::atomic<int> accepted{0};
    const auto draw = [&] {
      Kx::Headless::HeadlessGlContext context;
      Kx::Headless::HeadlessRenderTarget target(64, 64);
      ASSERT_TRUE(context.IsValid() && target.IsComplete());
      std::shared_ptr<Kx::Graphics::RenderInterface> device = KxMapHostServices::CreateRenderInterface();
      ASSERT_TRUE(device);
      if (device->InitGraphicsLibrary(&Kx::Headless::HeadlessGlContext::GetProcAddress)) ++accepted;
      std::shared_ptr<IKxMapEngine> engine = IKxMapEngine::CreateMapEngine(
          device, KxMapHostServices::CreateDataSources(resources, ""), IKxMapEngine::GetDefaultEngineConfig());
      ASSERT_TRUE(engine);
      const View* view = engine->CreateView(engine->GetDefaultConfig(), 0, 0, 64, 64, 160, 1);
      ASSERT_TRUE(view);
      KxMapAnnotationParams pin = engine->GetDefaultAnnotationParams(view, "default");
      pin.SetAnnotationType(eKxMapAnnotationType_Fixed).SetAnnotationLayer(eKxMapLayer(5)).SetIconName("arrow.png");
      pin.SetIconWidth(16).SetIconHeight(16).SetLatitudeLongitude(37.38, -122.0);
      for (int frame = 0; frame < 40; ++frame) {
        engine->Notify(view, IKxMapEngine::eEvent_RecoverGlyphs);
        const IKxMapEngine::Annotation* added = engine->CreateAnnotation(view, pin, nullptr, nullptr);
        EXPECT_TRUE(added) << "frame " << frame;
        engine->UpdateAndRenderAndBuild(1.0f / 30);
        if (added) engine->RemoveAnnotation(view, added);
      }
      engine.reset();
      device.reset();
    };
    std::thread first(draw);
    std::thread second(draw);
    first.join();
    second.join();
    EXPECT_EQ(accepted.load(), 1);
  });
}

}  // namespace
