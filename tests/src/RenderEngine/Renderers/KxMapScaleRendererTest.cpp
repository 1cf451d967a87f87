// The heads-up text of a view in whole frames on the real device: the scale
// bar's label and bar, halo pass before foreground, with the parts whose
// textures or geometry are missing left out; and the screen text's two
// passes, or nothing at all while it has no vertices.
#include "RenderEngine/Renderers/KxMapScaleRenderer.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Overlays/KxMapScale.h"
#include "RenderEngine/Overlays/KxMapScreenText.h"
#include "RenderEngine/Renderers/KxMapRendererPack.h"
#include "RenderEngine/Renderers/KxMapScreenTextRenderer.h"
#include "RenderEngine/Text/KxMapGlyph.h"
#include "RenderEngine/Text/KxMapGlyphBucket.h"
#include "RenderEngine/Text/KxMapGlyphServer.h"
#include "support/FontFrameFixture.h"
#include "support/StyleParamsTestUtil.h"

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

// A text of two lines keeps the atlas cells of both while it is shown:
// however many other glyphs the map's labels ask for meanwhile, the first
// line's cells still hold its characters and the text draws the same.
TEST_F(KxMapScaleRendererTest, AShownScreenTextKeepsTheCellsOfEveryLine) {
  const auto view = View(R"(, "render_order": [])");
  ASSERT_TRUE(view);
  Frames(view, 2);
  const std::shared_ptr<KxMapGlyphServer>& glyphs = m_engine->GetGlyphServer();
  ASSERT_TRUE(glyphs->GetTexture()->IsLoaded());
  const std::shared_ptr<KxMapConf>& conf = Canvas(view)->Configuration();
  Kx::Test::MergeJson(*conf, R"({"scalebar": {"horizontal_alignment": "left", "vertical_alignment": "top",
                                              "text_alignment": "left", "horizontal_margin": 2,
                                              "vertical_margin": 30, "text_margin": 2}})");
  auto text = std::make_shared<KxMapScreenText>(conf, m_device, glyphs, 1.0f);
  const KxMapCamera& camera = Canvas(view)->CameraManager()->GetMasterCamera();
  text->SetText("JK\nLM");
  auto built = [&] { return text->GetTextVBO() ? text->GetTextVBO()->Count() : 0u; };
  for (int frame = 0; frame < 20 && built() < 24; ++frame) {
    text->Build(camera);
    glyphs->ProcessQueue();
  }
  ASSERT_EQ(built(), 24u);

  // The four characters' glyphs, watched without holding them, and their
  // cells read back from the atlas.
  const std::shared_ptr<KxMapGlyphBucket>& atlas = glyphs->GetBucket();
  const std::u32string codes = U"JKLM";
  auto find = [&](char32_t code) { return atlas->FindGlyph(code, "Arial", eKxMapFontStyle_Regular, 26); };
  auto cell = [&](char32_t code) {
    const auto glyph = find(code);
    const unsigned side = atlas->GetGlyphWidth();
    return glyph ? ReadTexels(glyphs->GetTexture(), glyph->GetColumn() * side, glyph->GetRow() * side, side, side)
                 : std::vector<uint8_t>();
  };
  std::vector<std::weak_ptr<KxMapGlyph>> shown;
  std::vector<std::vector<uint8_t>> cellsBefore;
  for (char32_t code : codes) {
    shown.push_back(find(code));
    cellsBefore.push_back(cell(code));
    ASSERT_FALSE(cellsBefore.back().empty());
  }
  auto picture = [&] {
    m_device->SetDepthBufferParam(false, false, Kx::Graphics::eCompareFunction_Always);
    m_device->SetCullFaceParam(Kx::Graphics::eCullFaceOption_None);
    m_device->SetBlendParam(true, Kx::Graphics::eBlendFactor_SrcAlpha, Kx::Graphics::eBlendFactor_OneMinusSrcAlpha);
    m_device->ClearFramebuffer(1, 1, 1, 1, true);
    m_engine->GetRendererPack()->m_screenTextRenderer->Render(m_device, text, camera);
    return Picture();
  };
  const Kx::Tools::RgbaImage before = picture();
  size_t ink = 0;
  for (uint32_t i = 0; i < before.width * before.height; ++i) ink += before.pixels[4 * i] < 128;
  EXPECT_GT(ink, 20u) << "the text shows";

  // The labels' glyphs: more than the atlas has cells, each released once
  // it has loaded.
  for (unsigned code = 0x100; code < 0x100 + 300; ++code) {
    const KxMapGlyphString other = glyphs->GetGlyphString({code}, "Arial", eKxMapFontStyle_Regular, 26, 4);
    ASSERT_TRUE(other) << code;
    for (int frame = 0; frame < 3 && !KxMapGlyphStringIsLoaded(other); ++frame) glyphs->ProcessQueue();
  }
  for (size_t i = 0; i < codes.size(); ++i) {
    const auto glyph = find(codes[i]);
    EXPECT_TRUE(glyph && glyph == shown[i].lock()) << char(codes[i]) << " keeps its glyph";
    EXPECT_TRUE(cell(codes[i]) == cellsBefore[i]) << char(codes[i]);
  }
  const Kx::Tools::RgbaImage after = picture();
  EXPECT_TRUE(after.pixels == before.pixels);
}

}  // namespace
