// Flat and point labels on the device: pass order (halos before texts, flat
// before point), one buffer bind per pass and one draw per label, colours
// faded by the presentation, passes skipped while their atlas loads, and
// the debug boxes only on request.
#include "RenderEngine/Renderers/KxMapFlatLabelRenderer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "RenderEngine/Culling/KxMapCullObjectPresentation.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Renderers/KxMapShaderPack.h"
#include "foundation/Math/Matrix.h"
#include "src/RenderEngine/Culling/CullTestObjects.h"
#include "src/RenderEngine/Renderers/LabelQuads.h"
#include "support/RendererFixture.h"

namespace {

using Kx::Test::GlCall;
using Matrix = Kx::math::Matrix<float>;

const KxMapColor kBlack(0, 0, 0, 255);

class KxMapFlatLabelRendererTest : public Kx::Test::RendererFixture {
 protected:
  void SetUp() override {
    RendererFixture::SetUp();
    if (HasFatalFailure()) return;
    m_glyphs = MakeTexture(4, 4, 255, 255, 255, 255);
    m_halos = MakeTexture(4, 4, 255, 255, 255, 255);
  }

  // A buffer of axis-aligned quads, each given by its corners in the
  // coordinates the label's matrices take to clip space.
  std::shared_ptr<KxMapLabelVBO> Quads(const std::vector<std::array<float, 4>>& quads) const {
    return std::make_shared<KxMapLabelVBO>(m_device, Kx::Test::QuadVertices(quads));
  }
  // The label of quad `index`, its presentation placed with `view` and
  // faded to `transparency`.
  KxMapLabelInstruction Label(uint32_t index, const KxMapColor& text, const KxMapColor& halo,
                              float transparency = 1.0f, const Matrix& view = Matrix()) const {
    KxMapLabelInstruction label;
    label.presentation = Kx::Test::Faded(transparency, view);
    label.textColor = text;
    label.haloColor = halo;
    label.first = index * 6;
    label.count = 6;
    return label;
  }
  KxMapFlatLabelRenderer Renderer(bool boxes = false) const {
    return KxMapFlatLabelRenderer(m_shaderPack->m_plain.m_U203, m_shaderPack->m_plain.m_4003, boxes);
  }
  // Placed in the world so that the camera's projection takes the quad
  // coordinates to the same clip coordinates as the identity would.
  Matrix WorldView() const { return Kx::math::invert(*m_camera.GetProjectionMatrixPtr()); }
  // The red, green and blue of the pixel at clip (x, y).
  std::array<int, 3> At(const Kx::Tools::RgbaImage& image, float x, float y) const {
    const uint8_t* p = image.At(uint32_t((x + 1) * kWidth / 2), uint32_t((1 - y) * kHeight / 2));
    return {p[0], p[1], p[2]};
  }

