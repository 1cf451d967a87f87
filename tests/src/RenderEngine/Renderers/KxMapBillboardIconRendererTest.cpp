// Billboard icons on the real device: per icon the icon quad (its file
// through the loader, its rectangle as the texture matrix), then the halo,
// then the text; the alpha-test programs the thresholds choose; polygon
// offset and depth state as recorded; what a missing icon or atlas leaves.
#include "RenderEngine/Renderers/KxMapBillboardIconRenderer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultEngineConf.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Proxy/KxMapTextureLoader.h"
#include "RenderEngine/Renderers/KxMapShaderPack.h"
#include "support/BillboardFixture.h"

namespace {

using Kx::Test::GlCall;

const KxMapColor kText(0, 0, 255, 200);
const KxMapColor kHalo(255, 255, 0, 255);

class KxMapBillboardIconRendererTest : public Kx::Test::BillboardFixture {
 protected:
  void SetUp() override {
    BillboardFixture::SetUp();
    if (HasFatalFailure()) return;
    m_iconFirst = Quad(-0.9f, -0.3f, -0.3f, 0.3f);
    m_haloFirst = Quad(0.0f, -0.4f, 0.9f, 0.4f);
    m_textFirst = Quad(0.1f, -0.2f, 0.8f, 0.2f);
    m_renderer = std::make_unique<KxMapBillboardIconRenderer>(m_iconThreshold, m_textThreshold, m_polygonOffset,
                                                              m_offsetDepth);
  }

  // One instruction with one icon of the file, its rectangle the whole
  // texture unless given.
  KxMapBillboardIconInstructionList Icon(const std::string& file, float transparency = 1.0f,
                                         KxMapBillboardIconRenderInstruction::IconTextureInfo rect = {"", 0, 0, 1, 1}) {
    rect.iconName = file;
    auto instruction = std::make_shared<KxMapBillboardIconRenderInstruction>(Buffer());
    instruction->AddTo(Presentation(transparency), std::make_shared<decltype(rect)>(rect), m_iconFirst, 6, kText,
                       m_textFirst, 6, kHalo, m_haloFirst, 6);
    return {instruction};
  }
  void Render(const KxMapBillboardIconInstructionList& list, bool rendering2D = false, bool terrainShown = false) {
    m_renderer->Render(m_device, m_shaderPack, list, *m_camera, m_loader, m_glyphs, m_halos, rendering2D,
                       terrainShown);
  }
  // The first frame asks for the icon, the loader reads it, the next frame
  // draws it.
  Kx::Tools::RgbaImage Frame(const KxMapBillboardIconInstructionList& list) {
    BeginFrame();
    Render(list);
    PumpTextures();
    BeginFrame();
    Render(list);
    return Picture();
  }

