#include "RenderEngine/KxMapHostServices.h"

#include <EGL/egl.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "RenderEngine/IKxMapEngine.h"
#include "RenderInterface/RenderInterface.h"
#include "support/EngineFixture.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

using Kx::Test::EngineFixture;
using Kx::Test::LogCapture;
using Kx::Test::TempDir;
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

}  // namespace
