/*
 * Takes the canvas's overlay target through its life on a real GL device: requesting a texture,
 * finding it loaded, drawing into it and reading it back, changing its size, releasing it and
 * refusing sizes that are too large. A target becomes usable in two steps: one Update queues the
 * texture, and after UploadAll has pumped the loader a further Update sets m_ready. The fixture
 * empties the loader's queue before each test, so the pending loads counted here are the target's
 * own.
 */
#include "RenderEngine/Engine/KxMapCanvasFBO.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "RenderEngine/Engine/KxMapEngine.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Gpu/KxMapFBO.h"
#include "RenderEngine/Proxy/KxMapTextureLoader.h"
#include "RenderEngine/Gpu/KxMapTextureLoaderQueue.h"
#include "support/EngineFixture.h"
#include "support/LogCapture.h"

using Kx::Test::LogCapture;
using Kx::Test::TopicLevelScope;
using Rgba = std::vector<uint8_t>;

namespace {

const Rgba kTransparent = {0, 0, 0, 0};
const Rgba kGreen = {0, 255, 0, 255};

// The overlay target on the real device, with the engine's texture loader
// uploading its textures.
class KxMapCanvasFBOTest : public Kx::Test::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    // A fatal failure in the base SetUp returns from that function alone, so without this check
    // the engine would be made on a fixture that is not set up.
    if (HasFatalFailure()) return;
    m_engine = CreateEngine();
    ASSERT_TRUE(m_engine);
    m_loader = m_engine->GetTextureLoader();
    // The engine's own textures go first.
    UploadAll();
    m_target = std::make_unique<KxMapCanvasFBO>(m_device);
  }

  void TearDown() override {
    // The target goes first and the fixture last, because the target was built on the fixture's
    // device and got its texture through the engine's loader.
    m_target.reset();
    m_loader.reset();
    m_engine.reset();
    EngineFixture::TearDown();
  }

  // Pumps until the queue reports nothing pending, so a load that never left the queue would hang
  // the test instead of failing it.
  void UploadAll() {
    while (m_loader->GetQueue()->PendingLoads() > 0) m_loader->Pump();
  }

  static GLint BoundFrameBuffer() {
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    return bound;
  }

  // The first pixel of the target's texture.
  Rgba FirstTexel() {
    const Rgba texels = ReadTexture(m_target->m_texture->GetTexture(), 1, 1);
    // Cut to four bytes so that it compares equal to the one-pixel constants above.
    return Rgba(texels.begin(), texels.begin() + 4);
  }

  std::shared_ptr<KxMapEngine> m_engine;
  std::shared_ptr<KxMapTextureLoader> m_loader;
  std::unique_ptr<KxMapCanvasFBO> m_target;
};

TEST_F(KxMapCanvasFBOTest, TheFirstUpdateRequestsAViewSizedTextureAndIsReadyOnceItLoaded) {
  m_target->Update(800, 480, *m_loader);
  ASSERT_TRUE(m_target->m_texture && m_target->m_frameBuffer);
  EXPECT_FALSE(m_target->m_texture->IsLoaded());
  EXPECT_FALSE(m_target->m_ready);
  EXPECT_EQ(m_loader->GetQueue()->PendingLoads(), 1u);

  UploadAll();
  // 800 x 480 pixels of four bytes are 1,536,000 bytes.
  EXPECT_EQ(m_target->m_texture->SizeInBytes(), 1536000u);
  EXPECT_EQ(m_target->m_texture->GetImageWidth(), 800u);
  EXPECT_EQ(m_target->m_texture->GetImageHeight(), 480u);
  const auto texture = m_target->m_texture;
  // An Update with an unchanged size keeps its texture and queues nothing; it just finds the load
  // finished.
  m_target->Update(800, 480, *m_loader);
  EXPECT_TRUE(m_target->m_ready);
  EXPECT_EQ(m_target->m_texture, texture);
  EXPECT_EQ(m_loader->GetQueue()->PendingLoads(), 0u);
}

