// Group icons on the device: icons under outlines under texts, icons only
// for groups whose icon index names an icon and whose texture has loaded,
// colours faded by the group's presentation, the alpha-test program only
// with a threshold above 0, and the depth test off after the call.
#include "RenderEngine/Renderers/KxMapGroupIconRenderer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultEngineConf.h"
#include "RenderEngine/Culling/KxMapCullObjectPresentation.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Proxy/KxMapTextureLoader.h"
#include "RenderEngine/Proxy/IKxMapResourceData.h"
#include "RenderEngine/Renderers/KxMapShaderPack.h"
#include "foundation/Math/Matrix.h"
#include "src/RenderEngine/Culling/CullTestObjects.h"
#include "src/RenderEngine/Renderers/LabelQuads.h"
#include "support/ImageFixtures.h"
#include "support/ManualResourceProxy.h"
#include "support/RendererFixture.h"
#include "support/ResourceProxyFactory.h"

namespace {

using Kx::Test::GlCall;
using Segments = KxMapGroupIconBuilder::Segments;
using TextSegment = KxMapGroupIconBuilder::TextSegment;

const KxMapColor kBlack(0, 0, 0, 255);
const KxMapColor kWhite(255, 255, 255, 255);

class KxMapGroupIconRendererTest : public Kx::Test::RendererFixture {
 protected:
  void SetUp() override {
    RendererFixture::SetUp();
    if (HasFatalFailure()) return;
    m_glyphs = MakeTexture(4, 4, 255, 255, 255, 255);
    m_halos = MakeTexture(4, 4, 255, 255, 255, 255);
    m_conf = std::make_shared<KxMapConf>(configs_default_engine_json);
    m_resources = std::make_shared<Kx::Test::ManualResourceProxy>();
    m_loader = std::make_shared<KxMapTextureLoader>(
        m_device, std::make_shared<Kx::Tools::ResourceProxyFactory>(m_resources), m_conf);
  }
  void TearDown() override {
    m_loader.reset();
    RendererFixture::TearDown();
  }

  // Answers the oldest texture request with a white picture, or with
  // "not found", and uploads it.
  void Answer(bool found) {
    const auto request = m_resources->Take();
    ASSERT_TRUE(request);
    if (found) {
      Kx::Test::PngImageSpec spec;
      spec.width = spec.height = 4;
      spec.colorType = 6;
      spec.rows.assign(4 * 4 * 4, 255);
      const Kx::Test::Bytes png = Kx::Test::MakePng(spec);
      KxMapResource resource;
      resource.data = Kx::Test::ToArray(png);
      resource.size = resource.length = uint32_t(png.size());
      request->SetResource(resource);
      request->SetRequestResult(eKxMapRequestResult_Complete);
    } else {
      request->SetRequestResult(eKxMapRequestResult_NotFound);
    }
    m_loader->Pump();
  }
  TextSegment Group(int32_t iconIndex, uint32_t outlineQuad, uint32_t textQuad, float transparency,
                    const KxMapColor& outline = KxMapColor(0, 255, 0, 255)) const {
    TextSegment text;
    text.textColor = KxMapColor(255, 0, 0, 255);
    text.outlineColor = outline;
    text.haloFirst = outlineQuad * 6;
    text.haloCount = 6;
    text.textFirst = textQuad * 6;
    text.textCount = 6;
    text.iconIndex = iconIndex;
    // Placed in the world so that the camera's projection takes the quad
    // coordinates to clip space unchanged.
    text.presentation = Kx::Test::Faded(transparency, Kx::math::invert(*m_camera.GetProjectionMatrixPtr()));
    return text;
  }
  KxMapGroupIconRenderer::RenderDataList Data(const std::vector<std::array<float, 4>>& quads,
                                              const std::vector<KxMapGroupIconBuilder::IconSegment>& icons,
                                              const std::vector<TextSegment>& texts) const {
    auto segments = std::make_shared<Segments>();
    segments->icons = std::make_shared<std::deque<KxMapGroupIconBuilder::IconSegment>>(icons.begin(), icons.end());
    segments->texts = std::make_shared<std::deque<TextSegment>>(texts.begin(), texts.end());
    return {std::make_shared<KxMapRenderData<KxMapGroupIconBuilder>>(m_device, segments,
                                                                     Kx::Test::QuadVertices(quads))};
  }
  void Render(const KxMapGroupIconRenderer& renderer, const KxMapGroupIconRenderer::RenderDataList& data) {
    BeginFrame(kBlack);
    renderer.Render(m_device, m_shaderPack, data, m_camera, m_glyphs, m_halos, *m_loader);
  }
  std::vector<double> DrawnFirsts() const {
    std::vector<double> firsts;
    for (const GlCall& call : m_recorder->Calls(GlCall::eDraw)) firsts.push_back(call.args[1]);
    return firsts;
  }
  std::array<int, 3> At(const Kx::Tools::RgbaImage& image, float x, float y) const {
    const uint8_t* p = image.At(uint32_t((x + 1) * kWidth / 2), uint32_t((1 - y) * kHeight / 2));
    return {p[0], p[1], p[2]};
  }
  static KxMapConfHandle<double> Threshold(double value) {
    return KxMapConfHandle<double>(std::make_shared<KxMapConfCell<double>>(value));
  }

