#include "RenderEngine/Renderers/KxMapOverlayRenderer.h"

#include <gtest/gtest.h>

#include "RenderEngine/Engine/KxMapCanvasFBO.h"
#include "RenderEngine/Renderers/KxMapShaderPack.h"
#include "support/ImageCompare.h"
#include "support/RendererFixture.h"

namespace {

using Kx::Test::GlCall;

class KxMapOverlayRendererTest : public Kx::Test::RendererFixture {
 protected:
  void SetUp() override {
    RendererFixture::SetUp();
    if (HasFatalFailure()) return;
    m_renderer = std::make_shared<KxMapOverlayRenderer>(m_device);
  }

  std::shared_ptr<KxMapOverlayRenderer> m_renderer;
};

// The highlight tint "#ffffff7f" at blend value 1 over the ground, on the
// whole viewport whatever its size; at blend value 0 its alpha is 0 and
// nothing is drawn.
TEST_F(KxMapOverlayRendererTest, TintsTheWholeViewportAndSkipsATransparentColour) {
  BeginFrame();
  m_renderer->Render(m_shaderPack, KxMapColor(255, 255, 255, 0));
  EXPECT_TRUE(m_recorder->Calls(GlCall::eDraw | GlCall::eBind).empty());

  m_renderer->Render(m_shaderPack, KxMapColor(255, 255, 255, 0x7f));
  EXPECT_EQ(m_recorder->CallTexts(GlCall::eDraw), (std::vector<std::string>{"DrawArray(2, 0, 6)"}));
  EXPECT_TRUE(Kx::Test::RectHasColour(Picture(), 0, 0, kWidth, kHeight, std::array<uint8_t, 3>{245, 242, 237}, 2));

  // A smaller viewport is covered exactly.
  BeginFrame();
  m_device->SetViewPort(16, 8, 32, 24);
  m_renderer->Render(m_shaderPack, KxMapColor(255, 255, 255, 0x7f));
  const auto image = Picture();
  EXPECT_TRUE(Kx::Test::RectHasColour(image, 16, kHeight - 32, 32, 24, std::array<uint8_t, 3>{245, 242, 237}, 2));
  EXPECT_TRUE(Kx::Test::RectHasColour(image, 15, kHeight - 32, 1, 24, Kx::Test::kGround, 0));
  EXPECT_TRUE(Kx::Test::RectHasColour(image, 16, kHeight - 33, 32, 1, Kx::Test::kGround, 0));
}

// Overlay alpha 0.65 gives the colour (255, 255, 255, 165): an opaque red
// texel of the target over the ground reads 35 % ground, 65 % red.
TEST_F(KxMapOverlayRendererTest, ComposesTheTargetWithTheOverlayAlpha) {
  KxMapCanvasFBO target(m_device);
  target.m_texture = MakeTexture(4, 4, 255, 0, 0, 255);
  target.m_ready = true;
  BeginFrame();
  m_renderer->RenderFBO(target, m_shaderPack, 0.65f);
  EXPECT_TRUE(Kx::Test::RectHasColour(Picture(), 0, 0, kWidth, kHeight, std::array<uint8_t, 3>{248, 81, 78}, 2));
  EXPECT_EQ(m_recorder->CallTexts(GlCall::eDraw), (std::vector<std::string>{"DrawArray(2, 0, 6)"}));
  EXPECT_EQ(m_recorder->Count("BindTexture"), 1u);

  // Alpha 0, or a target not ready, draws nothing.
  BeginFrame();
  m_renderer->RenderFBO(target, m_shaderPack, 0.0f);
  target.m_ready = false;
  m_renderer->RenderFBO(target, m_shaderPack, 0.65f);
  EXPECT_TRUE(m_recorder->Calls(GlCall::eDraw | GlCall::eBind).empty());
  EXPECT_TRUE(Kx::Test::RectHasColour(Picture(), 0, 0, kWidth, kHeight, Kx::Test::kGround, 0));
}

}  // namespace
