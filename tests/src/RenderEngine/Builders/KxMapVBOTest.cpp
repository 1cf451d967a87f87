/*
 * Follows vertex and index buffers from filling on a worker thread, through the upload by Bake on
 * the rendering thread, to the release of their GL buffers. Draw puts a baked buffer on the target
 * so that a pixel shows what the GPU holds, while VboBytes shows what the statistics count. A
 * buffer object dropped off the rendering thread leaves its GL buffer in the device's graveyard,
 * and prune, called where the GL context is, deletes it.
 */
#include "RenderEngine/Builders/KxMapVBO.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <thread>

#include "RenderEngine/Builders/KxMapIBO.h"
#include "RenderInterface/GLES/GLESGpuBuffer.h"
#include "RenderInterface/GpuBufferGraveyard.h"
#include "foundation/Topic.h"
#include "support/GlesDeviceFixture.h"

using namespace Kx::Graphics;
using Kx::Test::LogCapture;

namespace {

class KxMapVBOTest : public Kx::Test::GlesDeviceFixture {
 protected:
  using Vbo = KxMapVBO<ColourVertex>;

  // The figure comes from a shared instance that other buffers count in too, so the tests compare
  // differences and not absolute values.
  static int64_t VboBytes() { return KxMapStatistics::Instance()->GPUVboFootprint(); }
  static GLuint Name(const std::shared_ptr<GpuBuffer>& buffer) {
    // The cast holds because the fixture's device is a GLES one. The buffer must exist, so call
    // this only after Bake.
    return static_cast<const GLESGpuBuffer&>(*buffer).m_buffer;
  }
  // A full-target quad of one colour, as a builder fills it.
  static std::shared_ptr<Vbo::Geometry> Quad(uint8_t r, uint8_t g, uint8_t b) {
    // Corners in triangle strip order: vertices 0, 1, 2 cover the lower left half and 1, 2, 3 the
    // upper right.
    return std::make_shared<Vbo::Geometry>(Vbo::Geometry{
        {-1, -1, r, g, b, 255}, {1, -1, r, g, b, 255}, {-1, 1, r, g, b, 255}, {1, 1, r, g, b, 255}});
  }
  void Draw(const Vbo& vbo, const KxMapIBO* ibo = nullptr) {
    auto program = MakeColourProgram();
    auto layout = MakeColourLayout(*program);
    // Without depth test and culling, the pixels depend on the buffers alone and not on winding or
    // earlier draws.
    m_device->SetDepthBufferParam(false, false, eCompareFunction_Always);
    m_device->SetCullFaceParam(eCullFaceOption_None);
    m_device->BindGpuProgram(program);
    // In GLES 2 an attribute pointer refers to the array buffer bound when it is set, so the
    // vertex buffer is bound before the layout.
    m_device->BindGpuBuffer(vbo.GetGpuBuffer());
    m_device->BindInputLayout(layout);
    if (ibo) {
      m_device->BindGpuBuffer(ibo->GetGpuBuffer());
      m_device->DrawIndexed(ibo->PrimitiveType(), 0, ibo->Count());
      m_device->UnbindGpuBuffer(ibo->GetGpuBuffer());
    } else {
      m_device->DrawArray(ePrimitiveTopology_TriangleStrip, 0, vbo.Count());
    }
    m_device->UnbindInputLayout(layout);
    m_device->UnbindGpuBuffer(vbo.GetGpuBuffer());
    m_device->UnbindGpuProgram(program);
  }
};

TEST_F(KxMapVBOTest, FilledOnAWorkerThreadBakesOnceOnTheRenderingThread) {
  std::shared_ptr<Vbo> vbo;
  // The constructor runs on a thread without a GL context, so it may only keep the vertices. The
  // join below makes vbo readable here.
  std::thread builder([&] { vbo = std::make_shared<Vbo>(m_device, Quad(0, 255, 0)); });
  builder.join();
  EXPECT_EQ(vbo->Count(), 4u);
  EXPECT_FALSE(vbo->GetGpuBuffer());

  const int64_t before = VboBytes();
  vbo->Bake();
  ASSERT_TRUE(vbo->GetGpuBuffer());
  EXPECT_FALSE(vbo->GetVertices()) << "the CPU copy is freed at upload";
  EXPECT_EQ(VboBytes() - before, int64_t(4 * sizeof(ColourVertex)));
  const auto buffer = vbo->GetGpuBuffer();
  // A second Bake keeps the same buffer and does not count its bytes again.
  vbo->Bake();
  EXPECT_EQ(vbo->GetGpuBuffer(), buffer);
  EXPECT_EQ(VboBytes() - before, int64_t(4 * sizeof(ColourVertex)));
  Draw(*vbo);
  EXPECT_EQ(Pixel(30, 30), (std::vector<uint8_t>{0, 255, 0, 255}));

  // After baking, Update rewrites the GPU buffer.
  vbo->Update(std::make_shared<Vbo::Geometry>(Vbo::Geometry{{1, -1, 0, 0, 255, 255},
                                                            {-1, 1, 0, 0, 255, 255},
                                                            {1, 1, 0, 0, 255, 255}}),
              1);
  // Vertices 1 to 3 are now blue and only the corner at (-1, -1) is still green. The strip's
  // second triangle uses just the blue ones, so the pixel read there is pure blue.
  Draw(*vbo);
  EXPECT_EQ(Pixel(60, 60), (std::vector<uint8_t>{0, 0, 255, 255}));
}

TEST_F(KxMapVBOTest, BakedBufferDroppedOnAWorkerIsDeletedByThePruneOnTheRenderingThread) {
  auto vbo = std::make_shared<Vbo>(m_device, Quad(255, 0, 0));
  vbo->Bake();
  // Read now, since the name is the only way to ask GL about the buffer once its owner is gone.
  const GLuint name = Name(vbo->GetGpuBuffer());
  ASSERT_TRUE(glIsBuffer(name));
  const int64_t before = VboBytes();
  // The worker has no GL context: the GL buffer must survive its release.
  std::thread owner([held = std::move(vbo)]() mutable { held.reset(); });
  owner.join();
  // The bytes leave the statistics at release, before the GL buffer itself is deleted.
  EXPECT_EQ(before - VboBytes(), int64_t(4 * sizeof(ColourVertex)));
  EXPECT_TRUE(glIsBuffer(name));
  m_device->GetGpuBufferGraveyard()->prune();
  EXPECT_FALSE(glIsBuffer(name));
}

TEST_F(KxMapVBOTest, OnlyTheLastOwnerOfABakedBufferParksIt) {
  auto vbo = std::make_unique<Vbo>(m_device, Quad(255, 0, 0));
  vbo->Bake();
  // A second owner that outlives the vertex buffer object.
  std::shared_ptr<GpuBuffer> elsewhere = vbo->GetGpuBuffer();
  vbo.reset();
  EXPECT_EQ(elsewhere.use_count(), 1) << "a shared buffer is not parked";
  const GLuint name = Name(elsewhere);
  // The last reference goes on the rendering thread, so the GL buffer is deleted at once, with no
  // prune.
  elsewhere.reset();
  EXPECT_FALSE(glIsBuffer(name));
}

TEST_F(KxMapVBOTest, UnbakedBuffersAndTheirStatistics) {
  int64_t before = VboBytes();
  {
    // Empty geometry and a null pointer are both accepted: Bake makes no buffer and counts
    // nothing.
    Vbo empty(m_device, std::make_shared<Vbo::Geometry>());
    empty.Bake();
    EXPECT_FALSE(empty.GetGpuBuffer());
    Vbo none(m_device, std::shared_ptr<Vbo::Geometry>());
    none.Bake();
    EXPECT_FALSE(none.GetGpuBuffer());
  }
  EXPECT_EQ(VboBytes(), before);
  // Destroyed before Bake: no push, and the figure, which never counted it,
  // stays where it was.
  { Vbo unbaked(m_device, Quad(1, 2, 3)); }
  { Vbo crumbsNeverDrawn(m_device, 600, 3); }
  EXPECT_EQ(VboBytes(), before);

  // Built from a vertex count and a usage: five zeroed vertices to be filled in later by Update.
  Vbo crumbs(m_device, 5, 3);
  EXPECT_EQ(crumbs.Usage(), 3u);
  EXPECT_EQ(crumbs.GetVertices()->at(4).r, 0);
  // Two vertices from index 3 fill 3 and 4, just up to the end of the five.
  auto two = std::make_shared<Vbo::Geometry>(2, ColourVertex{7, 7, 9, 9, 9, 9});
  crumbs.Update(two, 3);
  EXPECT_EQ(crumbs.GetVertices()->at(4).r, 9);
  Kx::Foundation::Topic("KxMapVBO").SetLevel(Kx::Foundation::LogLevel_Error);
  LogCapture capture;
  auto three = std::make_shared<Vbo::Geometry>(3, ColourVertex{1, 1, 1, 1, 1, 1});
  // Three from index 3 would need six places. A debug build dies in a child process; with NDEBUG
  // the call runs here, logs an error and leaves the vertices as they were.
  EXPECT_DEBUG_DEATH(crumbs.Update(three, 3), "beyond");
#ifdef NDEBUG
  EXPECT_TRUE(capture.Contains("LogLevel_Error(KxMapVBO): KxMapVBO::Update of 3 vertices from 3"));
  EXPECT_EQ(crumbs.GetVertices()->at(3).r, 9);
#endif
  // An owner that keeps the shared vector passes it back after editing it in
  // place (the sky's moon does): the buffer copies it onto itself.
  auto shared = Quad(1, 2, 3);
  Vbo owner(m_device, shared);
  (*shared)[2].r = 200;
  owner.Update(shared, 0);
  EXPECT_EQ(owner.GetVertices()->at(2).r, 200);
  // Every vertex type shares one log topic, so the level set above holds for all instantiations.
  EXPECT_EQ(&Vbo::VBOTopic(), &KxMapVBO<int>::VBOTopic());
  EXPECT_EQ(Vbo::VBOTopic().GetName(), "KxMapVBO");
}

TEST_F(KxMapVBOTest, IndexBufferBakesOnceAndParksItsBufferWhenDroppedOnAWorker) {
  auto vbo = std::make_shared<Vbo>(m_device, Quad(0, 0, 255));
  vbo->Bake();
  std::shared_ptr<KxMapIBO> ibo;
  std::thread builder([&] {
    ibo = std::make_shared<KxMapIBO>(m_device);
    for (unsigned short i : {0, 1, 2, 3}) ibo->Add(i);
  });
  builder.join();
  EXPECT_EQ(ibo->PrimitiveType(), ePrimitiveTopology_TriangleStrip);
  const int64_t before = VboBytes();
  EXPECT_EQ(ibo->Count(), 4u);
  ibo->Bake();
  ibo->Bake();
  EXPECT_EQ(ibo->Count(), 4u);
  // Four 16-bit indices make 8 bytes, counted in the same figure as vertex buffers.
  EXPECT_EQ(VboBytes() - before, 8);
  Draw(*vbo, ibo.get());
  EXPECT_EQ(Pixel(5, 60), (std::vector<uint8_t>{0, 0, 255, 255}));

  const GLuint name = Name(ibo->GetGpuBuffer());
  std::thread owner([held = std::move(ibo)]() mutable { held.reset(); });
  owner.join();
  // The figure was taken after the vertex buffer was baked, so only the index buffer's bytes come
  // and go here.
  EXPECT_EQ(VboBytes(), before);
  EXPECT_TRUE(glIsBuffer(name)) << "deleted off the rendering thread";
  m_device->GetGpuBufferGraveyard()->prune();
  EXPECT_FALSE(glIsBuffer(name));

  // Shared indices count from construction; an empty buffer never bakes.
  // Neither ever counted in the figure, so neither takes from it.
  {
    KxMapIBO shared(m_device, std::make_shared<std::vector<uint16_t> >(300, 0));
    EXPECT_EQ(shared.Count(), 300u);
    KxMapIBO empty(m_device);
    empty.Bake();
    EXPECT_FALSE(empty.GetGpuBuffer());
  }
  EXPECT_EQ(VboBytes(), before);
}

}  // namespace
