// The host's screen-space annotations in whole frames of the engine, made
// through its interface: 2D icons by layer and atlas rectangle in pixels,
// screen annotations by key, their face-culling bracket, their depth-range
// test and what draws while the glyph atlas loads.
#include "RenderEngine/Renderers/KxMapAnnotation2DRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <string>
#include <vector>

#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/Config/KxMapAnnotationParams.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Overlays/KxMapAnnotationScreen.h"
#include "RenderEngine/Overlays/KxMapAnnotationUtils.h"
#include "RenderEngine/Renderers/KxMapAnnotationScreenRenderer.h"
#include "RenderEngine/Renderers/KxMapRendererPack.h"
#include "RenderEngine/Renderers/KxMapShaderPack.h"
#include "RenderEngine/Text/KxMapGlyphServer.h"
#include "foundation/Math/GlobalGrid.h"
#include "support/FrameFixture.h"
#include "support/ImageCompare.h"
#include "support/PatternGlyphProxy.h"

namespace {

using Annotation = IKxMapEngine::Annotation;
using Kx::Test::GlCall;

constexpr eKxMapLayer kLayer = eKxMapLayer(3);

// Solid RGBA pixels, w x h, the left half one colour and the right half another.
std::vector<unsigned char> Halves(unsigned w, unsigned h, std::array<unsigned char, 4> left,
                                  std::array<unsigned char, 4> right) {
  std::vector<unsigned char> pixels;
  for (unsigned y = 0; y < h; ++y) {
    for (unsigned x = 0; x < w; ++x) {
      const auto& c = x < w / 2 ? left : right;
      pixels.insert(pixels.end(), c.begin(), c.end());
    }
  }
  return pixels;
}

class KxMapAnnotation2DRendererTest : public Kx::Test::FrameFixture {
 protected:
  void SetUp() override {
    FrameFixture::SetUp();
    if (HasFatalFailure()) return;
    m_factory->glyph = std::make_shared<Kx::Test::PatternGlyphProxy>();
  }

  // A top-down view of the layers, sky off, every annotation kind shown.
  const IKxMapEngine::View* AnnotationView(const std::string& layers) {
    return MakeView(R"({"view": {"render_order": [)" + layers + R"(], "default_declination_3d": -90.0,
                       "default_declination_2d": -90.0,
                       "defaults": {"show_sky": false, "show_2d_annotations": true,
                                    "show_screen_annotations": true}}})");
  }

  std::shared_ptr<IKxMapEngine::Graphic> Graphic(const std::vector<unsigned char>& pixels, unsigned w, unsigned h) {
    return Engine()->AddAnnotationGraphic(pixels.data(), w, h);
  }

  // A screen annotation of a 16 x 16 icon at the view's centre, `height`
  // metres up, filed under `bias`; with a text it has a black halo.
  const Annotation* Screen(const IKxMapEngine::View* view, double bias, const std::string& text = "",
                           double height = 0.0) {
    const Kx::math::Point3<double> at = Canvas(view)->Camera().GetOrigin().Raw();
    KxMapAnnotationParams params = m_engine->GetDefaultAnnotationParams(view, "default");
    params.SetAnnotationType(text.empty() ? eKxMapAnnotationType_ScreenIcon : eKxMapAnnotationType_ScreenText);
    params.SetStyle("screen_icon").SetAnnotationLayer(kLayer).SetPriorityBias(bias).SetText(text);
    params.SetIconWidth(16).SetIconHeight(16).SetOutlineColor(0, 0, 0, 255);
    params.SetLatitudeLongitudeHeight(Kx::math::globalToLat(at), Kx::math::globalToLon(at), height);
    const auto white = Graphic(std::vector<unsigned char>(2 * 2 * 4, 255), 2, 2);
    return m_engine->CreateAnnotation(view, params, white, nullptr);
  }

  std::shared_ptr<KxMapAnnotationScreen> Of(const Annotation* handle) {
    return m_engine->AnnotationUtils()->IdToAnnotationScreen(handle);
  }

  std::vector<const void*> BoundBuffers() const {
    std::vector<const void*> buffers;
    for (const GlCall& call : m_recorder->Calls(GlCall::eBind)) {
      if (call.name == "BindGpuBuffer") buffers.push_back(call.object);
    }
    return buffers;
  }

  // The topologies of the recorded draws.
  std::vector<int> Draws() const {
    std::vector<int> topologies;
    for (const GlCall& call : m_recorder->Calls(GlCall::eDraw)) topologies.push_back(int(call.args[0]));
    return topologies;
  }
};

