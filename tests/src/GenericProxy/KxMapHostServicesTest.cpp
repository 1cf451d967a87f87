#include "RenderEngine/KxMapHostServices.h"

#include <EGL/egl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "RenderEngine/IKxMapEngine.h"
#include "RenderEngine/Proxy/IKxMapGlyphProxy.h"
#include "RenderEngine/Proxy/IKxMapProxyFactory.h"
#include "RenderEngine/Proxy/IKxMapRouteProxy.h"
#include "RenderEngine/Proxy/KxMapGlyphData.h"
#include "RenderEngine/Text/KxMapGlyphInfo.h"
#include "RenderInterface/RenderInterface.h"
#include "support/EngineFixture.h"
#include "support/FontFolder.h"
#include "support/FreshProcess.h"
#include "support/LogCapture.h"
#include "support/RecordingProxyFactory.h"
#include "support/RecordingRouteData.h"
#include "support/TempDir.h"

using Kx::Test::EngineFixture;
using Kx::Test::LogCapture;
using Kx::Test::RecordingRouteData;
using Kx::Test::TempDir;
using Calls = std::vector<std::string>;
using Device = std::shared_ptr<Kx::Graphics::RenderInterface>;

namespace {

// Runs f on a thread of its own, where no GL context is current.
template <class F>
void OnAnotherThread(F&& f) {
  std::thread thread(std::forward<F>(f));
  thread.join();
}

// The set-up mistakes of a host, each refused at once with one error line,
// on the fixture's headless context.
class KxMapHostServicesTest : public EngineFixture {
 protected:
  // Runs f with the fixture's context released on this thread, as a host
  // does that made it current elsewhere.
  template <class F>
  void WithoutContext(F&& f) {
    ASSERT_TRUE(eglMakeCurrent(eglGetCurrentDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT));
    f();
    ASSERT_TRUE(m_context->MakeCurrent());
  }
};

TEST_F(KxMapHostServicesTest, TheDeviceIsMadeOnlyWhereAContextIsCurrent) {
  EXPECT_TRUE(KxMapHostServices::CreateRenderInterface());
  const std::string error =
      "Error(KxMapHostServices): CreateRenderInterface: no OpenGL ES context is current on this thread; no device made";
  LogCapture log;
  Device elsewhere = m_device;
  OnAnotherThread([&] { elsewhere = KxMapHostServices::CreateRenderInterface(); });
  EXPECT_FALSE(elsewhere);
  EXPECT_EQ(log.Count(error), 1u);

  Device released = m_device;
  WithoutContext([&] { released = KxMapHostServices::CreateRenderInterface(); });
  EXPECT_FALSE(released);
  EXPECT_EQ(log.Count(error), 2u);
  EXPECT_EQ(log.Count("Error("), 2u);
}

TEST_F(KxMapHostServicesTest, AnEngineNeedsADeviceAndTheContext) {
  struct Case {
    const char* name;
    bool device;
    bool onAnotherThread;
    const char* error;
  };
  const Case cases[] = {
      {"no device", false, false, "Error(KxMapEngine): CreateMapEngine: no render device; no engine made"},
      {"no context", true, true,
       "Error(KxMapEngine): CreateMapEngine: no OpenGL ES context is current on this thread; no engine made"},
  };
  for (const Case& c : cases) {
    Device device = c.device ? Device(m_device) : Device();
    std::shared_ptr<IKxMapEngine> engine;
    LogCapture log;
    auto create = [&] { engine = IKxMapEngine::CreateMapEngine(device, m_factory, nullptr); };
    if (c.onAnotherThread) {
      OnAnotherThread(create);
    } else {
      create();
    }
    EXPECT_FALSE(engine) << c.name;
    EXPECT_EQ(log.Count(c.error), 1u) << c.name;
    EXPECT_EQ(log.Count("Error("), 1u) << c.name;
  }
  Device device = m_device;
  EXPECT_TRUE(IKxMapEngine::CreateMapEngine(device, m_factory, nullptr));
}

TEST_F(KxMapHostServicesTest, DataSourcesNeedAResourceFolderWithShaderSources) {
  TempDir empty;
  Kx::Test::WriteGlobalTextures(empty.Path());
  const std::string missing = empty.Path() + "/missing";
  struct Case {
    std::string folder;
    std::string error;
  };
  const Case cases[] = {
      {missing, "Error(KxMapHostServices): CreateDataSources: the resource folder \"" + missing +
                    "\" does not exist or is not a folder; no data sources made"},
      {empty.Path(), "Error(KxMapHostServices): CreateDataSources: the resource folder \"" + empty.Path() +
                         "\" holds no shader sources (shaders/*.glsl); no data sources made"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    EXPECT_FALSE(KxMapHostServices::CreateDataSources(c.folder, "http://127.0.0.1:1/tiles")) << c.folder;
    EXPECT_EQ(log.Count(c.error), 1u) << c.folder;
    EXPECT_EQ(log.Count("Error("), 1u) << c.folder;
  }
  EXPECT_TRUE(KxMapHostServices::CreateDataSources(WritableResources(), "http://127.0.0.1:1/tiles"));
}

// The label fonts of the host's resource folder, and the route store it
// writes: the glyph of one character of a regular face, kept when it arrives.
class GlyphRequest : public KxMapGlyphData {
 public:
  GlyphRequest(unsigned code, const std::string& face) : m_code(code), m_face(face) {}
  unsigned int GetCode() const override { return m_code; }
  const std::string& GetFontFace() const override { return m_face; }
  eKxMapFontStyle GetFontFaceStyle() const override { return eKxMapFontStyle_Regular; }
  unsigned int GetFontSize() const override { return 32; }
  unsigned int GetMaxBitmapWidth() const override { return 64; }
  unsigned int GetMaxBitmapHeight() const override { return 64; }
  bool SetGlyph(const std::shared_ptr<KxMapGlyphInfo>& glyph, const KxBitmap&) override {
    info = glyph;
    return true;
  }
  void SetRequestResult(eKxMapRequestResult value) override { result = value; }

  std::shared_ptr<KxMapGlyphInfo> info;
  eKxMapRequestResult result = eKxMapRequestResult_Pending;

 private:
  const unsigned m_code;
  const std::string m_face;
};

// Data sources over a resource folder that holds a shader source, their
// caches in the folder: the cache folder is the process's, so each test of
// them runs in a fresh process.
std::shared_ptr<IKxMapProxyFactory> MakeSources(const TempDir& dir, const std::string& resources) {
  std::filesystem::create_directories(resources + "/shaders");
  std::ofstream(resources + "/shaders/a.glsl") << "void main() {}\n";
  std::filesystem::create_directories(dir / "cache");
  std::filesystem::create_directories(dir / "storage");
  KxMapHostServices::SetDataFolders(dir / "cache", dir / "storage");
  return KxMapHostServices::CreateDataSources(resources, "http://127.0.0.1:9/vector");
}

Calls ReplayedRoutes(const std::shared_ptr<IKxMapProxyFactory>& sources) {
  auto routes = std::make_shared<RecordingRouteData>();
  sources->GetRouteProxy()->RequestRoute(routes);
  // The data sources replay on a worker of their own.
  EXPECT_TRUE(routes->Wait());
  return routes->calls;
}

TEST(KxMapHostServices, TheLabelFontsComeFromTheResourceFolderBeforeTheWorkingDirectory) {
  EXPECT_IN_FRESH_PROCESS({
    // The resource folder's fonts/ links Arial to DejaVu Sans, which kerns
    // "A"; the working directory's to Noto Sans, which does not. The
    // folder's name holds a printf conversion, taken as it stands.
    TempDir dir;
    const std::string resources = dir / "res 100%s";
    std::string error;
    ASSERT_TRUE(Kx::Tools::MakeFontFolder(resources, &error)) << error;
    std::filesystem::create_directories(dir / "work/fonts");
    std::filesystem::create_symlink(Kx::Tools::BuiltInFontLinks()[2].target, dir / "work/fonts/Arial.ttf");
    ASSERT_EQ(chdir((dir / "work").c_str()), 0);

    const auto request = std::make_shared<GlyphRequest>('A', "Arial");
    MakeSources(dir, resources)->GetGlyphProxy()->RequestGlyph(request);
    ASSERT_EQ(request->result, eKxMapRequestResult_Complete);
    EXPECT_FALSE(request->info->kerning.empty());
  });
}

TEST(KxMapHostServices, RoutesWrittenThroughTheServicesAreWhatTheViewsAreGiven) {
  EXPECT_IN_FRESH_PROCESS({
    TempDir dir;
    const std::shared_ptr<IKxMapProxyFactory> sources = MakeSources(dir, dir.Path());
    const KxMapArrowParams arrows = Kx::Test::DefaultArrowParams();
    KxMapHostServices::SetRouteNewRoute(sources, arrows, "R", "default");
    KxMapHostServices::SetRouteNewSegment(sources);
    KxMapHostServices::SetRouteNewEdge(sources);
    KxMapHostServices::SetRouteAddPoint(sources, 52.5, 13.25, 0);
    KxMapHostServices::SetRouteAddPoint(sources, 52.5, 13.5, 2);
    KxMapHostServices::SetRequestResult(sources, eKxMapRequestResult_Complete);
    // A batch dropped, and one cleared before it was committed.
    KxMapHostServices::SetRouteNewRoute(sources, arrows, "S", "default");
    KxMapHostServices::SetRequestResult(sources, eKxMapRequestResult_Fail);
    const Calls stored = {"NewRoute R default", "NewSegment", "NewEdge()", "AddPoint 52.5 13.25 0",
                          "AddPoint 52.5 13.5 2", "Result 1"};
    EXPECT_EQ(ReplayedRoutes(sources), stored);

    KxMapHostServices::SetRouteClear(sources);
    EXPECT_EQ(ReplayedRoutes(sources), Calls{"Result 1"});

    // Data sources the services did not make have no route store to write.
    const std::shared_ptr<IKxMapProxyFactory> others[] = {nullptr,
                                                          std::make_shared<Kx::Test::RecordingProxyFactory>()};
    for (const auto& other : others) {
      KxMapHostServices::SetRouteNewRoute(other, arrows, "R", "default");
      KxMapHostServices::SetRouteNewSegment(other);
      KxMapHostServices::SetRouteNewEdge(other);
      KxMapHostServices::SetRouteAddPoint(other, 1, 2, 3);
      KxMapHostServices::SetRequestResult(other, eKxMapRequestResult_Complete);
      KxMapHostServices::SetRouteClear(other);
    }
  });
}

}  // namespace
