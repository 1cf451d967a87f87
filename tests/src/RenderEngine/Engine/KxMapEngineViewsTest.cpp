#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Engine/KxMapEngine.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Engine/KxMapTileCache.h"
#include "RenderEngine/Proxy/IKxMapRasterTileProxy.h"
#include "support/ViewFixture.h"
#include "support/LogCapture.h"

using Kx::Test::ViewFixture;
using Kx::Test::LogCapture;
using View = IKxMapEngine::View;

namespace {

uintptr_t Value(const View* view) { return reinterpret_cast<uintptr_t>(view); }

// Reports a change for the resolutions it is told are new.
class RasterProxy : public IKxMapRasterTileProxy {
 public:
  void RequestTile(const std::shared_ptr<KxMapRasterTileData>&, int) override {}
  void CancelRequest(const std::shared_ptr<KxMapRasterTileData>&) override {}
  bool SetTerrainGridResolution(IKxMapEngine::eTerrainGridResolution resolution) override {
    const bool changed = resolution != current;
    current = resolution;
    return changed;
  }
  IKxMapEngine::eTerrainGridResolution current = IKxMapEngine::eTerrainGridResolution_0;
};

class KxMapEngineViewsTest : public ViewFixture {
 protected:
  void SetUp() override {
    ViewFixture::SetUp();
    if (HasFatalFailure()) return;
    m_conf = m_engine->GetDefaultConfig();
  }

  const View* MakeView(const std::shared_ptr<IKxMapEngine::Conf>& conf = nullptr, unsigned width = 64,
                       unsigned height = 64) {
    return ViewFixture::MakeView(conf ? conf : m_conf, width, height);
  }
  std::shared_ptr<KxMapTile> PutTile(KxMapTileCache& cache) {
    return ViewFixture::PutTile(cache, Kx::math::QuadCoord(1u, 1u, 3u));
  }

  std::shared_ptr<IKxMapEngine::Conf> m_conf;
};

TEST_F(KxMapEngineViewsTest, HandlesCountFromOneAndAreNeverReused) {
  const View* first = MakeView();
  const View* second = MakeView();
  EXPECT_EQ(Value(first), 1u);
  EXPECT_EQ(Value(second), 2u);
  EXPECT_TRUE(m_engine->DeleteView(second));
  EXPECT_EQ(Value(MakeView()), 3u);
  EXPECT_TRUE(m_engine->ViewIdToCanvas(first));
  EXPECT_EQ(m_engine->CanvasToViewId(m_engine->ViewIdToCanvas(first)), first);
}

TEST_F(KxMapEngineViewsTest, ViewsOfOneConfigurationHandleShareTheirTileCache) {
  auto a = m_engine->ViewIdToCanvas(MakeView());
  auto b = m_engine->ViewIdToCanvas(MakeView());
  // An equal document behind another handle is another configuration.
  auto c = m_engine->ViewIdToCanvas(MakeView(m_engine->GetDefaultConfig()));
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->TileCache(), b->TileCache());
  EXPECT_NE(a->TileCache(), c->TileCache());
  EXPECT_EQ(a->TileRouteProxy(), b->TileRouteProxy());
}

// A cache stays while the host may still make views from its handle, and is
// buried once neither a view nor the handle can use it.
TEST_F(KxMapEngineViewsTest, ATileCacheGoesWithItsLastViewOnceTheHandleIsGone) {
  auto handle = m_engine->GetDefaultConfig();
  const View* view = MakeView(handle);
  std::shared_ptr<KxMapTileCache> cache = m_engine->ViewIdToCanvas(view)->TileCache();
  PutTile(*cache);
  ASSERT_EQ(cache->TilesTotal(), 1u);

  EXPECT_TRUE(m_engine->DeleteView(view));
  EXPECT_EQ(m_engine->TileCacheCount(), 1u);
  const View* again = MakeView(handle);
  EXPECT_EQ(m_engine->ViewIdToCanvas(again)->TileCache(), cache);

  handle.reset();
  EXPECT_EQ(m_engine->TileCacheCount(), 1u) << "a view still uses it";
  EXPECT_TRUE(m_engine->DeleteView(again));
  EXPECT_EQ(m_engine->TileCacheCount(), 0u);
  EXPECT_EQ(cache->TilesTotal(), 0u);
}

