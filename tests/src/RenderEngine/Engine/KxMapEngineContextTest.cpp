// The engine through its GL context's whole life, as an Android app lives
// it: destroyed from another thread than its GL thread, the surface lost and
// made again, a second map on a GL thread of its own, a snapshot asked off
// the GL thread. The town on loopback, views of 256 x 256.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "GenericProxy/KxGenericProxyFactoryTSI.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Engine/KxMapEngine.h"
#include "RenderEngine/IKxMapEngine.h"
#include "RenderEngine/KxMapHostServices.h"
#include "RenderInterface/RenderInterface.h"
#include "headless/HeadlessGlContext.h"
#include "headless/HeadlessRenderTarget.h"
#include "render/RenderScene.h"
#include "support/GlObjectCount.h"
#include "support/ImageCompare.h"
#include "support/LogCapture.h"
#include "support/TimeLimit.h"
#include "support/TownFolder.h"
#include "support/TownManifest.h"
#include "tools/render/TownScene.h"

namespace {

using Kx::Test::CountGlObjects;
using Kx::Test::GlObjectCount;
using Kx::Tools::RgbaImage;
using Kx::Tools::SceneHost;

constexpr unsigned kSize = 256;

Kx::Tools::RenderOptions Town() {
  Kx::Tools::RenderOptions options = Kx::Test::TownOptions("");
  options.width = options.height = kSize;
  return options;
}

bool SceneComplete(IKxMapEngine& engine, const IKxMapEngine::View* view) {
  IKxMapEngine::EngineState state;
  return engine.GetViewState(view, state) && state.m_sceneComplete;
}

// The picture the engine's snapshot takes, rows top first.
RgbaImage Snapshot(IKxMapEngine& engine) {
  const KxBitmap bitmap = engine.GetBitmapSnapshot(0, 0, kSize, kSize);
  RgbaImage image;
  image.width = image.height = kSize;
  const uint8_t* pixels = bitmap.GetPixels().get();
  if (!pixels) return image;
  image.pixels.resize(size_t(kSize) * kSize * 4);
  for (unsigned row = 0; row < kSize; ++row) {
    std::copy_n(pixels + size_t(kSize - 1 - row) * kSize * 4, kSize * 4, image.pixels.data() + size_t(row) * kSize * 4);
  }
  return image;
}

// A second map as a host makes it on a GL thread of its own: its context
// and target current on that thread, the context's device, and an engine
// with one view of the town, over data sources of its own as the host
// binding gives each engine.
class OwnMap {
 public:
  // `viewFrames`: framed with the calls of its one view, as a host with a
  // surface for each view frames, instead of the all-views calls.
  explicit OwnMap(SceneHost& scene, bool viewFrames = false) : m_viewFrames(viewFrames) {
    m_context = std::make_unique<Kx::Headless::HeadlessGlContext>();
    if (!m_context->IsValid()) return;
    m_target = std::make_unique<Kx::Headless::HeadlessRenderTarget>(kSize, kSize);
    m_device = KxMapHostServices::CreateRenderInterface();
    std::string error;
    m_sources = scene.MakeSources(error);
    EXPECT_TRUE(m_sources) << error;
  }
  ~OwnMap() {
    m_engine.reset();
    m_device.reset();
  }

  bool Valid() const { return m_context->IsValid() && m_target->IsComplete() && m_device && m_sources; }