  const KxMapCamera m_camera = Kx::Test::MakeTestCamera();
  std::shared_ptr<KxMapTexture> m_glyphs;
  std::shared_ptr<KxMapTexture> m_halos;
};

TEST_F(KxMapFlatLabelRendererTest, HalosThenTextsFlatLabelsFirstEachBufferBoundOncePerPass) {
  const auto flat = Quads({{-0.9f, 0.1f, -0.5f, 0.5f}, {-0.4f, 0.1f, 0.0f, 0.5f}});
  const auto point = Quads({{0.3f, -0.6f, 0.7f, -0.2f}});
  const KxMapColor red(255, 0, 0, 255), blue(0, 0, 255, 255), yellow(255, 255, 0, 255);
  KxMapFlatLabelRenderer::LabelMap flatMap, pointMap;
  flatMap[flat] = {Label(0, red, yellow, 1.0f, WorldView()), Label(1, red, yellow, 1.0f, WorldView())};
  pointMap[point] = {Label(0, blue, yellow)};

  BeginFrame(kBlack);
  Renderer().Render(flatMap, pointMap, m_camera, m_glyphs, m_halos);

  std::vector<std::string> order;
  for (const GlCall& call : m_recorder->Calls(GlCall::eBind | GlCall::eDraw)) {
    if (call.name == "BindTexture") order.push_back(call.object == m_halos->GetTexture().get() ? "halo" : "glyph");
    if (call.name == "BindGpuBuffer") order.push_back(call.object == flat->GetGpuBuffer().get() ? "flat" : "point");
    if (call.name == "DrawArray") order.push_back("draw");
  }
  EXPECT_EQ(order, (std::vector<std::string>{"halo", "flat", "draw", "draw", "glyph", "flat", "draw", "draw", "halo",
                                             "point", "draw", "glyph", "point", "draw"}));
  // The text, drawn last over its own halo, shows; the flat labels came
  // through the camera's projection to the same place the point label's
  // identity would have put them.
  const auto image = Picture();
  EXPECT_EQ(At(image, -0.7f, 0.3f), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(At(image, -0.2f, 0.3f), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(At(image, 0.5f, -0.4f), (std::array<int, 3>{0, 0, 255}));
  EXPECT_EQ(At(image, 0.5f, 0.3f), (std::array<int, 3>{0, 0, 0}));
}

// Alpha is the colour's alpha times the transparency, truncated: white at
// 200 x 0.5 blends 100 of 255 over black, 255 x 0.999 gives 254, not 255.
TEST_F(KxMapFlatLabelRendererTest, ColoursFadeWithThePresentationTruncated) {
  const auto quads = Quads({{-0.9f, -0.5f, -0.1f, 0.5f}, {0.1f, -0.5f, 0.9f, 0.5f}});
  const KxMapColor clear(0, 0, 0, 0);
  KxMapFlatLabelRenderer::LabelMap pointMap;
  pointMap[quads] = {Label(0, KxMapColor(255, 255, 255, 200), clear, 0.5f),
                     Label(1, KxMapColor(255, 255, 255, 255), clear, 0.999f)};
  BeginFrame(kBlack);
  Renderer().Render({}, pointMap, m_camera, m_glyphs, m_halos);
  const auto image = Picture();
  const auto half = At(image, -0.5f, 0.0f);
  EXPECT_NEAR(half[0], 100, 1);
  EXPECT_EQ(At(image, 0.5f, 0.0f), (std::array<int, 3>{254, 254, 254}));
}

// Each pass needs its own atlas loaded: with only the halos loaded the
// halos draw and the texts don't, and the other way round.
TEST_F(KxMapFlatLabelRendererTest, APassWaitsForItsOwnAtlas) {
  auto pending = std::make_shared<KxMapTexture>(m_device, KxMapTexture::eMipPolicy_Disable,
                                                Kx::Graphics::eSamplerAddressMode_Clamp, false);
  const auto quads = Quads({{-0.5f, -0.5f, 0.5f, 0.5f}});
  KxMapFlatLabelRenderer::LabelMap flatMap, pointMap;
  flatMap[quads] = {Label(0, KxMapColor(0, 0, 255, 255), KxMapColor(255, 255, 0, 255), 1.0f, WorldView())};
  pointMap[quads] = {Label(0, KxMapColor(0, 0, 255, 255), KxMapColor(255, 255, 0, 255))};
  struct Case {
    std::shared_ptr<KxMapTexture> glyphs, halos;
    std::array<int, 3> shown;
  };
  for (const Case& c : {Case{pending, m_halos, {255, 255, 0}}, Case{m_glyphs, nullptr, {0, 0, 255}},
                        Case{nullptr, pending, {0, 0, 0}}}) {
    BeginFrame(kBlack);
    Renderer().Render(flatMap, pointMap, m_camera, c.glyphs, c.halos);
    EXPECT_EQ(m_recorder->Count("DrawArray"), c.shown == (std::array<int, 3>{0, 0, 0}) ? 0u : 2u);
    EXPECT_EQ(At(Picture(), 0.0f, 0.0f), c.shown);
  }
  // An entry whose set is empty binds its buffer and draws nothing.
  KxMapFlatLabelRenderer::LabelMap empty;
  empty[quads] = {};
  BeginFrame(kBlack);
  Renderer().Render(empty, {}, m_camera, m_glyphs, m_halos);
  EXPECT_EQ(m_recorder->Count("BindGpuBuffer"), 2u);
  EXPECT_EQ(m_recorder->Count("DrawArray"), 0u);
}

// The boxes of the labels' cull objects draw after all text, only when
// asked for at construction.
TEST_F(KxMapFlatLabelRendererTest, DebugBoxesDrawOnlyWhenShown) {
  const auto quads = Quads({{-0.5f, -0.5f, 0.5f, 0.5f}});
  KxMapFlatLabelRenderer::LabelMap pointMap;
  const KxMapLabelInstruction label = Label(0, KxMapColor(0, 0, 255, 255), KxMapColor(0, 0, 0, 0));
  auto box = std::make_shared<std::vector<KxMapCullObject::BoundingBoxVertex>>();
  const float corners[6][2] = {{-0.9f, -0.9f}, {-0.7f, -0.9f}, {-0.7f, -0.7f}, {-0.9f, -0.9f}, {-0.7f, -0.7f}, {-0.9f, -0.7f}};
  for (const auto& c : corners) {
    KxMapCullObject::BoundingBoxVertex v;
    for (int i = 0; i < 4; ++i) v.SetColor(i, i == 1 || i == 3 ? 255 : 0);
    v.SetCoord(0, c[0]);
    v.SetCoord(1, c[1]);
    v.SetCoord(2, 0.0f);
    box->push_back(v);
  }
  label.presentation->CullObjectModel()->SetStaticBoundingBoxVBO(
      std::make_shared<KxMapCullObject::BoundingBoxVBO>(m_device, box));
  pointMap[quads] = {label};

  BeginFrame(kBlack);
  Renderer(false).Render({}, pointMap, m_camera, m_glyphs, m_halos);
  EXPECT_EQ(m_recorder->Count("DrawArray"), 2u);
  EXPECT_EQ(At(Picture(), -0.8f, -0.8f), (std::array<int, 3>{0, 0, 0}));

  BeginFrame(kBlack);
  Renderer(true).Render({}, pointMap, m_camera, m_glyphs, m_halos);
  const auto draws = m_recorder->Calls(GlCall::eDraw);
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_EQ(draws.back().args, (std::vector<double>{double(Kx::Graphics::ePrimitiveTopology_TriangleList), 0, 6}));
  EXPECT_EQ(At(Picture(), -0.8f, -0.8f), (std::array<int, 3>{0, 255, 0}));
}

}  // namespace