// Layer 3 covers layer 1 where they overlap; an icon in the right half of an
// atlas samples only that half and leaves the texture's matrix as it was.
TEST_F(KxMapAnnotation2DRendererTest, HigherLayersCoverLowerOnesAndAtlasIconsSampleTheirRectangle) {
  const auto view = AnnotationView(R"("annotation_2d")");
  ASSERT_TRUE(view);
  const std::array<unsigned char, 4> red{255, 0, 0, 255}, blue{0, 0, 255, 255};
  const std::array<unsigned char, 4> green{0, 255, 0, 255}, yellow{255, 255, 0, 255};
  const auto redIcon = Graphic(Halves(2, 2, red, red), 2, 2);
  const auto blueIcon = Graphic(Halves(2, 2, blue, blue), 2, 2);
  const auto atlas = Graphic(Halves(8, 2, green, yellow), 8, 2);
  // Filed the other way round, so layer order and not filing order counts.
  ASSERT_TRUE(m_engine->Add2DAnnotation(view, eKxMapLayer(3), redIcon, 4, 4, 20, 20));
  ASSERT_TRUE(m_engine->Add2DAnnotation(view, eKxMapLayer(1), blueIcon, 14, 14, 20, 20));
  ASSERT_TRUE(m_engine->Add2DAnnotation(view, kLayer, atlas, 40, 40, 16, 16, 0.5f, 0.0f, 1.0f, 1.0f));
  Frames(view, 3);
  const auto image = Picture();
  EXPECT_TRUE(Kx::Test::RectHasColour(image, 5, 5, 8, 8, std::array<uint8_t, 3>{255, 0, 0}, 2));
  EXPECT_TRUE(Kx::Test::RectHasColour(image, 15, 15, 8, 8, std::array<uint8_t, 3>{255, 0, 0}, 2));
  EXPECT_TRUE(Kx::Test::RectHasColour(image, 25, 25, 8, 8, std::array<uint8_t, 3>{0, 0, 255}, 2));
  // The filter blends half a texel at the rectangle's edge; inside, yellow only.
  EXPECT_TRUE(Kx::Test::RectHasColour(image, 42, 41, 13, 14, std::array<uint8_t, 3>{255, 255, 0}, 2));
  const auto texture = KxMapEngine::GraphicTexture(atlas);
  ASSERT_TRUE(texture && texture->IsLoaded());
  const Kx::math::Matrix<float> identity;
  EXPECT_TRUE(std::equal(std::begin(identity.m), std::end(identity.m), std::begin(texture->GetTextureMatrix().m)));
}

// Within one layer the later annotation is drawn over the earlier, in
// either order of making: not in the order of their addresses, which a view
// made afresh lays out otherwise.
TEST_F(KxMapAnnotation2DRendererTest, WithinALayerTheLaterAnnotationCoversTheEarlier) {
  const std::array<unsigned char, 4> red{255, 0, 0, 255}, blue{0, 0, 255, 255};
  for (const bool redFirst : {true, false}) {
    SCOPED_TRACE(redFirst ? "red made first" : "blue made first");
    const auto view = AnnotationView(R"("annotation_2d")");
    ASSERT_TRUE(view);
    const auto redIcon = Graphic(Halves(2, 2, red, red), 2, 2);
    const auto blueIcon = Graphic(Halves(2, 2, blue, blue), 2, 2);
    for (const bool makeRed : {redFirst, !redFirst}) {
      ASSERT_TRUE(m_engine->Add2DAnnotation(view, kLayer, makeRed ? redIcon : blueIcon, makeRed ? 4 : 14,
                                            makeRed ? 4 : 14, 20, 20));
    }
    Frames(view, 3);
    const auto image = Picture();
    const std::array<uint8_t, 3> later = redFirst ? std::array<uint8_t, 3>{0, 0, 255} : std::array<uint8_t, 3>{255, 0, 0};
    EXPECT_TRUE(Kx::Test::RectHasColour(image, 15, 15, 8, 8, later, 2));
    m_engine->DeleteView(view);
  }
}