  // `zoom`: the view's first zoom instead of the document's, as an overview
  // farther out has it.
  void MakeEngine(std::optional<float> zoom = std::nullopt) {
    m_engine = IKxMapEngine::CreateMapEngine(m_device, m_sources, IKxMapEngine::GetDefaultEngineConfig());
    if (!m_engine) return;
    Kx::Tools::TownManifest town;
    Kx::Tools::LoadTownManifest(Kx::Tools::TownFolder(), &town);
    const std::shared_ptr<IKxMapEngine::Conf> conf = m_engine->GetDefaultConfig();
    // Congested and closed traffic held still: two maps show the same phase
    // of its pulse only after as many frames since each first drew it.
    const std::string json = R"({"view": {"default_lat": )" + std::to_string(town.centre.lat) +
                             R"(, "default_lon": )" + std::to_string(town.centre.lon) + R"(}, "traffic": {
        "CONGESTED": {"pulse_duration": 0.0, "offset_per_second": 0.0},
        "CLOSED": {"pulse_duration": 0.0, "offset_per_second": 0.0}}})";
    m_engine->AddConfig(conf, std::vector<char>(json.begin(), json.end()));
    m_view = zoom ? m_engine->CreateView(conf, *zoom, 0, 0, kSize, kSize, 160, 1)
                  : m_engine->CreateView(conf, 0, 0, kSize, kSize, 160, 1);
    if (const auto canvas = dynamic_cast<KxMapEngine&>(*m_engine).ViewIdToCanvas(m_view)) {
      canvas->SetSkyTime(*Town().skyTime);
    }
  }

  void Frame() {
    if (m_viewFrames) {
      m_engine->UpdateAndRenderAndBuild(m_view, 1.0f / 30);
    } else {
      m_engine->UpdateAndRenderAndBuild(1.0f / 30);
    }
    if (m_context) m_context->Present();
  }

  // The surface lost, one frame without a context, and a new context and
  // target current on this thread, as an app paused and resumed has them.
  bool Resume() {
    m_target.reset();
    m_context.reset();
    Frame();
    m_context = std::make_unique<Kx::Headless::HeadlessGlContext>();
    if (!m_context->IsValid()) return false;
    m_target = std::make_unique<Kx::Headless::HeadlessRenderTarget>(kSize, kSize);
    return m_target->IsComplete();
  }

  // Frames until the view says its scene is complete.
  ::testing::AssertionResult LoadUntilComplete() {
    const auto deadline = std::chrono::steady_clock::now() + Kx::Test::TimeLimit(std::chrono::seconds(60));
    do {
      Frame();
    } while (!SceneComplete(*m_engine, m_view) && std::chrono::steady_clock::now() < deadline);
    if (!SceneComplete(*m_engine, m_view)) return ::testing::AssertionFailure() << "the map did not complete";
    return ::testing::AssertionSuccess();
  }

  std::shared_ptr<IKxMapEngine>& Engine() { return m_engine; }
  const IKxMapEngine::View* View() const { return m_view; }

 private:
  const bool m_viewFrames;
  std::unique_ptr<Kx::Headless::HeadlessGlContext> m_context;
  std::unique_ptr<Kx::Headless::HeadlessRenderTarget> m_target;
  std::shared_ptr<Kx::Graphics::RenderInterface> m_device;
  std::shared_ptr<KxGenericProxyFactoryTSI> m_sources;
  std::shared_ptr<IKxMapEngine> m_engine;
  const IKxMapEngine::View* m_view = nullptr;
};

// Destroys the engine on a thread of its own, which has no GL context, as
// an app's onDestroy does on its UI thread.
void DestroyOnAnotherThread(std::shared_ptr<IKxMapEngine>& engine) {
  std::thread ui([dropped = std::move(engine)]() mutable { dropped.reset(); });
  ui.join();
}

TEST(KxMapEngineContext, EnginesDestroyedOffTheGlThreadLeaveNoGlObjectInTheContext) {
  SceneHost scene;
  ASSERT_TRUE(Kx::Test::OpenTown(scene, Town()));
  // Engines made on the GL thread after the scene's, each with a view and 12
  // frames, destroyed on another thread. The first round makes what lives
  // as long as the context (the driver's own objects).
  GlObjectCount after;
  std::shared_ptr<Kx::Graphics::RenderInterface> device = scene.Device();
  for (int round = 0; round < 4; ++round) {
    std::shared_ptr<IKxMapEngine> engine =
        IKxMapEngine::CreateMapEngine(device, scene.Sources(), IKxMapEngine::GetDefaultEngineConfig());
    ASSERT_TRUE(engine);
    const IKxMapEngine::View* view = engine->CreateView(engine->GetDefaultConfig(), 0, 0, kSize, kSize, 160, 1);
    ASSERT_TRUE(view);
    for (int frame = 0; frame < 12; ++frame) engine->UpdateAndRenderAndBuild(1.0f / 30);
    DestroyOnAnotherThread(engine);
    // The context's next frame frees what they left.
    scene.Frame();
    scene.Device()->ReleaseUnused();
    if (round == 0) {
      after = CountGlObjects();
      continue;
    }
    EXPECT_EQ(CountGlObjects(), after) << "round " << round;
  }
}