TEST_F(KxMapEngineViewsTest, DeletingTwiceIsTrueThenFalseWithoutALogLine) {
  const View* view = MakeView();
  LogCapture log;
  EXPECT_TRUE(m_engine->DeleteView(view));
  EXPECT_FALSE(m_engine->DeleteView(view));
  EXPECT_TRUE(log.Texts().empty());
}

TEST_F(KxMapEngineViewsTest, UnknownHandlesAreLoggedWithTheirValue) {
  LogCapture log;
  EXPECT_FALSE(m_engine->ViewIdToCanvas(reinterpret_cast<const View*>(3)));
  EXPECT_TRUE(log.Contains("KxMapEngine::ViewIdToCanvas(3): no such view"));
  EXPECT_FALSE(m_engine->ResizeView(reinterpret_cast<const View*>(3), 0, 0, 10, 10));
  EXPECT_FALSE(m_engine->EnableView(reinterpret_cast<const View*>(3)));
}

TEST_F(KxMapEngineViewsTest, AZeroSideBecomesOnePixelWithOneWarning) {
  LogCapture log;
  const View* view = MakeView(nullptr, 0, 480);
  ASSERT_TRUE(view);
  EXPECT_EQ(log.Count("Will not create a viewport with width or height == 0... Setting to 1"), 1u);
  auto canvas = m_engine->ViewIdToCanvas(view);
  EXPECT_EQ(canvas->Width(), 1u);
  EXPECT_EQ(canvas->Height(), 480u);
}

TEST_F(KxMapEngineViewsTest, DotsPerInchMustBeAPositiveNumber) {
  LogCapture log;
  for (float denominator : {0.0f, NAN, INFINITY, -1.0f}) {
    EXPECT_FALSE(m_engine->CreateView(m_conf, 0, 0, 64, 64, 160, denominator)) << denominator;
  }
  EXPECT_EQ(log.Count("dots per inch is not a positive number; no view made"), 4u);

  // A resize keeps the density it has when the new one is unusable.
  const View* view = MakeView();
  EXPECT_TRUE(m_engine->ResizeView(view, 1, 2, 30, 40, 1, 0));
  m_engine->Update(0.0f);
  auto canvas = m_engine->ViewIdToCanvas(view);
  EXPECT_EQ(canvas->Width(), 30u);
  EXPECT_EQ(canvas->DotsPerInch(), 160.0f);
}

TEST_F(KxMapEngineViewsTest, ResizeIsQueuedForTheNextUpdate) {
  const View* view = MakeView();
  auto canvas = m_engine->ViewIdToCanvas(view);
  EXPECT_TRUE(m_engine->ResizeView(view, 5, 6, 200, 0, 320, 2));
  EXPECT_EQ(canvas->Width(), 64u);
  m_engine->Update(0.0f);
  EXPECT_EQ(canvas->X(), 5);
  EXPECT_EQ(canvas->Y(), 6);
  EXPECT_EQ(canvas->Width(), 200u);
  EXPECT_EQ(canvas->Height(), 1u);
  EXPECT_EQ(canvas->DotsPerInch(), 160.0f);
}

TEST_F(KxMapEngineViewsTest, DisableThenEnableRunInOrder) {
  const View* view = MakeView();
  auto canvas = m_engine->ViewIdToCanvas(view);
  EXPECT_TRUE(m_engine->DisableView(view));
  EXPECT_TRUE(m_engine->EnableView(view));
  EXPECT_TRUE(canvas->IsEnabled());
  m_engine->ProcessEventQueue();
  EXPECT_TRUE(canvas->IsEnabled());
  EXPECT_TRUE(m_engine->DisableView(view));
  m_engine->ProcessEventQueue();
  EXPECT_FALSE(canvas->IsEnabled());
}

