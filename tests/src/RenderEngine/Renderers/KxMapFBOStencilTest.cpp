// Off-screen frame buffers and the stencil helper on the real driver.
#include <gtest/gtest.h>

#include "RenderEngine/Gpu/KxMapStencilObject.h"
#include "RenderEngine/Gpu/KxBitmap.h"
#include "RenderEngine/Gpu/KxMapFBO.h"
#include "RenderEngine/Renderers/KxMapShdrU003.h"
#include "RenderEngine/Renderers/KxMapUse.h"
#include "support/ShaderFixture.h"

using namespace Kx::Graphics;
using Kx::math::Matrix;

namespace {

using Rgba = std::vector<uint8_t>;
using Program = KxMapShdrU003<false, false>;

class KxMapFBOStencilTest : public Kx::Test::ShaderFixture {
 protected:
  void SetUp() override {
    ShaderFixture::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so without this check
    // the program would be created on a fixture that is not ready.
    if (HasFatalFailure()) return;
    m_program = Program::Create(m_proxy, m_device);
  }
  // Fills the clip-space rectangle [x0, x1] x [y0, y1] with a colour.
  void Fill(float x0, float y0, float x1, float y1, const KxMapColor& colour) {
    KxMapUse<Program> use(m_program);
    m_program->SetColor(colour);
    m_program->SetProjection(Matrix<float>());
    m_program->SetModelView(Matrix<float>());
    // With both matrices left at their default the corners are used as clip coordinates. Their
    // order is bottom left, bottom right, top left, top right, so the strip's two triangles cover
    // the whole rectangle.
    m_program->SetBufferObject(MakeBytesBuffer({x0, y0, 0, x1, y0, 0, x0, y1, 0, x1, y1, 0}));
    m_program->DrawArray(ePrimitiveTopology_TriangleStrip, 0, 4);
  }
  // RGBA of one pixel of the current target.
  Rgba Read(unsigned x, unsigned y) {
    auto pixels = std::make_shared<std::vector<unsigned char>>(4);
    m_device->ReadPixels(x, y, 1, 1, pixels);
    return *pixels;
  }

  std::shared_ptr<Program> m_program;
};

TEST_F(KxMapFBOStencilTest, GeometryDrawnIntoTheFrameBufferReadsBackAndLeavesTheScreenAlone) {
  PlainState();
  auto texture = MakeTexture(16, 16, 0, 0, 0, 0);
  // A matrix that the frame buffer replaces by the device's.
  texture->SetTextureMatrix(Matrix<float>(Kx::math::Scale<float>(0.5f, 0.5f, 1)));
  // No frame buffer exists until a loaded texture is attached.
  auto fbo = std::make_shared<KxMapFBO>(m_device, 0, 0);
  EXPECT_FALSE(fbo->HasFrameBuffer());
  ASSERT_TRUE(fbo->SetFBOTexture(texture));
  EXPECT_TRUE(fbo->HasFrameBuffer());
  EXPECT_EQ(texture->GetTextureMatrix().m[0], 1.0f);
  EXPECT_EQ(texture->GetTextureMatrix().kind, Kx::math::matrix_type::General);
  {
    // The inner scope ends the use of the frame buffer before the screen is read below.
    KxMapUse<KxMapFBO> use(fbo);
    // The viewport has to match the 16 by 16 texture: clip x from -1 to 0 then covers columns 0 to
    // 7, so column 2 turns red and column 12 keeps the blue of the clear.
    m_device->SetViewPort(0, 0, 16, 16);
    m_device->ClearFramebuffer(0, 0, 1, 1, true);
    Fill(-1, -1, 0, 1, KxMapColor(255, 0, 0, 255));  // the left half
    EXPECT_EQ(Read(2, 8), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(Read(12, 8), (Rgba{0, 0, 255, 255}));
  }
  m_device->SetViewPort(0, 0, kWidth, kHeight);
  // The same coordinates read red from the texture, so black here shows that neither the clear nor
  // the fill reached the screen.
  EXPECT_EQ(Pixel(2, 8), (Rgba{0, 0, 0, 255}));
}

TEST_F(KxMapFBOStencilTest, TextureNotLoadedYetIsRefusedAndMakesNothing) {
  auto pending = std::make_shared<KxMapTexture>(m_device, KxMapTexture::eMipPolicy_Disable,
                                                eSamplerAddressMode_Clamp, false);
  std::shared_ptr<KxMapTexture> none;
  KxMapFBO fbo(m_device, 0, 0);
  // An unloaded texture and a null one both give false, and neither leaves a frame buffer behind.
  EXPECT_FALSE(fbo.SetFBOTexture(pending));
  EXPECT_FALSE(fbo.SetFBOTexture(none));
  EXPECT_FALSE(fbo.HasFrameBuffer());
  fbo.StartUsing();  // nothing to bind: drawing stays on the screen
  PlainState();
  Fill(-1, -1, 1, 1, KxMapColor(0, 255, 0, 255));
  fbo.StopUsing();
  EXPECT_EQ(Pixel(32, 32), (Rgba{0, 255, 0, 255}));
}

TEST_F(KxMapFBOStencilTest, MarkedAreaMasksLaterDrawingUntilTheMaskDrawsEverywhere) {
  PlainState();
  KxMapStencilObject stencil(m_device);  // queues the clear
  stencil.StartUsing();
  stencil.SetMask(KxMapStencilObject::StencilState_Mark);
  Fill(-0.5f, -0.5f, 0.5f, 0.5f, KxMapColor(255, 0, 0, 255));  // invisible, marks
  stencil.SetMask(KxMapStencilObject::StencilState_Outside);
  Fill(-1, -1, 1, 1, KxMapColor(0, 255, 0, 255));
  // Pixel (32, 32) lies in the marked square and (4, 4) outside it. Black rather than red or green
  // shows that marking wrote no colour and that the later fill was masked.
  EXPECT_EQ(Pixel(32, 32), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(Pixel(4, 4), (Rgba{0, 255, 0, 255}));

  stencil.SetMask(KxMapStencilObject::StencilState_Everywhere);
  Fill(-1, -1, 1, 1, KxMapColor(0, 0, 255, 255));
  EXPECT_EQ(Pixel(32, 32), (Rgba{0, 0, 255, 255}));
  EXPECT_EQ(Pixel(4, 4), (Rgba{0, 0, 255, 255}));

  // After a reset nothing is marked any more.
  stencil.Reset();
  // This mask kept green off the centre before, so yellow arriving there shows that the marks are
  // gone.
  stencil.SetMask(KxMapStencilObject::StencilState_Outside);
  Fill(-1, -1, 1, 1, KxMapColor(255, 255, 0, 255));
  EXPECT_EQ(Pixel(32, 32), (Rgba{255, 255, 0, 255}));

  stencil.StopUsing();
  // While the stencil was in use a fill under this mask stayed invisible. White showing up means
  // that SetMask has no effect after StopUsing.
  stencil.SetMask(KxMapStencilObject::StencilState_Mark);
  Fill(-1, -1, 1, 1, KxMapColor(255, 255, 255, 255));
  EXPECT_EQ(Pixel(32, 32), (Rgba{255, 255, 255, 255}));
}

}  // namespace
