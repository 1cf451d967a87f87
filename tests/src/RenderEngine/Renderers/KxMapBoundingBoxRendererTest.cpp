// The debug boxes of visible objects on the real device: nothing with the
// built-in transparent colour, a buffer in an object's first visible frame
// and its box from the second, hidden objects skipped, and bounds that
// outgrow their buffer drawn whole from a buffer of their size.
#include "RenderEngine/Renderers/KxMapBoundingBoxRenderer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "RenderEngine/Builders/KxMapVBO.h"
#include "RenderEngine/Culling/KxMapVisibleObjectList.h"
#include "RenderEngine/Engine/BoundingBoxDisplayConfig.h"
#include "RenderEngine/Renderers/KxMapShaderPack.h"
#include "src/RenderEngine/Culling/CullTestObjects.h"
#include "support/CameraManagerFixture.h"
#include "support/RendererFixture.h"

namespace {

using Kx::Test::GlCall;

const std::array<uint8_t, 3> kRed = {255, 0, 0};

class KxMapBoundingBoxRendererTest : public Kx::Test::RendererFixture {
 protected:
  // A visible object whose rectangle spans the clip-space corners.
  std::shared_ptr<KxMapCullObjectPresentation> Visible(float x0, float y0, float x1, float y1) {
    auto object = Kx::Test::RectObject(x0, y0, x1, y1);
    object->SetTransitionDuration(0);
    auto presentation = Kx::Test::Place(object);
    presentation->SetCulled(false);
    m_list.push_back(presentation);
    return presentation;
  }
  // One frame of the renderer over the ground.
  void Frame(const KxMapBoundingBoxRenderer& renderer) {
    BeginFrame();
    renderer.Render(m_device, m_list);
  }
  // Whether the pixel of clip point (x, y) is red.
  bool RedAt(float x, float y) {
    const auto image = Picture();
    const uint32_t column = uint32_t((x + 1) / 2 * kWidth);
    const uint32_t row = kHeight - 1 - uint32_t((y + 1) / 2 * kHeight);
    return Kx::Test::RectHasColour(image, column, row, 1, 1, kRed, 2);
  }

  std::shared_ptr<KxMapConf> m_conf = Kx::Test::MakeViewConf();
  KxMapVisibleObjectList m_list{m_conf};
};

TEST_F(KxMapBoundingBoxRendererTest, TheBuiltInTransparentColourBindsNoProgram) {
  const KxMapBoundingBoxRenderer renderer(m_shaderPack->m_plain.m_4003, BoundingBoxDisplayConfig().m_projectedBoxColor);
  const auto presentation = Visible(-0.5f, -0.5f, 0.5f, 0.5f);
  Frame(renderer);
  Frame(renderer);
  EXPECT_TRUE(m_recorder->Calls().empty());
  EXPECT_FALSE(presentation->DynamicBoundingBoxVBO());
}

TEST_F(KxMapBoundingBoxRendererTest, AnObjectGetsItsBufferInItsFirstVisibleFrameAndItsBoxFromTheSecond) {
  const KxMapBoundingBoxRenderer renderer(m_shaderPack->m_plain.m_4003, KxMapColor(255, 0, 0, 255));
  const auto shown = Visible(-0.5f, -0.5f, 0.5f, 0.5f);
  const auto culled = Visible(0.6f, 0.6f, 0.9f, 0.9f);
  culled->SetCulled(true);

  Frame(renderer);
  EXPECT_TRUE(m_recorder->Calls(GlCall::eDraw).empty());
  ASSERT_TRUE(shown->DynamicBoundingBoxVBO());
  EXPECT_EQ(shown->DynamicBoundingBoxVBO()->Count(), 6u);
  EXPECT_FALSE(culled->DynamicBoundingBoxVBO());
  EXPECT_FALSE(RedAt(0, 0));

  Frame(renderer);
  EXPECT_EQ(m_recorder->CallTexts(GlCall::eDraw), std::vector<std::string>{"DrawArray(2, 0, 6)"});
  EXPECT_TRUE(RedAt(0, 0));
  EXPECT_FALSE(RedAt(0.75f, 0.75f));
  EXPECT_FALSE(RedAt(-0.75f, -0.75f));

  // Hidden by culling: skipped, its buffer kept.
  const auto buffer = shown->DynamicBoundingBoxVBO();
  shown->SetCulled(true);
  Frame(renderer);
  EXPECT_TRUE(m_recorder->Calls(GlCall::eDraw).empty());
  EXPECT_EQ(shown->DynamicBoundingBoxVBO(), buffer);
}

// The buffer was sized for one rectangle; with three the presentation gets
// a buffer of three boxes and all of them draw in that frame.
TEST_F(KxMapBoundingBoxRendererTest, BoundsThatOutgrowTheirBufferDrawWholeFromABufferOfTheirSize) {
  const KxMapBoundingBoxRenderer renderer(m_shaderPack->m_plain.m_4003, KxMapColor(255, 0, 0, 255));
  const auto presentation = Visible(-0.2f, -0.2f, 0.2f, 0.2f);
  Frame(renderer);
  Frame(renderer);
  ASSERT_EQ(m_recorder->CallTexts(GlCall::eDraw), std::vector<std::string>{"DrawArray(2, 0, 6)"});

  auto& object = *presentation->CullObjectModel();
  object.AddRect(Kx::math::OrientedBoundingRect<float>(Kx::math::Point<3, float>(-0.9f, -0.9f, 0),
                                                       Kx::math::Point<3, float>(-0.6f, -0.6f, 0)));
  object.AddRect(Kx::math::OrientedBoundingRect<float>(Kx::math::Point<3, float>(0.6f, 0.6f, 0),
                                                       Kx::math::Point<3, float>(0.9f, 0.9f, 0)));
  presentation->Rebuild();
  ASSERT_EQ(presentation->TetragonBounds().size(), 3u);
  Frame(renderer);
  EXPECT_EQ(m_recorder->CallTexts(GlCall::eDraw), std::vector<std::string>{"DrawArray(2, 0, 18)"});
  EXPECT_EQ(presentation->DynamicBoundingBoxVBO()->Count(), 18u);
  EXPECT_TRUE(RedAt(0, 0));
  EXPECT_TRUE(RedAt(-0.75f, -0.75f));
  EXPECT_TRUE(RedAt(0.75f, 0.75f));
  EXPECT_FALSE(RedAt(-0.75f, 0.75f));
}

}  // namespace
