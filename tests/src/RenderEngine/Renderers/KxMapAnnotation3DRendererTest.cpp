// The host's 3D and model annotations drawn in whole frames of the engine,
// made through its interface: the drawing order in perspective, the layer
// that rides on the vehicle, fades, the depth state each pass leaves and
// the program variants the pack's mode and the thresholds choose.
#include "RenderEngine/Renderers/KxMapAnnotation3DRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/Config/KxMapAnnotationParams.h"
#include "RenderEngine/Culling/KxMapBaseCullSystem.h"
#include "RenderEngine/Culling/KxMapCullObjectPresentation.h"
#include "RenderEngine/Overlays/KxMapAnnotation3D.h"
#include "RenderEngine/Overlays/KxMapAnnotationUtils.h"
#include "RenderEngine/Renderers/KxMapAnnotation2DRenderer.h"
#include "RenderEngine/Renderers/KxMapAnnotationModelRenderer.h"
#include "RenderEngine/Renderers/KxMapRendererPack.h"
#include "RenderEngine/Renderers/KxMapShaderPack.h"
#include "foundation/Math/GlobalGrid.h"
#include "support/CameraFixture.h"
#include "support/FrameFixture.h"
#include "support/ModelDataBlob.h"
#include "support/RendererFixture.h"

namespace {

using Annotation = IKxMapEngine::Annotation;
using Kx::Test::GlCall;

constexpr eKxMapLayer kLayer = eKxMapLayer(3);

KxMapConfHandle<double> Threshold(double value) {
  return KxMapConfHandle<double>(std::make_shared<KxMapConfCell<double>>(value));
}

class KxMapAnnotation3DRendererTest : public Kx::Test::FrameFixture {
 protected:
  // A view of the one layer looking north at 60 degrees from straight down.
  const IKxMapEngine::View* AnnotationView(const std::string& layer, const std::string& defaults = "") {
    const auto view = MakeView(R"({"view": {"render_order": [")" + layer +
                               R"("], "default_zoom": 3.0, "default_declination_3d": -30.0,
                                  "defaults": {"show_sky": false, "show_3d_annotations": true,
                                               "show_model_annotations": true)" + defaults + "}}}");
    return view;
  }

  // A plain white opaque graphic of its own.
  std::shared_ptr<IKxMapEngine::Graphic> White() {
    const std::vector<unsigned char> pixels(4 * 4 * 4, 255);
    return m_engine->AddAnnotationGraphic(pixels.data(), 4, 4);
  }

  // A billboard icon of 12 x 12 pixels, dy global units north of the view's centre.
  const Annotation* Billboard(const IKxMapEngine::View* view, double dy, eKxMapLayer layer = kLayer,
                              const std::shared_ptr<IKxMapEngine::Graphic>& graphic = nullptr, int id = -1) {
    const Kx::math::Point3<double> at = Canvas(view)->Camera().GetOrigin().Raw();
    const Kx::math::Point3<double> p(at[0], at[1] + dy, 0.0);
    KxMapAnnotationParams params = m_engine->GetDefaultAnnotationParams(view, "default");
    params.SetAnnotationType(eKxMapAnnotationType_Billboard).SetAnnotationLayer(layer);
    params.SetIconWidth(12).SetIconHeight(12).SetAlwaysVisible(true).SetAnimationTime(0.0);
    params.SetLatitudeLongitude(Kx::math::globalToLat(p), Kx::math::globalToLon(p));
    const auto pickable = id < 0 ? nullptr : std::make_shared<const IKxMapEngine::Pickable>(id);
    return m_engine->CreateAnnotation(view, params, graphic ? graphic : White(), pickable);
  }

  std::shared_ptr<KxMapAnnotation3D> Of(const Annotation* handle) {
    return m_engine->AnnotationUtils()->IdToAnnotation3D(handle);
  }

  // Files the view's new annotations, lets every cull object of the view
  // show (these views have no roads, so the cull system decides nothing),
  // then runs n frames.
  void ShowAllAndRun(const IKxMapEngine::View* view, int n) {
    Frames(view, 1);
    for (const auto& entry : Canvas(view)->CullSystem()->SystemObjectMap()) entry.second->SetCulled(false);
    Frames(view, n);
  }

  // The vertex buffers bound by the last frame, in order.
  std::vector<const void*> BoundBuffers() const {
    std::vector<const void*> buffers;
    for (const GlCall& call : m_recorder->Calls(GlCall::eBind)) {
      if (call.name == "BindGpuBuffer") buffers.push_back(call.object);
    }
    return buffers;
  }

  static const void* BufferOf(const std::shared_ptr<KxMapAnnotation3D>& annotation) {
    return annotation->GetVBO()->GetGpuBuffer().get();
  }

  std::vector<std::string> StateCalls() const { return m_recorder->CallTexts(GlCall::eState); }
};