// Pauses and resumes as an app has them, each losing the context: every
// time the map comes back as it was before the pause, the same names and
// icons of those that overlap whatever order the tiles come back from the
// caches in, and complete only then. The town with the host's route,
// vehicle, arrows, badge and pin, at a phone's size.
TEST(KxMapEngineContext, EveryContextLostAndMadeAgainGetsThePictureBeforeThePauseBackAndSaysCompleteOnlyThen) {
  SceneHost scene;
  ASSERT_TRUE(Kx::Test::OpenTown(scene, Kx::Test::TownOptions("")));
  ASSERT_TRUE(scene.PlaceVehicleOnRoute(Kx::Test::TimeLimit(std::chrono::seconds(30))));
  scene.EnableTurnArrows();
  ASSERT_TRUE(scene.LoadUntilComplete(Kx::Test::TimeLimit(std::chrono::seconds(60)))) << scene.Missing();
  const RgbaImage before = scene.Read();

  Kx::Test::TopicLevelScope info("KxMapEngine", Kx::Foundation::LogLevel_Info);
  Kx::Test::LogCapture log;
  constexpr int kResumes = 12;
  for (int resume = 0; resume < kResumes; ++resume) {
    SCOPED_TRACE("resume " + std::to_string(resume));
    scene.DropContext();
    scene.Frame();
    std::string error;
    ASSERT_TRUE(scene.MakeContext(error)) << error;
    scene.Frame();
    EXPECT_FALSE(SceneComplete(scene.Engine(), scene.View())) << "complete at the new context's first frame";
    ASSERT_TRUE(scene.LoadUntilComplete(Kx::Test::TimeLimit(std::chrono::seconds(60)))) << scene.Missing();
    Kx::Test::ExpectImagesMatch(scene.Read(), before, "context-made-again-" + std::to_string(resume), 8, 0.005);
  }
  EXPECT_EQ(log.Count("the OpenGL ES context changed; the map is built again in the current one"),
            size_t(kResumes));
  EXPECT_EQ(log.Count("(OpenGLError)"), 0u);
}

// What the host switched in the placement stays switched through a pause:
// a group of labels it turned off stays off in the new context.
TEST(KxMapEngineContext, AGroupOfLabelsTheHostTurnedOffStaysOffAfterAResume) {
  SceneHost scene;
  ASSERT_TRUE(Kx::Test::OpenTown(scene, Town()));
  const RgbaImage shown = scene.Read();
  ASSERT_TRUE(scene.Engine().DisableAnnotationByGroup(scene.View(), "billboard"));
  ASSERT_TRUE(scene.LoadUntilComplete(Kx::Test::TimeLimit(std::chrono::seconds(60)))) << scene.Missing();
  const RgbaImage before = scene.Read();
  ASSERT_GT(Kx::Test::DifferingPixels(before, shown, 8), size_t(kSize) * kSize / 100) << "the road signs went";
  scene.DropContext();
  scene.Frame();
  std::string error;
  ASSERT_TRUE(scene.MakeContext(error)) << error;
  ASSERT_TRUE(scene.LoadUntilComplete(Kx::Test::TimeLimit(std::chrono::seconds(60)))) << scene.Missing();
  Kx::Test::ExpectImagesMatch(scene.Read(), before, "group-off-after-resume", 8, 0.005);
}

