#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Engine/KxMapEngine.h"
#include "RenderEngine/Proxy/KxMapTextureLoader.h"
#include "RenderEngine/Gpu/KxMapTextureLoaderQueue.h"
#include "support/LogCapture.h"
#include "support/ViewFixture.h"

using Kx::Test::LogCapture;
using Kx::Test::TopicLevelScope;
using RBO = IKxMapEngine::RenderBufferObject;
using Rgba = std::vector<uint8_t>;
using View = IKxMapEngine::View;

namespace {

const Rgba kRed = {255, 0, 0, 255};
const Rgba kGreen = {0, 255, 0, 255};
const Rgba kBlue = {0, 0, 255, 255};

const RBO* Handle(uintptr_t value) { return reinterpret_cast<const RBO*>(value); }

class KxMapEngineRenderBuffersTest : public Kx::Test::ViewFixture {
 protected:
  void SetUp() override {
    ViewFixture::SetUp();
    if (HasFatalFailure()) return;
    m_conf = m_engine->GetDefaultConfig();
    Configure(m_conf, R"({"view": {"defaults": {"show_sky": false}, "ground_color": "#ff0000ff"}})");
    m_view = MakeView(m_conf, 8, 8);
    ASSERT_TRUE(m_view);
    m_engine->Update(0);
    // Whatever the engine and the view loaded goes up first.
    UploadAll();
  }

  void UploadAll() {
    while (m_engine->GetTextureLoader()->GetQueue()->PendingLoads() > 0) m_engine->GetTextureLoader()->Pump();
  }

  int Status(const RBO* object) const { return m_engine->GetRenderBufferObjectStatus(object); }

  Rgba SnapshotPixel(int x, int y) {
    const KxBitmap bitmap = m_engine->GetBitmapSnapshot(x, y, 1, 1);
    return Rgba(bitmap.GetPixels().get(), bitmap.GetPixels().get() + 4);
  }

  std::shared_ptr<IKxMapEngine::Conf> m_conf;
  const View* m_view = nullptr;
};

TEST_F(KxMapEngineRenderBuffersTest, HandlesCountFromOneAndAreNeverReused) {
  EXPECT_EQ(m_engine->CreateRenderBufferObject(4, 4), Handle(1));
  EXPECT_EQ(m_engine->CreateRenderBufferObject(4, 4), Handle(2));
  EXPECT_TRUE(m_engine->DeleteRenderBufferObject(Handle(1)));
  EXPECT_FALSE(m_engine->DeleteRenderBufferObject(Handle(1)));
  EXPECT_EQ(m_engine->CreateRenderBufferObject(4, 4), Handle(3));
  EXPECT_EQ(Status(Handle(1)), 0);
  EXPECT_EQ(Status(Handle(3)), 1);
}

TEST_F(KxMapEngineRenderBuffersTest, OnlyTheFrameOfOneViewMovesObjectsOn) {
  const RBO* object = m_engine->CreateRenderBufferObject(8, 8);
  EXPECT_FALSE(m_engine->BindRenderBufferObject(object));  // created, not ready
  m_engine->Render();
  m_engine->Render();
  EXPECT_EQ(Status(object), 1);
  m_engine->Render(m_view);
  EXPECT_EQ(Status(object), 2);
  EXPECT_FALSE(m_engine->UnBindRenderBufferObject(object));
  EXPECT_TRUE(m_engine->BindRenderBufferObject(object));
  m_engine->Render();
  EXPECT_EQ(Status(object), 3);
  m_engine->Render(m_view);
  EXPECT_EQ(Status(object), 4);
}

// The render-buffer textures upload one a frame here, so the third object's
// texture is still waiting when its bind is asked for.
TEST_F(KxMapEngineRenderBuffersTest, ABindWaitsForTheTextureToUpload) {
  m_engine = CreateEngine(EngineConfWith(R"({"texture_load_speed": 1})"));
  ASSERT_TRUE(m_engine);
  m_view = MakeView(m_conf, 8, 8);
  UploadAll();
  const RBO* first = m_engine->CreateRenderBufferObject(8, 8);
  m_engine->CreateRenderBufferObject(8, 8);
  const RBO* third = m_engine->CreateRenderBufferObject(8, 8);
  m_engine->Render(m_view);  // uploads the first
  ASSERT_EQ(Status(third), 2);
  ASSERT_EQ(Status(first), 2);
  EXPECT_TRUE(m_engine->BindRenderBufferObject(third));
  EXPECT_FALSE(m_engine->BindRenderBufferObject(third));
  EXPECT_FALSE(m_engine->UnBindRenderBufferObject(third));
  m_engine->Render(m_view);  // uploads the second
  EXPECT_EQ(Status(third), 3);
  m_engine->Render(m_view);  // uploads the third, then binds it
  EXPECT_EQ(Status(third), 4);
  EXPECT_FALSE(m_engine->BindRenderBufferObject(third));
  EXPECT_TRUE(m_engine->UnBindRenderBufferObject(third));
  EXPECT_EQ(Status(third), 5);
  m_engine->Render(m_view);
  EXPECT_EQ(Status(third), 2);
}

TEST_F(KxMapEngineRenderBuffersTest, ABoundObjectTakesTheViewsDrawingUntilUnbound) {
  m_device->ClearFramebuffer(0, 0, 1, 1, true);
  const RBO* object = m_engine->CreateRenderBufferObject(8, 8);
  m_engine->Render(m_view);
  ASSERT_TRUE(m_engine->BindRenderBufferObject(object));
  Configure(m_conf, R"({"view": {"ground_color": "#00ff00ff"}})");
  m_engine->Render(m_view);
  ASSERT_EQ(Status(object), 4);
  // The snapshot reads the bound target: the object's texture.
  EXPECT_EQ(SnapshotPixel(3, 3), kGreen);
  EXPECT_EQ(Pixel(3, 3), kRed);  // the frame before the bind

  // Reading the host's target above bound it; unbinding goes back to it.
  ASSERT_TRUE(m_engine->UnBindRenderBufferObject(object));
  m_engine->Render(m_view);
  EXPECT_EQ(Status(object), 2);
  EXPECT_EQ(SnapshotPixel(3, 3), kGreen);
  EXPECT_EQ(Pixel(3, 3), kGreen);
}

// A bound object, deleted, is forgotten at once and unbound at the next
// frame before it goes: the host's own target is bound again, the frame
// draws into it without a GL error and a snapshot reads it; the device's
// stack of saved bindings holds nothing stale for the next object.
TEST_F(KxMapEngineRenderBuffersTest, DeletingABoundObjectGivesTheHostItsTargetBack) {
  for (const bool unbindAsked : {false, true}) {
    SCOPED_TRACE(unbindAsked ? "unbind requested" : "bound");
    GLint host = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &host);
    const RBO* object = m_engine->CreateRenderBufferObject(8, 8);
    m_engine->Render(m_view);
    ASSERT_TRUE(m_engine->BindRenderBufferObject(object));
    m_engine->Render(m_view);
    ASSERT_EQ(Status(object), 4);
    if (unbindAsked) ASSERT_TRUE(m_engine->UnBindRenderBufferObject(object));
    EXPECT_TRUE(m_engine->DeleteRenderBufferObject(object));
    EXPECT_EQ(Status(object), 0);
    EXPECT_FALSE(m_engine->UnBindRenderBufferObject(object));

    Configure(m_conf, unbindAsked ? R"({"view": {"ground_color": "#0000ffff"}})"
                                  : R"({"view": {"ground_color": "#00ff00ff"}})");
    const Rgba ground = unbindAsked ? kBlue : kGreen;
    LogCapture log;
    m_engine->Render(m_view);
    GLint bound = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(bound, host);
    EXPECT_EQ(GlCalls(log), std::vector<std::string>());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(SnapshotPixel(3, 3), ground);
    EXPECT_EQ(Pixel(3, 3), ground);

    // The next object binds and unbinds back to the host's target.
    const RBO* next = m_engine->CreateRenderBufferObject(8, 8);
    m_engine->Render(m_view);
    ASSERT_TRUE(m_engine->BindRenderBufferObject(next));
    m_engine->Render(m_view);
    ASSERT_TRUE(m_engine->UnBindRenderBufferObject(next));
    m_engine->Render(m_view);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(bound, host);
    EXPECT_TRUE(m_engine->DeleteRenderBufferObject(next));
    m_engine->Render(m_view);
  }
}

TEST_F(KxMapEngineRenderBuffersTest, ASnapshotIsTheHostsOwnReadOfTheTarget) {
  // The view covers all but the first column of the target.
  const View* view = m_engine->CreateView(m_conf, 1, 0, kWidth - 1, kHeight, 160, 1);
  m_device->ClearFramebuffer(0, 0, 1, 1, true);
  m_engine->Update(0);
  m_engine->Render(view);

  const KxBitmap corner = m_engine->GetBitmapSnapshot(0, 0, 2, 1);
  EXPECT_EQ(corner.GetWidth(), 2u);
  EXPECT_EQ(corner.GetHeight(), 1u);
  EXPECT_EQ(corner.GetSize(), 8u);
  EXPECT_EQ(corner.GetFormat(), Kx::Graphics::eColorFormat_RGBA);
  Rgba expected = kBlue;
  expected.insert(expected.end(), kRed.begin(), kRed.end());
  EXPECT_EQ(Rgba(corner.GetPixels().get(), corner.GetPixels().get() + 8), expected);

  const KxBitmap whole = m_engine->GetBitmapSnapshot(0, 0, kWidth, kHeight);
  ASSERT_EQ(whole.GetSize(), uint32_t(kWidth * kHeight * 4));
  EXPECT_EQ(Rgba(whole.GetPixels().get(), whole.GetPixels().get() + whole.GetSize()), m_target->ReadRGBA());
}

// Parts of a rectangle the device cannot read stay zero, never old memory.
TEST_F(KxMapEngineRenderBuffersTest, ASnapshotTheDeviceRefusesIsZeroFilled) {
  // The far corner passes the largest GL coordinate.
  const KxBitmap beyond = m_engine->GetBitmapSnapshot(INT32_MAX - 1, 0, 3, 2);
  ASSERT_EQ(beyond.GetSize(), 24u);
  EXPECT_EQ(Rgba(beyond.GetPixels().get(), beyond.GetPixels().get() + 24), Rgba(24, 0));
}

// A negative corner would reach the device as a huge unsigned one; a size
// whose bytes pass 32 bits would wrap (65,536 x 65,536 to 0).
TEST_F(KxMapEngineRenderBuffersTest, RectanglesThatCannotBeReadGiveAnEmptyBitmapAndAnError) {
  TopicLevelScope level("KxMapEngine", Kx::Foundation::LogLevel_Error);
  const struct {
    int x, y;
    unsigned width, height;
  } cases[] = {{-1, 0, 2, 2}, {0, -5, 2, 2}, {0, 0, 65536, 65536}, {0, 0, 40000, 30000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " " + std::to_string(c.width));
    LogCapture log;
    const KxBitmap bitmap = m_engine->GetBitmapSnapshot(c.x, c.y, c.width, c.height);
    EXPECT_EQ(bitmap.GetSize(), 0u);
    EXPECT_EQ(bitmap.GetWidth(), 0u);
    EXPECT_EQ(bitmap.GetHeight(), 0u);
    EXPECT_FALSE(bitmap.GetPixels());
    EXPECT_EQ(log.Count("GetBitmapSnapshot"), 1u);
  }
}

TEST_F(KxMapEngineRenderBuffersTest, AnObjectWhoseBytesPass32BitsIsNotMade) {
  TopicLevelScope level("KxMapEngine", Kx::Foundation::LogLevel_Error);
  LogCapture log;
  EXPECT_EQ(m_engine->CreateRenderBufferObject(65536, 65536), nullptr);
  EXPECT_EQ(m_engine->CreateRenderBufferObject(40000, 30000), nullptr);
  EXPECT_EQ(log.Count("CreateRenderBufferObject"), 2u);
  EXPECT_EQ(m_engine->GetTextureLoader()->GetQueue()->PendingLoads(), 0u);
  // The counter did not move.
  EXPECT_EQ(m_engine->CreateRenderBufferObject(1, 1), Handle(1));
}

}  // namespace