  const KxMapCamera m_camera = Kx::Test::MakeTestCamera();
  std::shared_ptr<KxMapTexture> m_glyphs;
  std::shared_ptr<KxMapTexture> m_halos;
  std::shared_ptr<KxMapConf> m_conf;
  std::shared_ptr<Kx::Test::ManualResourceProxy> m_resources;
  std::shared_ptr<KxMapTextureLoader> m_loader;
};

// Quads: 0 the icon; 1 and 2 the first group's outline and text; 3 to 6
// the outlines and texts of a group without an icon (index -1) and of one
// whose index is one past the icons; 7 and 8 a group faded out.
const std::vector<std::array<float, 4>> kQuads = {
    {-0.9f, 0.1f, -0.5f, 0.5f}, {-0.9f, -0.5f, -0.5f, -0.1f}, {-0.4f, -0.5f, 0.0f, -0.1f},
    {0.1f, 0.1f, 0.3f, 0.3f},   {0.4f, 0.1f, 0.6f, 0.3f},     {0.1f, -0.5f, 0.3f, -0.3f},
    {0.4f, -0.5f, 0.6f, -0.3f}, {0.7f, 0.7f, 0.9f, 0.9f},     {0.7f, -0.9f, 0.9f, -0.7f}};

TEST_F(KxMapGroupIconRendererTest, IconsUnderOutlinesUnderTextsAndOnlyIconsThatExistAndHaveLoaded) {
  const KxMapGroupIconRenderer renderer(Threshold(0.0));
  const auto data = Data(kQuads, {{0, 6, "group.png"}},
                         {Group(0, 1, 2, 1.0f), Group(-1, 3, 4, 1.0f), Group(1, 5, 6, 1.0f), Group(0, 7, 8, 0.0f)});
  // The icon is still loading: outlines and texts draw without it.
  Render(renderer, data);
  EXPECT_EQ(m_resources->Names(), std::vector<std::string>{"textures/group.png"});
  EXPECT_EQ(DrawnFirsts(), (std::vector<double>{6, 18, 30, 12, 24, 36}));

  Answer(true);
  Render(renderer, data);
  EXPECT_EQ(DrawnFirsts(), (std::vector<double>{0, 6, 18, 30, 12, 24, 36}));
  const auto image = Picture();
  EXPECT_EQ(At(image, -0.7f, 0.3f), (std::array<int, 3>{255, 255, 255}));
  EXPECT_EQ(At(image, -0.7f, -0.3f), (std::array<int, 3>{0, 255, 0}));
  EXPECT_EQ(At(image, -0.2f, -0.3f), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(At(image, 0.8f, 0.8f), (std::array<int, 3>{0, 0, 0})) << "a faded-out group draws nothing";
  // The loader's cache answers every later frame; no new request.
  EXPECT_EQ(m_resources->Names().size(), 1u);

  // Depth testing, less-or-equal, during the call only.
  std::vector<std::string> depth;
  for (const GlCall& call : m_recorder->Calls(GlCall::eState)) {
    if (call.name.find("Depth") != std::string::npos) depth.push_back(call.Text());
  }
  EXPECT_EQ(depth, (std::vector<std::string>{"EnableDepthBufferTest(1)", "SetDepthBufferFunction(1)",
                                             "EnableDepthBufferTest(0)"}));
}

TEST_F(KxMapGroupIconRendererTest, AFailedIconIsLeftOutAndItsCountStillDraws) {
  const KxMapGroupIconRenderer renderer(Threshold(0.0));
  const auto data = Data(kQuads, {{0, 6, "gone.png"}}, {Group(0, 1, 2, 1.0f)});
  Render(renderer, data);
  Answer(false);
  Render(renderer, data);
  EXPECT_EQ(DrawnFirsts(), (std::vector<double>{6, 12}));
  EXPECT_EQ(At(Picture(), -0.7f, 0.3f), (std::array<int, 3>{0, 0, 0}));
}

// Half faded: the outline's alpha 128 draws as 64, the white icon as 127.
// With alpha test on at 0.3 that outline (64 / 255 = 0.25) is discarded;
// with the threshold at 0 the plain program draws it.
TEST_F(KxMapGroupIconRendererTest, FadingAndTheAlphaTestThreshold) {
  const auto data = Data(kQuads, {{0, 6, "group.png"}}, {Group(0, 1, 2, 0.5f, KxMapColor(255, 255, 255, 128))});
  const KxMapGroupIconRenderer plain(Threshold(0.0));
  Render(plain, data);
  Answer(true);
  Render(plain, data);
  auto image = Picture();
  EXPECT_NEAR(At(image, -0.7f, 0.3f)[0], 127, 1);
  EXPECT_NEAR(At(image, -0.7f, -0.3f)[0], 64, 1);

  m_shaderPack->Enable(false, true);
  const auto threshold = Threshold(0.3);
  const KxMapGroupIconRenderer tested(threshold);
  Render(tested, data);
  image = Picture();
  EXPECT_EQ(At(image, -0.7f, -0.3f), (std::array<int, 3>{0, 0, 0}));
  EXPECT_NEAR(At(image, -0.7f, 0.3f)[0], 127, 1) << "the icon's 0.5 passes";
  // The threshold is live: at 0 the next frame draws with the plain program.
  threshold.Set(0.0);
  Render(tested, data);
  EXPECT_NEAR(At(Picture(), -0.7f, -0.3f)[0], 64, 1);
}

}  // namespace
