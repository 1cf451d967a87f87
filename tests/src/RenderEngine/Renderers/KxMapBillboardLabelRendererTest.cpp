// Billboard labels on the real device: every sign first, then per
// instruction the halos and the texts; a label waits for its sign; fades,
// polygon offset and the depth state as recorded.
#include "RenderEngine/Renderers/KxMapBillboardLabelRenderer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultEngineConf.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Renderers/KxMapShaderPack.h"
#include "support/BillboardFixture.h"

namespace {

using Kx::Test::GlCall;

const KxMapColor kText(255, 255, 255, 255);
const KxMapColor kHalo(0, 0, 0, 0);  // its alpha is not used

class KxMapBillboardLabelRendererTest : public Kx::Test::BillboardFixture {
 protected:
  struct Label {
    const char* sign;
    uint32_t signFirst, haloFirst, textFirst;
  };

  void SetUp() override {
    BillboardFixture::SetUp();
    if (HasFatalFailure()) return;
    m_renderer = std::make_unique<KxMapBillboardLabelRenderer>(m_signThreshold, m_textThreshold, m_polygonOffset,
                                                               m_offsetDepth);
  }

  // A label in the box: its sign over the whole box, the halo and the text
  // inside it.
  Label Make(const char* sign, float x0, float y0, float x1, float y1) {
    const float dx = (x1 - x0) / 4, dy = (y1 - y0) / 4;
    const uint32_t signFirst = Quad(x0, y0, x1, y1);
    const uint32_t haloFirst = Quad(x0 + dx, y0 + dy, x1 - dx, y1 - dy);
    const uint32_t textFirst = Quad(x0 + 1.5f * dx, y0 + 1.5f * dy, x1 - 1.5f * dx, y1 - 1.5f * dy);
    return {sign, signFirst, haloFirst, textFirst};
  }
  // One instruction per group of labels, over the quads made so far.
  KxMapBillboardLabelInstructionList Instructions(const std::vector<std::vector<Label>>& groups,
                                                  float transparency = 1.0f) {
    KxMapBillboardLabelInstructionList list;
    const auto buffer = Buffer();
    for (const auto& group : groups) {
      auto instruction = std::make_shared<KxMapBillboardLabelRenderInstruction>(buffer);
      for (const Label& label : group) {
        KxMapBillboardLabelRenderInstruction::TextInstruction text;
        text.textFirst = label.textFirst;
        text.textCount = 6;
        text.haloFirst = label.haloFirst;
        text.haloCount = 6;
        text.textColor = kText;
        text.haloColor = kHalo;
        instruction->AddTo(Presentation(transparency), {label.signFirst, 6, label.sign}, text);
      }
      list.push_back(instruction);
    }
    return list;
  }
  void Render(const KxMapBillboardLabelInstructionList& list,
              const std::shared_ptr<KxMapTexture>& glyphs = nullptr) {
    m_renderer->Render(m_device, m_shaderPack, list, *m_camera, glyphs ? glyphs : m_glyphs, m_halos, m_loader);
  }
  std::vector<uint32_t> Firsts() const {
    std::vector<uint32_t> firsts;
    for (const Draw& draw : Draws()) firsts.push_back(draw.first);
    return firsts;
  }