// Two views of one configuration share its raster mode: whichever view each
// call is made on, the mode the host chose last is the one that holds, in
// either order of the views (whatever order their canvases have in memory),
// whichever frame calls run them: all views', or each view's in either
// order.
TEST_F(KxMapEngineViewsTest, CallsOnViewsOfOneConfigurationTakeEffectInTheOrderTheHostMadeThem) {
  const std::shared_ptr<IKxMapEngine::Conf> conf = m_engine->GetDefaultConfig();
  const View* one = MakeView(conf);
  const View* other = MakeView(conf);
  auto canvas = m_engine->ViewIdToCanvas(one);
  const struct {
    const char* name;
    std::vector<const View*> views;  // each view's frame in turn; all views' when empty
  } frames[] = {{"all views", {}}, {"one, then the other", {one, other}}, {"the other, then one", {other, one}}};
  for (const auto& frame : frames) {
    SCOPED_TRACE(frame.name);
    for (const auto& [first, last] : {std::pair{one, other}, std::pair{other, one}}) {
      for (IKxMapEngine::eRasterEnable mode : {IKxMapEngine::eRasterEnable_Aerial, IKxMapEngine::eRasterEnable_Road}) {
        m_engine->EnableRasterType(first, IKxMapEngine::eRasterEnable_None);
        m_engine->EnableRasterType(last, mode);
        if (frame.views.empty()) m_engine->Update(0.0f);
        for (const View* view : frame.views) m_engine->Update(view, 0.0f);
        EXPECT_EQ(canvas->GetRasterState(), mode);
      }
    }
  }
}

// A call that changes what every view of the configuration shows outlives
// the view it was made on: imagery turned on in a widget that is then
// closed shows on the main map from the next frame, of all views or of the
// main map. The widget's calls of its own are dropped, and its canvas goes
// once the call has run.
TEST_F(KxMapEngineViewsTest, ACallOnTheConfigurationOfADeletedViewStillReachesTheOthers) {
  for (bool allViews : {true, false}) {
    SCOPED_TRACE(allViews ? "all views" : "the main map's frame");
    const std::shared_ptr<IKxMapEngine::Conf> conf = m_engine->GetDefaultConfig();
    const View* main = MakeView(conf);
    const View* widget = MakeView(conf);
    int ownCalls = 0;
    std::weak_ptr<KxMapCanvas> gone;
    {
      std::shared_ptr<KxMapCanvas> canvas = m_engine->ViewIdToCanvas(widget);
      gone = canvas;
      m_engine->EnableRasterType(widget, IKxMapEngine::eRasterEnable_Aerial);
      m_engine->AddFunctionToEventQueue(canvas, [canvas, &ownCalls] { ++ownCalls; });
      ASSERT_TRUE(m_engine->DeleteView(widget));
    }
    if (allViews) {
      m_engine->Update(0.0f);
    } else {
      m_engine->Update(main, 0.0f);
    }
    EXPECT_EQ(m_engine->ViewIdToCanvas(main)->GetRasterState(), IKxMapEngine::eRasterEnable_Aerial);
    EXPECT_EQ(ownCalls, 0);
    m_engine->Render();
    EXPECT_TRUE(gone.expired());
  }
}

// Calls queued for a deleted view never run, also when they were queued
// after the delete by a caller that had looked the view up before it, and
// nothing keeps the canvas from being freed.
TEST_F(KxMapEngineViewsTest, CallsForADeletedViewNeverRunAndDoNotKeepItsCanvas) {
  const View* view = MakeView();
  int runs = 0;
  std::weak_ptr<KxMapCanvas> gone;
  {
    std::shared_ptr<KxMapCanvas> canvas = m_engine->ViewIdToCanvas(view);
    gone = canvas;
    m_engine->AddFunctionToEventQueue(canvas, [canvas, &runs] { ++runs; });
    EXPECT_TRUE(m_engine->DeleteView(view));
    m_engine->AddFunctionToEventQueue(canvas, [canvas, &runs] { ++runs; });
  }
  m_engine->Update(0.0f);
  EXPECT_EQ(runs, 0);
  m_engine->Render();
  EXPECT_TRUE(gone.expired());
}

