// The engine natives' process-wide state: the render interfaces of the GL
// contexts and the resource folder behind the file-name translator, under
// concurrent use.
// Each test runs in a process of its own (one ctest per test).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "RenderInterface/GLES/GLESContext.h"
#include "RenderInterface/GLES/KxGLESRenderInterface.h"
#include "headless/HeadlessGlContext.h"
#include "main/jni/AndroidClientSupport.h"
#include "main/jni/VelmaraJNI.h"

namespace {

// A stand-in device that counts how many were made.
std::atomic<int> s_devices{0};
class CountingDevice : public Kx::Graphics::GLESRenderInterface {
 public:
  CountingDevice() { ++s_devices; }
};

std::shared_ptr<Kx::Graphics::RenderInterface> MakeCounting() { return std::make_shared<CountingDevice>(); }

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

TEST(VelmaraJNIStateTest, EachGlContextHasOneRenderInterfaceOfItsOwn) {
  // Without a context, `make` alone answers (and refuses, in the binding).
  EXPECT_FALSE(VelmaraJNI::GetRenderInterface());
  EXPECT_FALSE(VelmaraJNI::GetOrCreateRenderInterface([] { return nullptr; }));
  constexpr int kThreads = 2;
  std::vector<std::shared_ptr<Kx::Graphics::RenderInterface>> first(kThreads), again(kThreads), seen(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      Kx::Headless::HeadlessGlContext context;
      ASSERT_TRUE(context.IsValid()) << context.GetErrorText();
      first[i] = VelmaraJNI::GetOrCreateRenderInterface(&MakeCounting);
      again[i] = VelmaraJNI::GetOrCreateRenderInterface(&MakeCounting);
      seen[i] = VelmaraJNI::GetRenderInterface();
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(s_devices.load(), kThreads);
  EXPECT_NE(first[0], first[1]);
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(again[i], first[i]) << "engines side by side in one context share its device";
    EXPECT_EQ(seen[i], first[i]);
  }
  // The contexts are gone: the next context's first engine gets a device
  // of its own, and the devices of the gone ones are let go.
  Kx::Headless::HeadlessGlContext next;
  ASSERT_TRUE(next.IsValid()) << next.GetErrorText();
  const std::weak_ptr<Kx::Graphics::RenderInterface> gone = first[0];
  first.clear();
  again.clear();
  seen.clear();
  const auto fresh = VelmaraJNI::GetOrCreateRenderInterface(&MakeCounting);
  EXPECT_EQ(s_devices.load(), kThreads + 1);
  EXPECT_TRUE(gone.expired());
  EXPECT_EQ(static_cast<Kx::Graphics::GLESRenderInterface&>(*fresh).Context(),
            Kx::Graphics::GLESContext::Current());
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