TEST_F(KxMapCanvasFBOTest, EachReadyUpdateClearsTheTargetToTransparentBlack) {
  m_target->Update(8, 4, *m_loader);
  UploadAll();
  m_target->Update(8, 4, *m_loader);
  ASSERT_TRUE(m_target->m_ready);
  m_target->StartUsing();
  // The green shows that the transparent pixel read further down comes from the next Update's
  // clear and not from what the texture held at first.
  m_device->ClearFramebuffer(0, 1, 0, 1, true);
  m_target->StopUsing();
  EXPECT_EQ(FirstTexel(), kGreen);
  m_target->Update(8, 4, *m_loader);
  EXPECT_TRUE(m_target->m_ready);
  EXPECT_EQ(FirstTexel(), kTransparent);
}

TEST_F(KxMapCanvasFBOTest, ANewSizeOrAReleasedTargetRequestsANewTexture) {
  m_target->Update(800, 480, *m_loader);
  UploadAll();
  m_target->Update(800, 480, *m_loader);
  ASSERT_TRUE(m_target->m_ready);

  auto previous = m_target->m_texture;
  // The swapped size needs the same 1,536,000 bytes, so this passes only if width and height
  // themselves are compared, not the byte count.
  m_target->Update(480, 800, *m_loader);
  EXPECT_NE(m_target->m_texture, previous);
  EXPECT_FALSE(m_target->m_ready);
  EXPECT_EQ(m_loader->GetQueue()->PendingLoads(), 1u);
  UploadAll();
  m_target->Update(480, 800, *m_loader);
  EXPECT_TRUE(m_target->m_ready);

  previous = m_target->m_texture;
  m_target->Disable();
  EXPECT_FALSE(m_target->m_texture || m_target->m_frameBuffer);
  EXPECT_TRUE(m_target->m_ready);  // left as it was
  // The size is the one used last, yet a texture is requested again because Disable dropped the
  // old one.
  m_target->Update(480, 800, *m_loader);
  EXPECT_NE(m_target->m_texture, previous);
  EXPECT_FALSE(m_target->m_ready);
}

TEST_F(KxMapCanvasFBOTest, UsingATargetNotYetLoadedLeavesTheHostsTargetBound) {
  m_target->Update(8, 4, *m_loader);
  const GLint host = BoundFrameBuffer();
  m_target->StartUsing();
  EXPECT_EQ(BoundFrameBuffer(), host);
  // Nor does stopping switch to the target the device saw bound before.
  m_target->StopUsing();
  EXPECT_EQ(BoundFrameBuffer(), host);
  // With the host's target still bound, the clear must land there, which Pixel then reads back.
  m_device->ClearFramebuffer(0, 1, 0, 1, true);
  EXPECT_EQ(Pixel(0, 0), kGreen);
}

TEST_F(KxMapCanvasFBOTest, ALoadedTargetIsBoundUntilStopUsing) {
  m_target->Update(8, 4, *m_loader);
  UploadAll();
  m_target->Update(8, 4, *m_loader);
  const GLint host = BoundFrameBuffer();
  m_target->StartUsing();
  EXPECT_NE(BoundFrameBuffer(), host);
  m_target->StopUsing();
  EXPECT_EQ(BoundFrameBuffer(), host);
}

// 65,536 x 65,536 pixels of four bytes wrap a 32-bit count to 0, and
// 40,000 x 30,000 to a fraction of what the size needs.
TEST_F(KxMapCanvasFBOTest, ASizeWhoseBytesPass32BitsMakesNoTargetWithOneWarning) {
  TopicLevelScope level("KxMapCanvas", Kx::Foundation::LogLevel_Warning);
  // 40,000 x 30,000 x 4 is 4,800,000,000 bytes, which 32 bits would hold as 505,032,704: a
  // believable size, where the first pair's 0 is easily noticed.
  for (const auto& size : {std::make_pair(65536u, 65536u), std::make_pair(40000u, 30000u)}) {
    SCOPED_TRACE(size.first);
    // A new capture for each size: three frames of one size warn once, and the next size warns
    // again.
    LogCapture log;
    for (int frame = 0; frame < 3; ++frame) {
      m_target->Update(size.first, size.second, *m_loader);
      EXPECT_FALSE(m_target->m_texture || m_target->m_frameBuffer);
      EXPECT_FALSE(m_target->m_ready);
    }
    EXPECT_EQ(log.Count("does not fit in memory"), 1u);
    EXPECT_EQ(m_loader->GetQueue()->PendingLoads(), 0u);
  }
  // A size that fits makes the target again.
  m_target->Update(8, 4, *m_loader);
  EXPECT_TRUE(m_target->m_texture);
}

}  // namespace