  const std::shared_ptr<KxMapConf> m_conf = std::make_shared<KxMapConf>(configs_default_engine_json);
  const KxMapConfHandle<double> m_iconThreshold = m_conf->GetParam<double>("renderers.alpha_test_billboard_icon");
  const KxMapConfHandle<double> m_textThreshold = m_conf->GetParam<double>("renderers.alpha_test_billboard_icon_text");
  const KxMapConfHandle<bool> m_polygonOffset = m_conf->GetParam<bool>("use_polygon_offset");
  const KxMapConfHandle<double> m_offsetDepth = m_conf->GetParam<double>("polygon_offset_depth");
  std::unique_ptr<KxMapBillboardIconRenderer> m_renderer;
  uint32_t m_iconFirst = 0;
  uint32_t m_haloFirst = 0;
  uint32_t m_textFirst = 0;
};

// With the defaults one alpha-test program at the text's 0.1 draws the
// icon, its halo and its text, in that order and in their colours.
TEST_F(KxMapBillboardIconRendererTest, DrawsIconHaloAndTextInOrderWithOneTestedProgram) {
  const auto image = Frame(Icon("poi.png"));
  const auto draws = Draws();
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_EQ(draws[0].first, m_iconFirst);
  EXPECT_EQ(draws[1].first, m_haloFirst);
  EXPECT_EQ(draws[2].first, m_textFirst);
  for (const Draw& draw : draws) {
    ASSERT_TRUE(draw.threshold);
    EXPECT_FLOAT_EQ(*draw.threshold, 0.1f);
  }
  EXPECT_EQ(Alpha(draws[0]), 255);
  EXPECT_EQ(Alpha(draws[2]), 200);
  // The icon's red centre, the text over the middle of its halo, the halo
  // around it, the text blended at alpha 200 over the halo.
  EXPECT_EQ(ColourAt(image, -0.6f, 0.0f), (std::array<uint8_t, 4>{208, 48, 48, 255}));
  EXPECT_EQ(ColourAt(image, 0.05f, 0.0f), (std::array<uint8_t, 4>{255, 255, 0, 255}));
  const auto text = ColourAt(image, 0.45f, 0.0f);
  EXPECT_NEAR(text[0], 55, 2);
  EXPECT_NEAR(text[2], 200, 2);
}

// The icon's rectangle of its texture becomes the texture matrix of its
// draw only; the texture keeps its own matrix afterwards.
TEST_F(KxMapBillboardIconRendererTest, TheIconRectangleIsItsTextureMatrixForItsDrawOnly) {
  const auto list = Icon("poi.png", 1.0f, {"", 0.25f, 0.5f, 0.75f, 0.75f});
  Frame(list);
  const auto draws = Draws();
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_FLOAT_EQ(draws[0].texScale[0], 0.5f);
  EXPECT_FLOAT_EQ(draws[0].texScale[1], 0.25f);
  EXPECT_FLOAT_EQ(draws[0].texOffset[0], 0.25f);
  EXPECT_FLOAT_EQ(draws[0].texOffset[1], 0.5f);
  EXPECT_FLOAT_EQ(draws[2].texScale[0], 1.0f) << "the glyph atlas's own matrix";
  const auto icon = m_loader->AsyncLoad(std::string("poi.png"), Kx::Graphics::eColorFormat_RGBA, true,
                                        Kx::Graphics::eSamplerAddressMode_Clamp, {}, eTileDataType_End);
  ASSERT_TRUE(icon && icon->IsLoaded());
  EXPECT_EQ(icon->GetTextureMatrix().m[0], 1.0f);
  EXPECT_EQ(icon->GetTextureMatrix().m[12], 0.0f);
}

// Which program icon and text get, by the thresholds and the engine's
// alpha-test mode; a change applies from the next frame.
TEST_F(KxMapBillboardIconRendererTest, TheThresholdsChooseTheProgramsAtEveryFrame) {
  struct Case {
    double icon, text;
    bool mode;
    std::optional<float> iconThreshold, textThreshold;
  };
  const Case cases[] = {
      {0.3, 0.1, true, 0.1f, 0.1f},
      {0.3, 0.0, true, 0.3f, std::nullopt},
      {0.3, -1.0, true, 0.3f, std::nullopt},
      {0.0, 0.1, true, std::nullopt, 0.1f},
      {0.0, 0.0, true, std::nullopt, std::nullopt},
      {0.3, 0.1, false, std::nullopt, std::nullopt},
  };
  const auto list = Icon("poi.png");
  Frame(list);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.icon) + " " + std::to_string(c.text) + (c.mode ? " tested" : " plain"));
    m_shaderPack->Enable(false, c.mode);
    m_iconThreshold.Set(c.icon);
    m_textThreshold.Set(c.text);
    BeginFrame();
    Render(list);
    const auto draws = Draws();
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[0].threshold, c.iconThreshold);
    EXPECT_EQ(draws[1].threshold, c.textThreshold);
    EXPECT_EQ(draws[2].threshold, c.textThreshold);
  }
}