// Views of the map's configuration made, or deleted, while the surface is
// lost: once resumed, the view that was there all along shows what it
// showed before. The main map on the left half, the other on the right.
TEST(KxMapEngineContext, AViewMadeOrDeletedWithoutAContextLeavesTheOthersPictureAsItWas) {
  constexpr unsigned kWidth = 800, kHeight = 480, kHalf = kWidth / 2;
  SceneHost scene;
  ASSERT_TRUE(Kx::Test::OpenTown(scene, Kx::Test::TownOptions("")));
  scene.Engine().ResizeView(scene.View(), 0, 0, kHalf, kHeight);
  ASSERT_TRUE(scene.LoadUntilComplete(Kx::Test::TimeLimit(std::chrono::seconds(60)))) << scene.Missing();
  const RgbaImage before = Kx::Test::Columns(scene.Read(), 0, kHalf);

  const IKxMapEngine::View* other = nullptr;
  for (int resume = 0; resume < 12; ++resume) {
    SCOPED_TRACE((other ? "deleted, resume " : "made, resume ") + std::to_string(resume));
    scene.DropContext();
    scene.Frame();
    if (other) {
      ASSERT_TRUE(scene.Engine().DeleteView(other));
      other = nullptr;
    } else {
      other = scene.Engine().CreateView(scene.Conf(), 2.0f, kHalf, 0, kHalf, kHeight, 160, 1);
      ASSERT_TRUE(other);
    }
    scene.Frame();
    std::string error;
    ASSERT_TRUE(scene.MakeContext(error)) << error;
    std::vector<const IKxMapEngine::View*> views{scene.View()};
    if (other) views.push_back(other);
    unsigned frames = 0;
    ASSERT_TRUE(Kx::Test::FramesUntilComplete(scene, views, frames));
    Kx::Test::ExpectImagesMatch(Kx::Test::Columns(scene.Read(), 0, kHalf), before,
                                "view-made-or-deleted-" + std::to_string(resume), 8, 0.005);
  }
}

// A map farther out on a GL thread of its own, paused and resumed there:
// each time its own picture before the pause.
TEST(KxMapEngineContext, AMapOnAGlThreadOfItsOwnGetsItsPictureBackAfterEveryResume) {
  SceneHost scene;
  ASSERT_TRUE(Kx::Test::OpenTown(scene, Town()));
  std::thread thread([&scene] {
    OwnMap map(scene);
    ASSERT_TRUE(map.Valid());
    map.MakeEngine(2.0f);
    ASSERT_TRUE(map.Engine());
    ASSERT_TRUE(map.LoadUntilComplete());
    const RgbaImage before = Snapshot(*map.Engine());
    for (int resume = 0; resume < 12; ++resume) {
      SCOPED_TRACE("resume " + std::to_string(resume));
      ASSERT_TRUE(map.Resume());
      ASSERT_TRUE(map.LoadUntilComplete());
      Kx::Test::ExpectImagesMatch(Snapshot(*map.Engine()), before, "own-thread-resume-" + std::to_string(resume), 8,
                                  0.005);
    }
  });
  thread.join();
}

TEST(KxMapEngineContext, AnEngineOfALostContextDestroyedInTheNewOneLeavesTheNewMapAlone) {
  auto old = std::make_unique<SceneHost>();
  ASSERT_TRUE(Kx::Test::OpenTown(*old, Town()));
  old->DropContext();
  SceneHost scene;
  ASSERT_TRUE(Kx::Test::OpenTown(scene, Town()));
  const RgbaImage picture = scene.Read();
  const GlObjectCount live = CountGlObjects();

  Kx::Test::LogCapture log;
  old.reset();
  EXPECT_EQ(CountGlObjects(), live) << "the old engine deleted objects of the new context";
  for (int frame = 0; frame < 10; ++frame) scene.Frame();
  EXPECT_TRUE(SceneComplete(scene.Engine(), scene.View()));
  Kx::Test::ExpectImagesMatch(scene.Read(), picture, "old-engine-gone", 8, 0.01);
  EXPECT_EQ(log.Count("(OpenGLError)"), 0u);
}

