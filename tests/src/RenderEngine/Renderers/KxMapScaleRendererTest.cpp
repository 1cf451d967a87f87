// The heads-up text of a view in whole frames on the real device: the scale
// bar's label and bar, halo pass before foreground, with the parts whose
// textures or geometry are missing left out; and the screen text's two
// passes, or nothing at all while it has no vertices.
#include "RenderEngine/Renderers/KxMapScaleRenderer.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Overlays/KxMapScale.h"
#include "RenderEngine/Overlays/KxMapScreenText.h"
#include "RenderEngine/Renderers/KxMapScreenTextRenderer.h"
#include "support/FontFrameFixture.h"

namespace {

using Kx::Test::GlCall;

// What each draw of the last frame drew: the texture bound last before it
// and its topology.
using Draw = std::pair<const void*, int>;

class KxMapScaleRendererTest : public Kx::Test::FontFrameFixture {
 protected:
  const IKxMapEngine::View* View(const std::string& members) {
    return MakeView(R"({"view": {"defaults": {"show_sky": false})" + members + "}}");
  }
  // Frames until the last one draws `count` times (at most 60 frames).
  bool FramesUntilDraws(const IKxMapEngine::View* view, size_t count) {
    for (int frame = 0; frame < 60; ++frame) {
      Frames(view, 1);
      if (m_recorder->Calls(GlCall::eDraw).size() == count) return true;
    }
    return false;
  }
  std::vector<Draw> Draws() const {
    std::vector<Draw> draws;
    const void* texture = nullptr;
    for (const GlCall& call : m_recorder->Calls(GlCall::eBind | GlCall::eDraw)) {
      if (call.name == "BindTexture") texture = call.object;
      if (call.kind == GlCall::eDraw) draws.emplace_back(texture, int(call.args[0]));
    }
    return draws;
  }
  static const void* Gpu(const std::shared_ptr<KxMapTexture>& texture) {
    return texture ? texture->GetTexture().get() : nullptr;
  }
};

TEST_F(KxMapScaleRendererTest, LabelAndBarDrawAsHalosThenInTheForeground) {
  const auto view = View(R"(, "render_order": ["scale_bar"])");
  ASSERT_TRUE(view);
  ASSERT_TRUE(FramesUntilDraws(view, 4));
  const std::shared_ptr<KxMapScale>& scale = Canvas(view)->GetMapScale();
  const int triangles = 2, strip = 3;
  EXPECT_EQ(Draws(), (std::vector<Draw>{{Gpu(scale->GetTextHaloTexture()), triangles},
                                        {Gpu(scale->GetBarHaloTexture()), strip},
                                        {Gpu(scale->GetTextTexture()), triangles},
                                        {Gpu(scale->GetBarTexture()), strip}}));
  const auto strips = m_recorder->CallTexts(GlCall::eDraw);
  EXPECT_EQ(strips[1], "DrawArray(3, 0, 8)");
}

// The bar's textures never load: only the label draws, in both passes.
TEST_F(KxMapScaleRendererTest, ABarTextureStillLoadingIsLeftOutWhileTheLabelDraws) {
  Engine(R"({"global_textures": {"scalebar": "absent.png", "scalebar_halo": "absent.png"}})");
  const auto view = View(R"(, "render_order": ["scale_bar"])");
  ASSERT_TRUE(view);
  ASSERT_TRUE(FramesUntilDraws(view, 2));
  Frames(view, 5);
  const std::shared_ptr<KxMapScale>& scale = Canvas(view)->GetMapScale();
  EXPECT_EQ(Draws(), (std::vector<Draw>{{Gpu(scale->GetTextHaloTexture()), 2}, {Gpu(scale->GetTextTexture()), 2}}));
}

// Without glyphs the label has no geometry; the bar still draws, halo then
// foreground, each in its pass colour.
TEST_F(KxMapScaleRendererTest, AScaleWithoutLabelGeometryDrawsItsBar) {
  m_factory->glyph.reset();
  const auto view = MakeView(R"({"view": {"render_order": ["scale_bar"], "defaults": {"show_sky": false}},
                                 "scalebar": {"text_color": "#ff0000ff", "outline_color": "#0000ffff"}})");
  ASSERT_TRUE(view);
  ASSERT_TRUE(FramesUntilDraws(view, 2));
  const std::shared_ptr<KxMapScale>& scale = Canvas(view)->GetMapScale();
  EXPECT_EQ(Draws(), (std::vector<Draw>{{Gpu(scale->GetBarHaloTexture()), 3}, {Gpu(scale->GetBarTexture()), 3}}));
  // The bar's foreground covers its halo where the two overlap: red shows.
  const auto image = Picture();
  bool red = false;
  for (uint32_t y = 0; y < image.height && !red; ++y) {
    for (uint32_t x = 0; x < image.width && !red; ++x) {
      const uint8_t* p = image.At(x, y);
      red = p[0] > 200 && p[1] < 40 && p[2] < 40;
    }
  }
  EXPECT_TRUE(red);
}

TEST_F(KxMapScaleRendererTest, ScreenTextDrawsHaloThenTextAndWithoutVerticesBindsNoProgram) {
  const auto empty = View(R"(, "render_order": [])");
  ASSERT_TRUE(empty);
  Frames(empty, 3);
  EXPECT_EQ(m_recorder->Count("BindGpuProgram"), 0u);
  EXPECT_TRUE(m_recorder->Calls(GlCall::eDraw).empty());
  m_engine->DeleteView(empty);

  const auto view =
      MakeView(R"({"view": {"render_order": [], "defaults": {"show_sky": false, "show_debug_info": true}}})");
  ASSERT_TRUE(view);
  ASSERT_TRUE(FramesUntilDraws(view, 2));
  const std::shared_ptr<KxMapScreenText>& text = Canvas(view)->ScreenText();
  EXPECT_EQ(Draws(), (std::vector<Draw>{{Gpu(text->GetTextHaloTexture()), 2}, {Gpu(text->GetTextTexture()), 2}}));
}

}  // namespace