// Halo pulled towards the viewer by the depth, the text by twice that, the
// offset off after the icon; the icon itself without offset.
TEST_F(KxMapBillboardIconRendererTest, PolygonOffsetWrapsHaloAndTextOfEachIcon) {
  const auto list = Icon("poi.png");
  Frame(list);
  m_polygonOffset.Set(true);
  BeginFrame();
  Render(list);
  // Draws by their first vertex, offsets by their units.
  std::vector<std::string> calls;
  for (const GlCall& call : m_recorder->Calls(GlCall::eDraw | GlCall::eState)) {
    char text[64];
    if (call.kind == GlCall::eDraw) {
      std::snprintf(text, sizeof text, "draw %g", call.args.at(1));
    } else if (call.name == "SetPolygonOffsetParam") {
      std::snprintf(text, sizeof text, "offset %g %g %.3g", call.args.at(0), call.args.at(1), call.args.at(2));
    } else {
      continue;
    }
    calls.push_back(text);
  }
  const std::vector<std::string> expected = {"draw " + std::to_string(m_iconFirst), "offset 1 0 -0.1",
                                             "draw " + std::to_string(m_haloFirst), "offset 1 0 -0.2",
                                             "draw " + std::to_string(m_textFirst), "offset 0 0 0"};
  EXPECT_EQ(calls, expected);
}

TEST_F(KxMapBillboardIconRendererTest, DepthStateFollowsTerrainAndTwoDimensionalMode) {
  const auto list = Icon("poi.png");
  Frame(list);
  auto depthCalls = [this] {
    std::vector<std::string> calls;
    for (const std::string& text : m_recorder->CallTexts(GlCall::eState)) {
      if (text.rfind("EnableDepth", 0) == 0 || text.rfind("SetDepth", 0) == 0) calls.push_back(text);
    }
    return calls;
  };
  BeginFrame();
  Render(list);
  EXPECT_EQ(depthCalls(), (std::vector<std::string>{"EnableDepthBufferTest(1)", "SetDepthBufferFunction(1)",
                                                    "EnableDepthBufferTest(0)"}));
  BeginFrame();
  Render(list, false, true);
  EXPECT_TRUE(depthCalls().empty()) << "terrain keeps the depth state it found";
  BeginFrame();
  Render(list, true, true);
  EXPECT_EQ(depthCalls(), (std::vector<std::string>{"EnableDepthBufferWrite(0)", "EnableDepthBufferWrite(1)"}));
}

// No call at all for an empty list or an atlas not yet loaded.
TEST_F(KxMapBillboardIconRendererTest, NothingWithoutInstructionsOrALoadedGlyphAtlas) {
  const auto list = Icon("poi.png");
  Frame(list);
  BeginFrame();
  Render({});
  auto pending = std::make_shared<KxMapTexture>(m_device, KxMapTexture::eMipPolicy_Disable,
                                                Kx::Graphics::eSamplerAddressMode_Clamp, false);
  m_renderer->Render(m_device, m_shaderPack, list, *m_camera, m_loader, pending, m_halos, true, false);
  m_renderer->Render(m_device, m_shaderPack, list, *m_camera, m_loader, nullptr, m_halos, true, false);
  EXPECT_TRUE(m_recorder->Calls().empty());
  // Without a halo atlas the text still draws.
  m_renderer->Render(m_device, m_shaderPack, list, *m_camera, m_loader, m_glyphs, pending, false, false);
  const auto draws = Draws();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[1].first, m_textFirst);
}

// An icon whose file is missing or refused draws no quad, frame after
// frame; its halo and text still show. A faded icon takes the fade into
// its alpha, the text into its own alpha.
TEST_F(KxMapBillboardIconRendererTest, AMissingIconLeavesItsTextAndFadesApply) {
  for (const char* file : {"no_such_icon.png", "../textures/poi.png", "http://h/poi.png"}) {
    SCOPED_TRACE(file);
    const auto list = Icon(file);
    Frame(list);
    BeginFrame();
    Render(list);
    const auto draws = Draws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].first, m_haloFirst);
    EXPECT_EQ(draws[1].first, m_textFirst);
  }
  Frame(Icon("poi.png", 0.5f));
  const auto draws = Draws();
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_EQ(Alpha(draws[0]), 127);
  EXPECT_EQ(Alpha(draws[1]), 127);
  EXPECT_EQ(Alpha(draws[2]), 100);
}

}  // namespace