// Perspective: farthest first. Icons at one depth are drawn in the order the
// placement ranks them, the first ranked last and so on top, however they
// were made: by the host's ids here (id 3 ranks before id 7), made in either
// order. Before, they went by the address of their icon entries.
TEST_F(KxMapAnnotation3DRendererTest, PerspectiveDrawsFarthestFirstAndEqualDepthsByRank) {
  for (const bool threeFirst : {true, false}) {
    SCOPED_TRACE(threeFirst ? "id 3 made first" : "id 7 made first");
    const auto view = AnnotationView("annotation_3d");
    ASSERT_TRUE(view);
    std::vector<std::shared_ptr<KxMapAnnotation3D>> byDistance;
    for (double dy : {60.0, 10.0, -40.0}) byDistance.push_back(Of(Billboard(view, dy)));
    std::shared_ptr<KxMapAnnotation3D> three, seven;
    for (const int id : threeFirst ? std::vector<int>{3, 7} : std::vector<int>{7, 3}) {
      (id == 3 ? three : seven) = Of(Billboard(view, 30.0, kLayer, nullptr, id));
    }
    ShowAllAndRun(view, 3);
    ASSERT_FALSE(Canvas(view)->CameraManager()->RenderingMode2D());
    EXPECT_GT(byDistance.front()->CullPresentation()->EyeDistance(),
              byDistance.back()->CullPresentation()->EyeDistance() + 1.0f);
    // 30 lies between 60 and 10; at one depth, 7 before 3.
    byDistance.insert(byDistance.begin() + 1, {seven, three});
    std::vector<const void*> expected;
    for (const auto& annotation : byDistance) expected.push_back(BufferOf(annotation));
    EXPECT_EQ(expected, BoundBuffers());
    m_engine->DeleteView(view);
  }
}

// Flat: layer by layer, and within a layer in the placement's order, the
// first ranked last; not in the order of the icons' textures or entries in
// memory, which a view made afresh lays out otherwise.
TEST_F(KxMapAnnotation3DRendererTest, FlatDrawsEachLayerInTheOrderOfRank) {
  for (const bool threeFirst : {true, false}) {
    SCOPED_TRACE(threeFirst ? "id 3 made first" : "id 7 made first");
    const auto view = AnnotationView("annotation_3d");
    ASSERT_TRUE(view);
    std::shared_ptr<KxMapAnnotation3D> three, seven;
    for (const int id : threeFirst ? std::vector<int>{3, 7} : std::vector<int>{7, 3}) {
      (id == 3 ? three : seven) = Of(Billboard(view, 0.0, kLayer, nullptr, id));
    }
    const auto below = Of(Billboard(view, 0.0, eKxMapLayer(2), nullptr, 1));
    ShowAllAndRun(view, 3);
    const auto canvas = Canvas(view);
    m_recorder->ClearCalls();
    m_engine->GetRendererPack()->m_annotation3DRenderer->Render(m_recorder, m_engine->GetShaderPack(),
                                                               canvas->GetAnnotation3DLayers(), canvas->Camera(),
                                                               true, true);
    EXPECT_EQ((std::vector<const void*>{BufferOf(below), BufferOf(seven), BufferOf(three)}), BoundBuffers());
    m_engine->DeleteView(view);
  }
}

