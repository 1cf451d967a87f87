#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "KxMapEngineFrameFixture.h"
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
#include "support/LogCapture.h"
#include "support/PatternGlyphProxy.h"
#include "support/ProjectFolders.h"
#include "support/RecordingProxyFactory.h"
#include "support/ReplayRouteProxy.h"
#include "support/TempDir.h"
#include "support/TestTiles.h"
#include "support/ViewFixture.h"

using Kx::Test::LogCapture;
using Kx::Test::TopicLevelScope;
using View = IKxMapEngine::View;

namespace {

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

}  // namespace