TEST_F(KxMapEngineViewsTest, EmptyCallsAndCanvasesAreRefused) {
  auto canvas = m_engine->ViewIdToCanvas(MakeView());
  LogCapture log;
  m_engine->AddFunctionToEventQueue(canvas, nullptr);
  m_engine->AddFunctionToEventQueue(nullptr, [] {});
  EXPECT_EQ(log.Count("Tried to add null function  or canvas to event queue!"), 2u);
}

TEST_F(KxMapEngineViewsTest, SwitchingDataSourcesRecomputesEveryViewsSky) {
  auto a = m_engine->ViewIdToCanvas(MakeView());
  auto b = m_engine->ViewIdToCanvas(MakeView());
  m_engine->Update(0.0f);
  ASSERT_NE(a->LastSkyUpdate(), 0);
  m_engine->SetProxyFactory(m_factory);
  m_engine->ProcessEventQueue();
  EXPECT_EQ(a->LastSkyUpdate(), 0);
  EXPECT_EQ(b->LastSkyUpdate(), 0);
}

TEST_F(KxMapEngineViewsTest, TerrainReloadsOnlyWhenTheResolutionChanges) {
  auto raster = std::make_shared<RasterProxy>();
  m_factory->rasterTile = raster;
  m_engine->SetProxyFactory(m_factory);
  auto canvas = m_engine->ViewIdToCanvas(MakeView());
  std::shared_ptr<KxMapTile> tile = PutTile(*canvas->TileCache());
  tile->SetTileDataState(eTileDataType_Terrain, KxMapTile::eState_Loaded);

  m_engine->SetTerrainGridResolution(IKxMapEngine::eTerrainGridResolution_0);
  m_engine->ProcessEventQueue();
  EXPECT_EQ(tile->GetTileDataState(eTileDataType_Terrain), KxMapTile::eState_Loaded);

  m_engine->SetTerrainGridResolution(IKxMapEngine::eTerrainGridResolution_2);
  m_engine->ProcessEventQueue();
  EXPECT_EQ(tile->GetTileDataState(eTileDataType_Terrain), KxMapTile::eState_Stale);
}

// Host threads queue calls, read view state and make and delete views while
// the rendering thread runs frames: every call queued for a view that lives
// runs exactly once, in the order its thread queued it.
TEST_F(KxMapEngineViewsTest, HostThreadsWorkWhileFramesRun) {
  const View* view = MakeView();
  std::shared_ptr<KxMapCanvas> canvas = m_engine->ViewIdToCanvas(view);
  constexpr int kThreads = 3;
  constexpr int kCalls = 200;
  std::vector<std::vector<int>> seen(kThreads);  // written by queued calls only
  std::atomic<int> running{kThreads + 1};
  std::vector<std::thread> hosts;
  for (int t = 0; t < kThreads; ++t) {
    hosts.emplace_back([&, t] {
      for (int i = 0; i < kCalls; ++i) {
        m_engine->AddFunctionToEventQueue(canvas, [&seen, t, i] { seen[t].push_back(i); });
        IKxMapEngine::EngineState state;
        canvas->GetLatchedCanvasState(state);
      }
      --running;
    });
  }
  hosts.emplace_back([&] {
    for (int i = 0; i < 20; ++i) {
      const View* other = MakeView();
      m_engine->ResizeView(other, 0, 0, 32, 32);
      m_engine->DeleteView(other);
    }
    --running;
  });
  while (running > 0) m_engine->Update(0.01f);
  for (std::thread& host : hosts) host.join();
  m_engine->Update(0.01f);
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), size_t(kCalls)) << t;
    for (int i = 0; i < kCalls; ++i) EXPECT_EQ(seen[t][i], i);
  }
}

}  // namespace