// Layer 6 follows the vehicle's show flag, also in 2D mode; afterwards the
// depth test is off, writes on, and the function stays less-or-equal.
TEST_F(KxMapAnnotation3DRendererTest, TheVehicleLayerNeedsTheVehicleShownAndTheDepthStateIsLeftSet) {
  const auto view = AnnotationView("annotation_3d");
  ASSERT_TRUE(view);
  const auto onVehicle = Of(Billboard(view, 0.0, eKxMapLayer_Vehicle));
  const auto plain = Of(Billboard(view, 50.0));
  ShowAllAndRun(view, 3);
  const auto canvas = Canvas(view);
  const auto& renderer = *m_engine->GetRendererPack()->m_annotation3DRenderer;
  for (const bool rendering2D : {false, true}) {
    for (const bool vehicleShown : {false, true}) {
      SCOPED_TRACE(std::string(rendering2D ? "2D" : "3D") + (vehicleShown ? ", vehicle shown" : ""));
      m_recorder->ClearCalls();
      renderer.Render(m_recorder, m_engine->GetShaderPack(), canvas->GetAnnotation3DLayers(), canvas->Camera(),
                      vehicleShown, rendering2D);
      const std::vector<const void*> buffers = BoundBuffers();
      EXPECT_EQ(vehicleShown ? 1u : 0u, std::count(buffers.begin(), buffers.end(), BufferOf(onVehicle)));
      EXPECT_EQ(1u, std::count(buffers.begin(), buffers.end(), BufferOf(plain)));
      const std::vector<std::string> states = StateCalls();
      ASSERT_GE(states.size(), 5u);
      EXPECT_EQ((std::vector<std::string>{"EnableDepthBufferTest(1)", "SetDepthBufferFunction(1)",
                                          "EnableDepthBufferWrite(0)"}),
                std::vector<std::string>(states.begin(), states.begin() + 3));
      EXPECT_EQ((std::vector<std::string>{"EnableDepthBufferTest(0)", "EnableDepthBufferWrite(1)"}),
                std::vector<std::string>(states.end() - 2, states.end()));
    }
  }
}

// An icon faded to half draws white at alpha 127: over black, 127 grey.
TEST_F(KxMapAnnotation3DRendererTest, TransparencyBecomesTheColoursAlpha) {
  const auto view = AnnotationView("annotation_3d");
  ASSERT_TRUE(view);
  const Kx::math::Point3<double> at = Canvas(view)->Camera().GetOrigin().Raw();
  KxMapAnnotationParams params = m_engine->GetDefaultAnnotationParams(view, "default");
  params.SetAnnotationType(eKxMapAnnotationType_Billboard).SetAnnotationLayer(kLayer);
  params.SetIconWidth(16).SetIconHeight(16).SetAlwaysVisible(true);
  params.SetAnimationTime(0.0);
  params.SetLatitudeLongitude(Kx::math::globalToLat(at), Kx::math::globalToLon(at));
  const auto annotation = Of(m_engine->CreateAnnotation(view, params, White(), nullptr));
  ASSERT_TRUE(annotation);
  // Held at its alpha value, as the cull system holds a dimmed object.
  const auto& presentation = annotation->CullPresentation();
  presentation->CullObjectModel()->SetTransitionType(eAnnotationTransitionType_Fading);
  presentation->SetUsesAlphaEffect(true);
  presentation->SetAlpha(0.5f);
  ShowAllAndRun(view, 3);
  ASSERT_FLOAT_EQ(0.5f, annotation->CullPresentation()->Transparency());
  m_recorder->ClearFramebuffer(0, 0, 0, 1, true);
  const auto canvas = Canvas(view);
  m_engine->GetRendererPack()->m_annotation3DRenderer->Render(m_recorder, m_engine->GetShaderPack(),
                                                              canvas->GetAnnotation3DLayers(), canvas->Camera(),
                                                              true, false);
  const auto image = Picture();
  uint8_t brightest = 0;
  for (size_t i = 0; i < image.pixels.size(); i += 4) brightest = std::max(brightest, image.pixels[i]);
  EXPECT_NEAR(127, brightest, 1);
}

// One program for the whole pass, chosen by the pack's mode and the live
// threshold; the threshold goes into the program.
class KxMapAnnotationProgramTest : public Kx::Test::RendererFixture {
 protected:
  KxMapCamera Camera() const { return KxMapCamera(Kx::Test::MakeCameraAttributes(), -90, -45, 1.1); }
};