// Inside a layer by key, equal keys in filing order; culling off for the
// pass and the frame's option after: back faces, or none without
// "enable_cull_face".
TEST_F(KxMapAnnotation2DRendererTest, ScreenAnnotationsDrawByKeyBetweenTheCullFaceSwitches) {
  for (const bool cullFace : {true, false}) {
    SCOPED_TRACE(cullFace ? "enable_cull_face" : "no cull_face");
    m_engine.reset();
    Engine(cullFace ? "" : R"({"enable_cull_face": false})");
    const auto view = AnnotationView(R"("annotation_screen")");
    ASSERT_TRUE(view);
    const auto two = Of(Screen(view, 2.0));
    const auto one = Of(Screen(view, 1.0));
    const auto twoAgain = Of(Screen(view, 2.0));
    Frames(view, 3);
    ASSERT_TRUE(two->GetVBO() && one->GetVBO() && twoAgain->GetVBO());
    EXPECT_EQ((std::vector<const void*>{one->GetVBO()->GetGpuBuffer().get(), two->GetVBO()->GetGpuBuffer().get(),
                                        twoAgain->GetVBO()->GetGpuBuffer().get()}),
              BoundBuffers());
    std::vector<std::string> calls;
    for (const std::string& text : m_recorder->CallTexts(GlCall::eState | GlCall::eDraw)) {
      if (text.rfind("SetCullFaceParam", 0) == 0 || text.rfind("DrawArray", 0) == 0) calls.push_back(text);
    }
    const std::string frame = cullFace ? "SetCullFaceParam(2)" : "SetCullFaceParam(0)";
    EXPECT_EQ((std::vector<std::string>{frame, "SetCullFaceParam(0)", "DrawArray(3, 0, 4)", "DrawArray(3, 0, 4)",
                                        "DrawArray(3, 0, 4)", frame}),
              calls);
    m_engine->DeleteView(view);
  }
}

// A point beyond the far plane draws nothing, not even its text; while the
// glyph atlas loads, icon and halo draw and the text does not.
TEST_F(KxMapAnnotation2DRendererTest, ScreenAnnotationsBeyondTheFarPlaneOrWithoutGlyphs) {
  const auto view = AnnotationView(R"("annotation_screen")");
  ASSERT_TRUE(view);
  const auto near = Of(Screen(view, 1.0, "AB"));
  const auto deep = Of(Screen(view, 1.0, "AB", -1.0e7));
  // The text's glyphs load over a few frames, then the buffers build.
  for (int i = 0; i < 30 && !(near->GetVBO() && deep->GetVBO()); ++i) Frames(view, 1);
  ASSERT_TRUE(near->GetVBO() && deep->GetVBO());
  Frames(view, 1);
  // Icon, halo and text of the near one only.
  EXPECT_EQ((std::vector<int>{Kx::Graphics::ePrimitiveTopology_TriangleStrip, Kx::Graphics::ePrimitiveTopology_TriangleList,
                              Kx::Graphics::ePrimitiveTopology_TriangleList}),
            Draws());

  // A glyph texture still loading: a new graphic's, before any frame uploads it.
  const auto loading = KxMapEngine::GraphicTexture(Graphic(std::vector<unsigned char>(4, 255), 1, 1));
  ASSERT_TRUE(loading && !loading->IsLoaded());
  m_recorder->ClearCalls();
  const auto canvas = Canvas(view);
  m_engine->GetRendererPack()->m_annotationScreenRenderer->Render(
      m_recorder, m_engine->GetShaderPack(), canvas->GetAnnotationScreenLayers(), canvas->Camera(),
      Kx::Graphics::eCullFaceOption_Back, loading, m_engine->GetGlyphServer()->GetHaloTexture());
  EXPECT_EQ((std::vector<int>{Kx::Graphics::ePrimitiveTopology_TriangleStrip, Kx::Graphics::ePrimitiveTopology_TriangleList}),
            Draws());
}

}  // namespace
