// The engine natives' process-wide state: the render-interface slot and the
// resource folder behind the file-name translator, under concurrent use.
// Each test runs in a process of its own (one ctest per test).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "RenderInterface/GLES/KxGLESRenderInterface.h"
#include "main/jni/AndroidClientSupport.h"
#include "main/jni/VelmaraJNI.h"

namespace {

// A stand-in device that counts how many were made. No GL context is
// current: the limits it reads stay at their defaults.
std::atomic<int> s_devices{0};
class CountingDevice : public Kx::Graphics::GLESRenderInterface {
 public:
  CountingDevice() { ++s_devices; }
};

TEST(VelmaraJNIStateTest, TheTranslatorJoinsTheResourceFolderAndRefusesEscapes) {
  AndroidClientSupport::SetResourceBasePath("/data/res");
  EXPECT_EQ(VelmaraJNI::FileNameTranslatorFunc("shaders/a.glsl"), "/data/res/shaders/a.glsl");
  EXPECT_EQ(VelmaraJNI::FileNameTranslatorFunc("icons/sub/b.png"), "/data/res/icons/sub/b.png");
  const std::string refused[] = {"textures/../../x.png", "..\\x.png", "textures\\..\\..\\x.png",
                                 std::string("a.png\0/../../etc", 16), "http://host/x.png"};
  for (const std::string& name : refused) EXPECT_EQ(VelmaraJNI::FileNameTranslatorFunc(name), "") << name;
  AndroidClientSupport::SetResourceBasePath("/data/res/");
  EXPECT_EQ(VelmaraJNI::FileNameTranslatorFunc("a"), "/data/res//a");
  EXPECT_EQ(VelmaraJNI::Translate("a"), "/sdcard/opengl_map_engine/Resources/a");
}

TEST(VelmaraJNIStateTest, ConcurrentEnginesMakeOneRenderInterface) {
  ASSERT_FALSE(VelmaraJNI::GetRenderInterface());
  constexpr int kThreads = 2;
  std::atomic<int> ready{0};
  std::vector<std::shared_ptr<Kx::Graphics::RenderInterface>> got(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      ++ready;
      while (ready.load() < kThreads) std::this_thread::yield();
      got[i] = VelmaraJNI::GetOrCreateRenderInterface([] { return std::make_shared<CountingDevice>(); });
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(s_devices.load(), 1);
  EXPECT_EQ(got[0], got[1]);
  EXPECT_EQ(VelmaraJNI::GetRenderInterface(), got[0]);
}

TEST(VelmaraJNIStateTest, TranslationsSeeAWholeOldOrNewFolder) {
  const std::string oldPath = "/old/resource/folder/of/some/length";
  const std::string newPath = "/n";
  AndroidClientSupport::SetResourceBasePath(oldPath);
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; ++i) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        const std::string path = VelmaraJNI::FileNameTranslatorFunc("f.png");
        if (path != oldPath + "/f.png" && path != newPath + "/f.png") ++torn;
      }
    });
  }
  for (int i = 0; i < 2000; ++i) AndroidClientSupport::SetResourceBasePath(i % 2 ? oldPath : newPath);
  stop = true;
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(torn.load(), 0);
}

}  // namespace