TEST(KxMapEngineContext, MapsOnTwoGlThreadsDrawAndGoWithoutTouchingTheOther) {
  SceneHost scene;
  ASSERT_TRUE(Kx::Test::OpenTown(scene, Town()));
  std::promise<RgbaImage> firstDrawn, secondDrawn;
  std::promise<void> firstGone;
  std::shared_future<void> gone = firstGone.get_future().share();
  RgbaImage secondAfter;
  bool secondComplete = false;
  GlObjectCount firstBefore, firstAfter;
  std::thread first([&] {
    OwnMap map(scene);
    ASSERT_TRUE(map.Valid());
    firstBefore = CountGlObjects();
    map.MakeEngine();
    EXPECT_TRUE(map.LoadUntilComplete());
    firstDrawn.set_value(Snapshot(*map.Engine()));
    map.Engine().reset();
    firstAfter = CountGlObjects();
    firstGone.set_value();
  });
  std::thread second([&] {
    OwnMap map(scene);
    ASSERT_TRUE(map.Valid());
    map.MakeEngine();
    EXPECT_TRUE(map.LoadUntilComplete());
    secondDrawn.set_value(Snapshot(*map.Engine()));
    gone.wait();
    for (int frame = 0; frame < 30; ++frame) map.Frame();
    secondAfter = Snapshot(*map.Engine());
    secondComplete = SceneComplete(*map.Engine(), map.View());
  });
  const RgbaImage one = firstDrawn.get_future().get();
  const RgbaImage two = secondDrawn.get_future().get();
  first.join();
  second.join();
  Kx::Test::ExpectImagesMatch(two, one, "second-map", 8, 0.01);
  EXPECT_TRUE(secondComplete);
  Kx::Test::ExpectImagesMatch(secondAfter, two, "second-map-after-first-gone", 8, 0.01);
  EXPECT_EQ(firstAfter, firstBefore) << "the first map's objects stayed in its context";
}

// Two maps on GL threads of their own, each framed with the calls of its
// view: each loads and draws what a map framed with the all-views calls
// draws.
TEST(KxMapEngineContext, MapsOnTwoGlThreadsFramedViewByViewDrawTheirMaps) {
  SceneHost scene;
  ASSERT_TRUE(Kx::Test::OpenTown(scene, Town()));
  const auto draw = [&scene](bool viewFrames) {
    RgbaImage picture;
    std::thread([&] {
      OwnMap map(scene, viewFrames);
      ASSERT_TRUE(map.Valid());
      map.MakeEngine();
      ASSERT_TRUE(map.LoadUntilComplete());
      picture = Snapshot(*map.Engine());
    }).join();
    return picture;
  };
  const RgbaImage expected = draw(false);
  RgbaImage first, second;
  std::thread one([&] { first = draw(true); });
  std::thread two([&] { second = draw(true); });
  one.join();
  two.join();
  Kx::Test::ExpectImagesMatch(first, expected, "view-frames-first-thread", 8, 0.005);
  Kx::Test::ExpectImagesMatch(second, expected, "view-frames-second-thread", 8, 0.005);
}

TEST(KxMapEngineContext, FourGlThreadsMakeDrawAndDestroyEnginesInTurn) {
  SceneHost scene;
  ASSERT_TRUE(Kx::Test::OpenTown(scene, Town()));
  Kx::Test::LogCapture log;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&scene] {
      OwnMap map(scene);
      ASSERT_TRUE(map.Valid());
      const GlObjectCount before = CountGlObjects();
      for (int round = 0; round < 5; ++round) {
        map.MakeEngine();
        ASSERT_TRUE(map.Engine());
        for (int frame = 0; frame < 6; ++frame) map.Frame();
        map.Engine().reset();
        EXPECT_EQ(CountGlObjects(), before) << "round " << round;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(log.Count("(OpenGLError)"), 0u);
}

TEST(KxMapEngineContext, ASnapshotWithoutTheEnginesContextIsRefused) {
  SceneHost scene;
  ASSERT_TRUE(Kx::Test::OpenTown(scene, Town()));
  IKxMapEngine& engine = scene.Engine();
  Kx::Test::LogCapture log;
  KxBitmap offThread;
  std::thread([&] { offThread = engine.GetBitmapSnapshot(0, 0, kSize, kSize); }).join();
  EXPECT_FALSE(offThread.GetPixels());
  EXPECT_EQ(offThread.GetSize(), 0u);
  EXPECT_EQ(log.Count("GetBitmapSnapshot: the engine's OpenGL ES context is not current on this thread; "
                      "no picture"),
            1u);
  // Another context current: its pixels are not the map's either.
  KxBitmap otherContext;
  std::thread([&] {
    Kx::Headless::HeadlessGlContext other;
    otherContext = engine.GetBitmapSnapshot(0, 0, kSize, kSize);
  }).join();
  EXPECT_FALSE(otherContext.GetPixels());
  EXPECT_EQ(scene.Read().pixels.size(), size_t(kSize) * kSize * 4);
}

}  // namespace