  const std::shared_ptr<KxMapConf> m_conf = std::make_shared<KxMapConf>(configs_default_engine_json);
  const KxMapConfHandle<double> m_signThreshold = m_conf->GetParam<double>("renderers.alpha_test_billboard_label");
  const KxMapConfHandle<double> m_textThreshold =
      m_conf->GetParam<double>("renderers.alpha_test_billboard_label_text");
  const KxMapConfHandle<bool> m_polygonOffset = m_conf->GetParam<bool>("use_polygon_offset");
  const KxMapConfHandle<double> m_offsetDepth = m_conf->GetParam<double>("polygon_offset_depth");
  std::unique_ptr<KxMapBillboardLabelRenderer> m_renderer;
};

// The signs of both instructions, then the first instruction's halos and
// texts, then the second's; the signs tested at 0.3, the texts at 0.1.
TEST_F(KxMapBillboardLabelRendererTest, SignsOfAllInstructionsComeBeforeAnyHalo) {
  const Label a = Make("DEFSIGN.png", -0.9f, 0.1f, -0.1f, 0.9f);
  const Label b = Make("DEFSIGN.png", 0.1f, 0.1f, 0.9f, 0.9f);
  const Label c = Make("", -0.5f, -0.9f, 0.5f, -0.1f);
  const auto list = Instructions({{a, c}, {b}});
  BeginFrame();
  Render(list);
  PumpTextures();
  BeginFrame();
  Render(list);
  EXPECT_EQ(Firsts(), (std::vector<uint32_t>{a.signFirst, b.signFirst, a.haloFirst, c.haloFirst, a.textFirst,
                                             c.textFirst, b.haloFirst, b.textFirst}));
  const auto draws = Draws();
  for (size_t i = 0; i < draws.size(); ++i) {
    ASSERT_TRUE(draws[i].threshold);
    EXPECT_FLOAT_EQ(*draws[i].threshold, i < 2 ? 0.3f : 0.1f);
  }
  // The sign's blue around the white text on its black halo.
  const auto image = Picture();
  EXPECT_EQ(ColourAt(image, -0.8f, 0.5f), (std::array<uint8_t, 4>{32, 64, 160, 255}));
  EXPECT_EQ(ColourAt(image, -0.65f, 0.5f), (std::array<uint8_t, 4>{0, 0, 0, 255}));
  EXPECT_EQ(ColourAt(image, -0.5f, 0.5f), (std::array<uint8_t, 4>{255, 255, 255, 255}));
}

// A label shows nothing while its sign loads, and nothing ever when the
// sign cannot load; a label without a sign shows its text at once.
TEST_F(KxMapBillboardLabelRendererTest, ALabelWaitsForItsSign) {
  const Label signed_ = Make("DEFSIGN.png", -0.9f, 0.1f, -0.1f, 0.9f);
  const Label missing = Make("no_such_sign.png", 0.1f, 0.1f, 0.9f, 0.9f);
  const Label plain = Make("", -0.5f, -0.9f, 0.5f, -0.1f);
  const auto list = Instructions({{signed_, missing, plain}});
  BeginFrame();
  Render(list);
  EXPECT_EQ(Firsts(), (std::vector<uint32_t>{plain.haloFirst, plain.textFirst}));
  for (int frame = 0; frame < 2; ++frame) {
    PumpTextures();
    BeginFrame();
    Render(list);
    EXPECT_EQ(Firsts(), (std::vector<uint32_t>{signed_.signFirst, signed_.haloFirst, plain.haloFirst,
                                               signed_.textFirst, plain.textFirst}));
  }
}

// Sign, halo and text all take their alpha from the fade alone; with the
// sign threshold at 0 or the engine's alpha test off the signs draw plain.
TEST_F(KxMapBillboardLabelRendererTest, FadesSetEveryAlphaAndThresholdsChooseThePrograms) {
  const Label a = Make("DEFSIGN.png", -0.9f, -0.9f, 0.9f, 0.9f);
  const auto list = Instructions({{a}}, 0.5f);
  BeginFrame();
  Render(list);
  PumpTextures();
  BeginFrame();
  Render(list);
  auto draws = Draws();
  ASSERT_EQ(draws.size(), 3u);
  for (const Draw& draw : draws) EXPECT_EQ(Alpha(draw), 127);

  m_signThreshold.Set(0.0);
  BeginFrame();
  Render(list);
  draws = Draws();
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_FALSE(draws[0].threshold);
  EXPECT_TRUE(draws[2].threshold);
  m_signThreshold.Set(0.3);
  m_shaderPack->Enable(false, false);
  BeginFrame();
  Render(list);
  for (const Draw& draw : Draws()) EXPECT_FALSE(draw.threshold);
}

// Depth test around the call, polygon offset around the text passes only;
// an empty list touches nothing, an unloaded glyph atlas leaves the signs.
TEST_F(KxMapBillboardLabelRendererTest, DepthAndPolygonOffsetWrapTheirPasses) {
  const Label a = Make("DEFSIGN.png", -0.9f, -0.9f, 0.9f, 0.9f);
  const auto list = Instructions({{a}});
  BeginFrame();
  Render(list);
  PumpTextures();
  m_polygonOffset.Set(true);
  BeginFrame();
  Render(list);
  std::vector<std::string> calls;
  for (const GlCall& call : m_recorder->Calls(GlCall::eDraw | GlCall::eState)) {
    char text[64];
    if (call.kind == GlCall::eDraw) {
      std::snprintf(text, sizeof text, "draw %g", call.args.at(1));
    } else if (call.name == "SetPolygonOffsetParam") {
      std::snprintf(text, sizeof text, "offset %g %g %.3g", call.args.at(0), call.args.at(1), call.args.at(2));
    } else {
      std::snprintf(text, sizeof text, "%s", call.Text().c_str());
    }
    calls.push_back(text);
  }
  const std::vector<std::string> expected = {
      "EnableDepthBufferTest(1)", "SetDepthBufferFunction(1)", "draw " + std::to_string(a.signFirst),
      "offset 1 0 -0.1",          "draw " + std::to_string(a.haloFirst), "draw " + std::to_string(a.textFirst),
      "offset 0 0 0",             "EnableDepthBufferTest(0)"};
  EXPECT_EQ(calls, expected);

  BeginFrame();
  Render({});
  EXPECT_TRUE(m_recorder->Calls().empty());
  auto pending = std::make_shared<KxMapTexture>(m_device, KxMapTexture::eMipPolicy_Disable,
                                                Kx::Graphics::eSamplerAddressMode_Clamp, false);
  Render(list, pending);
  EXPECT_EQ(Firsts(), (std::vector<uint32_t>{a.signFirst}));
}

}  // namespace
