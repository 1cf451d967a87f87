#include <EGL/egl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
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
#include "support/LogCapture.h"
#include "support/PatternGlyphProxy.h"
#include "support/ProjectFolders.h"
#include "support/RecordingProxyFactory.h"
#include "support/ReplayRouteProxy.h"
#include "support/TempDir.h"
#include "support/TestTiles.h"
#include "support/ViewFixture.h"

using Kx::Test::LogCapture;
using View = IKxMapEngine::View;

namespace {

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