TEST_F(KxMapAnnotationProgramTest, FogAndAlphaTestChooseThe3DProgram) {
  m_shaderPack->Enable(true, true);
  const KxMapConfHandle<double> threshold = Threshold(0.3);
  const KxMapAnnotation3DRenderer renderer(threshold);
  renderer.Render(m_device, m_shaderPack, {}, Camera(), true, false);
  EXPECT_TRUE(m_shaderPack->m_alphaTestFog.m_U203->IsLoaded());
  EXPECT_FLOAT_EQ(0.3f, m_shaderPack->m_alphaTestFog.m_U203->m_alphaTest.m_value);
  EXPECT_FALSE(m_shaderPack->m_fog.m_U203->IsLoaded());
  // A threshold of 0, read at the next call: fog only.
  threshold.Set(0.0);
  renderer.Render(m_device, m_shaderPack, {}, Camera(), true, false);
  EXPECT_TRUE(m_shaderPack->m_fog.m_U203->IsLoaded());
}

// Without an annotation to draw, the 2D renderer builds none of its
// programs, fog or not.
TEST_F(KxMapAnnotationProgramTest, WithoutAnAnnotationThe2DRendererBuildsNoProgram) {
  m_shaderPack->Enable(true, true);
  KxMapAnnotation2DRenderer().Render(m_device, m_shaderPack, {}, Camera());
  EXPECT_FALSE(m_shaderPack->m_fog.m_0203->IsLoaded());
  EXPECT_FALSE(m_shaderPack->m_alphaTestFog.m_0203->IsLoaded());
  EXPECT_FALSE(m_shaderPack->m_plain.m_0203->IsLoaded());
}

// Model annotations: an empty list still turns the depth test on and off
// and touches neither depth writes nor the function, but builds no program
// and binds none; a threshold above 0 goes to the alpha-test program.
TEST_F(KxMapAnnotationProgramTest, ModelAnnotationsTestDepthAndAThresholdOf0IsNoAlphaTest) {
  m_shaderPack->Enable(false, true);
  const KxMapAnnotationModelRenderer renderer(Threshold(0.0));
  BeginFrame();
  renderer.Render(m_device, m_shaderPack, {}, Camera());
  EXPECT_EQ((std::vector<std::string>{"EnableDepthBufferTest(1)", "EnableDepthBufferTest(0)"}),
            m_recorder->CallTexts(GlCall::eState));
  const KxMapAnnotationModelRenderer tested(Threshold(0.25));
  tested.Render(m_device, m_shaderPack, {}, Camera());
  EXPECT_FLOAT_EQ(0.25f, m_shaderPack->m_alphaTest.m_0203->m_alphaTest.m_value);
  EXPECT_FALSE(m_shaderPack->m_plain.m_0203->IsLoaded());
  EXPECT_FALSE(m_shaderPack->m_alphaTest.m_0203->IsLoaded());
  EXPECT_TRUE(m_recorder->Calls(GlCall::eBind).empty());
}

// A model from model data, on the map: its triangles draw between the depth
// test's switches, nothing else of the depth state changes.
TEST_F(KxMapAnnotation3DRendererTest, AModelAnnotationDrawsItsTrianglesDepthTested) {
  const auto view = AnnotationView("annotation_model");
  ASSERT_TRUE(view);
  Kx::Test::ModelDataSpec spec;
  spec.image = Kx::Test::SmallPng();
  const std::string blob = Kx::Test::ModelDataBlob(spec);
  const auto model = m_engine->AddModel(reinterpret_cast<const unsigned char*>(blob.data()), unsigned(blob.size()));
  const Kx::math::Point3<double> at = Canvas(view)->Camera().GetOrigin().Raw();
  ASSERT_TRUE(m_engine->AddModelAnnotation(view, kLayer, model, at[0], at[1], 0.0));
  ShowAllAndRun(view, 3);
  std::vector<std::string> calls;
  for (const std::string& text : m_recorder->CallTexts(GlCall::eState | GlCall::eDraw)) {
    if (text.find("Depth") != std::string::npos || text.rfind("DrawArray", 0) == 0) calls.push_back(text);
  }
  // The frame's own state first, then the pass.
  const auto on = std::find(calls.begin(), calls.end(), "EnableDepthBufferTest(1)");
  ASSERT_NE(on, calls.end());
  EXPECT_EQ((std::vector<std::string>{"EnableDepthBufferTest(1)", "DrawArray(2, 0, 36)", "EnableDepthBufferTest(0)"}),
            std::vector<std::string>(on, calls.end()));
}

}  // namespace
