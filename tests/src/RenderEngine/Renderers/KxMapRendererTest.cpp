// The frame renderer on the real device, driven through the engine as the
// host drives it: the frame's state, the clear, the off-screen overlay, the
// fog and the fixed steps after the layer walk.
#include "RenderEngine/Renderers/KxMapRenderer.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/Config/KxMapAnnotationParams.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultViewConf.h"
#include "RenderEngine/Config/KxMapStyleParamsFactory.h"
#include "RenderEngine/Engine/KxMapCanvasFBO.h"
#include "RenderEngine/Model/Model.h"
#include "RenderEngine/Model/Shape.h"
#include "RenderEngine/Overlays/KxMapPreethamSkyDome.h"
#include "RenderEngine/Proxy/KxMapQueuedConf.h"
#include "RenderEngine/Proxy/KxMapTileRouteProxy.h"
#include "RenderEngine/Renderers/KxMapContext.h"
#include "RenderEngine/Renderers/KxMapShaderPack.h"
#include "foundation/Math/GlobalGrid.h"
#include "src/RenderEngine/Proxy/RouteTestData.h"
#include "support/FakeTileProxies.h"
#include "support/FrameFixture.h"
#include "support/ImageCompare.h"
#include "support/PatternGlyphProxy.h"

namespace {

using Kx::Test::GlCall;
using Kx::Test::kGround;

// The default layers over the ground colour, without the sky and the scale
// bar, which draw without data.
const char* const kSkyOff = R"({"view": {"defaults": {"show_sky": false, "show_map_scale": false}}})";

std::string ClearText(float r, float g, float b, float a) {
  return GlCall{GlCall::eClear, "ClearFramebuffer", {r, g, b, a, 1}}.Text();
}

class KxMapRendererTest : public Kx::Test::FrameFixture {
 protected:
  // The state and clear calls of the last Render from the frame's Begin (the
  // last one before the first clear) on.
  std::vector<std::string> FrameStart() const {
    const std::vector<GlCall> calls = m_recorder->Calls(GlCall::eState | GlCall::eClear);
    auto clear = std::find_if(calls.begin(), calls.end(), [](const GlCall& c) { return c.kind == GlCall::eClear; });
    auto begin = std::find_if(std::make_reverse_iterator(clear), calls.rend(),
                              [](const GlCall& c) { return c.name == "Begin"; });
    std::vector<std::string> texts;
    if (begin == calls.rend() || clear == calls.end()) return texts;
    for (auto it = begin.base() - 1; it != clear + 1; ++it) texts.push_back(it->Text());
    return texts;
  }
};

TEST_F(KxMapRendererTest, SetsTheFrameStateInOrderAndClearsTheViewToTheGround) {
  const IKxMapEngine::View* view = MakeView(kSkyOff);
  ASSERT_TRUE(view);
  // What the target held before stays outside the view.
  m_device->SetScissorTest(false, 0, 0, kWidth, kHeight);
  m_device->ClearFramebuffer(1, 0, 0, 1, true);
  ASSERT_TRUE(m_engine->ResizeView(view, 16, 8, 32, 24));
  Frames(view);
  EXPECT_EQ(FrameStart(), (std::vector<std::string>{"Begin()", "SetScissorTest(1, 16, 8, 32, 24)",
                                                    "SetViewPort(16, 8, 32, 24)", "EnableDepthBufferTest(0)",
                                                    "SetCullFaceParam(2)", "SetBlendParam(1, 6, 7)",
                                                    ClearText(235 / 255.0f, 230 / 255.0f, 220 / 255.0f, 1)}));
  const auto image = Picture();
  EXPECT_TRUE(Kx::Test::RectHasColour(image, 16, kHeight - 32, 32, 24, kGround, 0));
  EXPECT_TRUE(Kx::Test::RectHasColour(image, 0, 0, kWidth, kHeight - 32, {255, 0, 0, 255}, 0));
  EXPECT_TRUE(Kx::Test::RectHasColour(image, 0, kHeight - 32, 16, 24, {255, 0, 0, 255}, 0));

  // Face culling follows "enable_cull_face" from the next frame on.
  KxMapEngine::EngineConfImpl::Open(m_engineConf)->SetParam<bool>("enable_cull_face", false);
  Frames(view);
  ASSERT_GE(FrameStart().size(), 5u);
  EXPECT_EQ(FrameStart()[4], "SetCullFaceParam(0)");
}

// The host draws its own interface between frames and leaves the scissor
// test off. The next frame still clears only its view, with the off-screen
// overlay (alpha 0.65) and without it (alpha 1).
TEST_F(KxMapRendererTest, AFrameKeepsToItsViewWhateverScissorTheHostLeft) {
  const std::array<uint8_t, 4> host = {0, 0, 255, 255};
  for (const char* alpha : {"0.65", "1"}) {
    SCOPED_TRACE(alpha);
    const IKxMapEngine::View* view =
        MakeView(std::string(R"({"view": {"overlay_alpha": )") + alpha +
                     R"(, "defaults": {"show_sky": false, "show_map_scale": false}}})",
                 8, 12, 40, 36);
    ASSERT_TRUE(view);
    Frames(view, 2);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    Frames(view);
    const auto image = Picture();
    // The view spans columns 8 to 47 and, rows top first, 16 to 51.
    EXPECT_TRUE(Kx::Test::RectHasColour(image, 8, 16, 40, 36, kGround, 0));
    EXPECT_TRUE(Kx::Test::RectHasColour(image, 0, 0, kWidth, 16, host, 0)) << "above";
    EXPECT_TRUE(Kx::Test::RectHasColour(image, 0, 52, kWidth, 12, host, 0)) << "below";
    EXPECT_TRUE(Kx::Test::RectHasColour(image, 0, 16, 8, 36, host, 0)) << "left";
    EXPECT_TRUE(Kx::Test::RectHasColour(image, 48, 16, 16, 36, host, 0)) << "right";
    ASSERT_TRUE(m_engine->DeleteView(view));
  }
}

// The host may have changed GL state since the last frame: the loader's
// uploads follow a Begin of their own (the upload row alignment depends on
// it), before the frame's.
TEST_F(KxMapRendererTest, TextureUploadsFollowABeginOfTheirOwn) {
  const IKxMapEngine::View* view = MakeView(kSkyOff);
  ASSERT_TRUE(view);
  Frames(view);
  std::vector<std::string> names;
  for (const GlCall& call : m_recorder->Calls(GlCall::eState | GlCall::eUpload)) {
    if (names.empty() || names.back() != call.name) names.push_back(call.name);
  }
  ASSERT_GE(names.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3),
            (std::vector<std::string>{"Begin", "CreateTexture2D", "Begin"}));
}

// The tilted view looks down onto the sky dome's ground cap, which covers
// the transparent clear.
TEST_F(KxMapRendererTest, UnderTheSkyTheViewClearsToTransparentBlack) {
  const IKxMapEngine::View* view = MakeView(R"({"view": {"render_order": []}})");
  ASSERT_TRUE(view);
  Frames(view);
  ASSERT_FALSE(FrameStart().empty());
  EXPECT_EQ(FrameStart().back(), ClearText(0, 0, 0, 0));
  EXPECT_TRUE(Kx::Test::RectHasColour(Picture(), 0, 0, kWidth, kHeight, {235, 230, 220, 255}, 1));
}

// With nothing to walk the frame still clears, handles the debug grid and
// draws the statistics graphs, whose pass first puts the frame's state back.
TEST_F(KxMapRendererTest, AnEmptyRenderOrderStillClearsAndEndsWithTheFixedSteps) {
  const IKxMapEngine::View* view =
      MakeView(R"({"view": {"render_order": [], "defaults": {"show_sky": false, "show_stats_graph": true}}})");
  ASSERT_TRUE(view);
  ASSERT_TRUE(Canvas(view)->RenderOrder().empty());
  Frames(view, 2);
  ASSERT_TRUE(Canvas(view)->Statistics());
  EXPECT_EQ(m_recorder->Count("ClearFramebuffer"), 1u);
  // The only draws are the graphs' squares.
  for (const std::string& draw : m_recorder->CallTexts(GlCall::eDraw)) EXPECT_EQ(draw.rfind("DrawArray(2, ", 0), 0u);
  const std::vector<std::string> calls = m_recorder->CallTexts(GlCall::eState);
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(calls.end() - 3, calls.end()),
            (std::vector<std::string>{"EnableDepthBufferTest(0)", "SetCullFaceParam(2)", "SetBlendParam(1, 6, 7)"}));
  // Above the graphs' row the ground shows.
  EXPECT_TRUE(Kx::Test::RectHasColour(Picture(), 0, 0, kWidth, kHeight / 2, kGround, 0));
}

// The off-screen target exists while "view.overlay_alpha" lies strictly
// between 0 and 1; otherwise (a list in its place included: no number) there
// is none and "alpha_overlay" draws nothing. The configurations take the
// documents unchecked: a host's AddConfig refuses the list.
TEST_F(KxMapRendererTest, TheOverlayTargetFollowsTheOverlayAlpha) {
  for (const char* alpha : {"0", "1", "1.5", "-0.2", "[0.5]"}) {
    SCOPED_TRACE(alpha);
    const std::string json = std::string(R"({"view": {"overlay_alpha": )") + alpha +
                             R"(, "render_order": ["alpha_overlay"], "defaults": {"show_sky": false}}})";
    auto conf = std::make_shared<KxMapConf>(configs_default_view_json);
    ASSERT_TRUE(conf->ExtendFromJSON(std::vector<char>(json.begin(), json.end())));
    const IKxMapEngine::View* view = Engine()->CreateView(KxMapEngine::ConfImpl::Make(conf), 0, 0, kWidth, kHeight,
                                                          160, 1);
    ASSERT_TRUE(view);
    Frames(view, 3);
    const KxMapCanvasFBO& target = Canvas(view)->OffscreenTarget();
    EXPECT_FALSE(target.m_frameBuffer);
    EXPECT_FALSE(target.m_texture);
    EXPECT_TRUE(m_recorder->Calls(GlCall::eDraw).empty());
    ASSERT_TRUE(m_engine->DeleteView(view));
  }
  // With the overlay but no pass that draws into the target (the buildings
  // are the only one), the frames make no view-sized target, clear none and
  // lay nothing over the view, however often "alpha_overlay" is listed: it
  // would change no pixel. The town's buildings reach the picture through
  // it (RenderScene.TheTownsLandmarksReachThePictureThroughTheOverlay).
  const IKxMapEngine::View* view = MakeView(
      R"({"view": {"overlay_alpha": 0.65, "render_order": ["alpha_overlay", "alpha_overlay"],
                   "defaults": {"show_sky": false}}})");
  ASSERT_TRUE(view);
  Frames(view, 3);
  const KxMapCanvasFBO& target = Canvas(view)->OffscreenTarget();
  EXPECT_FALSE(target.m_texture);
  EXPECT_FALSE(target.m_ready);
  EXPECT_TRUE(m_recorder->Calls(GlCall::eDraw).empty());
  EXPECT_EQ(m_recorder->Count("ClearFramebuffer"), 1u) << "the view's own clear alone";
  EXPECT_TRUE(Kx::Test::RectHasColour(Picture(), 0, 0, kWidth, kHeight, kGround, 0));
}

// The fog of every frame, fog mode or not: from the near to the far plane
// of the master camera, coloured from the sky's horizon.
TEST_F(KxMapRendererTest, SetsTheFogFromTheCameraAndTheHorizon) {
  struct Case {
    const char* fog;
    double ratio;
    KxMapColor multiplier;
  };
  for (const Case& c : {Case{"{}", 0.0, KxMapColor()},
                        Case{R"({"color_ratio": 0.25, "color_multiplier": "#204060ff", "begin_multiplier": 0.5})", 0.25,
                             KxMapColor(0x20, 0x40, 0x60, 0xff)}}) {
    SCOPED_TRACE(c.fog);
    const IKxMapEngine::View* view = MakeView(std::string(R"({"view": {"fog": )") + c.fog + "}}");
    ASSERT_TRUE(view);
    Frames(view, 2);
    const std::shared_ptr<KxMapCanvas> canvas = Canvas(view);
    const KxMapCamera& camera = canvas->CameraManager()->GetMasterCamera();
    const float span = camera.GetFarClipPlane() - camera.GetNearClipPlane();
    const KxMapColor horizon = canvas->GetSkyDome()->GetFogColor();
    const KxMapColor expected = KxMapColor::BlendColors(horizon, 1 - c.ratio, c.multiplier);
    ASSERT_EQ(m_engine->GetShaderPack()->GetMode() & KxMapShaderPack::eMode_Fog, 0u);
    const auto& fog = m_engine->GetShaderPack()->m_terrain->m_fog;
    EXPECT_FLOAT_EQ(fog.m_start, span * canvas->FogBeginMultiplier());
    EXPECT_FLOAT_EQ(fog.m_end, span * 0.975f);
    EXPECT_FLOAT_EQ(fog.m_color[0], expected.r / 255.0f);
    EXPECT_FLOAT_EQ(fog.m_color[1], expected.g / 255.0f);
    EXPECT_FLOAT_EQ(fog.m_color[2], expected.b / 255.0f);
    EXPECT_FLOAT_EQ(fog.m_color[3], expected.a / 255.0f);
    ASSERT_TRUE(m_engine->DeleteView(view));
  }
}

// Host documents that give these keys values of another type (a text that
// is no bool, a list in place of a value) still make an engine and a view,
// on the built-in values: no fog, alpha test, the overlay at 0.65.
TEST_F(KxMapRendererTest, KeysOfAnotherTypeTakeTheirBuiltInValues) {
  ASSERT_TRUE(Engine(R"({"hardcodes": {"fog": "yes", "alpha_test": ["off"]},
                         "debug": {"bounding_box": {"projected_bounding_box_color": 7}}})"));
  EXPECT_EQ(m_engine->GetShaderPack()->GetMode(), uint32_t(KxMapShaderPack::eMode_AlphaTest));
  const IKxMapEngine::View* view = MakeView(R"({"view": {"overlay_alpha": ["half"]}})");
  ASSERT_TRUE(view);
  Frames(view, 2);
  const std::shared_ptr<KxMapCanvas> canvas = Canvas(view);
  EXPECT_TRUE(KxMapRenderer::UsingOverlay(
      KxMapContext(canvas->CameraManager()->GetMasterCamera(), *canvas, canvas->GetZoomLevel())));
}

// The route passes draw the view's routes in the order of its tile route
// proxy, copied at the start of every frame.
TEST_F(KxMapRendererTest, CopiesTheViewsRouteOrderEachFrame) {
  const IKxMapEngine::View* view = MakeView();
  ASSERT_TRUE(view);
  const std::shared_ptr<KxMapCanvas> canvas = Canvas(view);
  auto styles = std::make_shared<KxMapStyleParamsFactory>(canvas->Configuration());
  const Kx::math::LatLonHeight a(0, 0, 0), b(0, 0.001, 0);
  canvas->TileRouteProxy()->AddRoute(Kx::Test::MakeRoute(styles, "first", {a, b}));
  canvas->TileRouteProxy()->AddRoute(Kx::Test::MakeRoute(styles, "second", {a, b}));
  Frames(view);
  const KxMapRenderer::RouteOrder& order = m_engine->GetRenderer()->GetRouteOrder();
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(order[0].second->GetName(), "second");
  EXPECT_EQ(order[1].second->GetName(), "first");
  canvas->TileRouteProxy()->ClearRoutes();
  Frames(view);
  EXPECT_TRUE(m_engine->GetRenderer()->GetRouteOrder().empty());
}

// While a route is highlighted on a faded background, "blur_overlay" tints
// the view with the highlight's colour, its alpha scaled by the fade: nothing
// while the fade is 0, the whole colour once it is 1; an id listed twice
// tints twice. The route-only highlight draws no tint.
TEST_F(KxMapRendererTest, TheBlurOverlayTintsWhileARouteIsHighlightedOnAFadedBackground) {
  for (int listed : {1, 2}) {
    SCOPED_TRACE(listed);
    const std::string order = listed == 1 ? R"(["blur_overlay"])" : R"(["blur_overlay", "blur_overlay"])";
    const IKxMapEngine::View* view = MakeView(R"({"view": {"defaults": {"show_sky": false}, "render_order": )" +
                                              order +
                                              R"(, "route": {"highlight_mode": {"full_background": {"blend_rate": 100}}}}})");
    ASSERT_TRUE(view);
    const std::shared_ptr<KxMapCanvas> canvas = Canvas(view);
    auto styles = std::make_shared<KxMapStyleParamsFactory>(canvas->Configuration());
    canvas->TileRouteProxy()->AddRoute(
        Kx::Test::MakeRoute(styles, "r", {Kx::math::LatLonHeight(0, 0, 0), Kx::math::LatLonHeight(0, 0.001, 0)}));
    canvas->HighlightRoute("r", IKxMapEngine::eHighlightMethod_RouteOnly);
    Frames(view, 2);
    EXPECT_TRUE(m_recorder->Calls(GlCall::eDraw).empty());

    canvas->HighlightRoute("r", IKxMapEngine::eHighlightMethod_FullBackground);
    Frames(view);  // the fade starts at 0
    EXPECT_TRUE(m_recorder->Calls(GlCall::eDraw).empty());
    Frames(view);
    EXPECT_EQ(m_recorder->Calls(GlCall::eDraw).size(), size_t(listed));
    if (listed == 1) {
      EXPECT_TRUE(Kx::Test::RectHasColour(Picture(), 0, 0, kWidth, kHeight, std::array<uint8_t, 3>{245, 242, 237}, 2));
    }
    canvas->UnhighlightRoute();
    Frames(view);
    EXPECT_TRUE(m_recorder->Calls(GlCall::eDraw).empty());
    ASSERT_TRUE(m_engine->DeleteView(view));
  }
}

// The "model" layer (no gate) draws the live shape models only: a model
// taken off the view is skipped from the delivery that releases it.
TEST_F(KxMapRendererTest, ShapeModelsTakenOffTheViewAreSkipped) {
  const IKxMapEngine::View* view =
      MakeView(R"({"view": {"render_order": ["model"], "defaults": {"show_sky": false}}})");
  ASSERT_TRUE(view);
  const std::shared_ptr<KxMapCanvas> canvas = Canvas(view);
  auto model = std::make_shared<Kx::openGLMap::Model>();
  Kx::openGLMap::Polyline<Kx::openGLMap::LatLonAlt> line(Kx::openGLMap::ShapeAttributes("style"));
  line.SetCoordinates({{0, 0, 0}, {0, 0.001, 0}});
  model->Add(line);
  const auto* id = reinterpret_cast<IKxMapEngine::KxCanvasModel const*>(uintptr_t(1));
  canvas->AddModel(model, id);
  Frames(view, 2);
  ASSERT_EQ(canvas->ShapeModelBuffers().size(), 1u);
  EXPECT_EQ(LiveShapeModels(*canvas).size(), 1u);
  EXPECT_EQ(m_recorder->CallTexts(GlCall::eDraw).size(), 1u) << "the polyline's strip";

  ASSERT_TRUE(canvas->RemoveModel(id));
  Frames(view);
  ASSERT_EQ(canvas->ShapeModelBuffers().size(), 1u);
  EXPECT_TRUE(canvas->ShapeModelBuffers().front().expired());
  EXPECT_TRUE(LiveShapeModels(*canvas).empty());
  EXPECT_TRUE(m_recorder->Calls(GlCall::eDraw).empty());
}

// A source of the host's own puts a white icon on layer 5 of the tile under
// the centre of a 64 x 64 north-up view, where the host's red pin of layer
// 1 stands too; the icon's priority wins the place. Its tile has no traffic.
// Once complete, what placement admitted is drawn and what a tap returns is
// drawn: the icon, and not the pin.
TEST_F(KxMapRendererTest, AnIconOfTheAnnotationSourceIsDrawnWherePlacementAdmitsIt) {
  auto vector = std::make_shared<Kx::Test::FakeVectorProxy>();
  auto annotations = std::make_shared<Kx::Test::FakeAnnotationProxy>();
  m_factory->vectorData = vector;
  m_factory->annotation = annotations;
  // The icons draw with the glyph atlas, text or not.
  m_factory->glyph = std::make_shared<Kx::Test::PatternGlyphProxy>();
  const IKxMapEngine::View* view = MakeView(R"({"view": {"default_zoom": 3.0,
      "defaults": {"show_sky": false, "show_map_scale": false, "show_3d_annotations": true}},
      "cull": {"culls_per_second": 100000, "adds_per_second": 100000}})", 0, 0, 64, 64);
  ASSERT_TRUE(view);
  ASSERT_TRUE(m_engine->SetTransitionTime(view, 0));
  ASSERT_TRUE(m_engine->SetRenderingMode(view, IKxMapEngine::eRenderingMode_2DNorthUp));
  Frames(view, 2);
  const Kx::math::Point3<double> centre = Canvas(view)->Camera().GetOrigin().Raw();
  const double lat = Kx::math::globalToLat(centre), lon = Kx::math::globalToLon(centre);

  const std::vector<unsigned char> red{255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
  KxMapAnnotationParams pin = m_engine->GetDefaultAnnotationParams(view, "default");
  pin.SetAnnotationType(eKxMapAnnotationType_Sprite).SetAnnotationLayer(eKxMapLayer(1));
  pin.SetIconWidth(16).SetIconHeight(16).SetIconX(8).SetIconY(8).SetAnimationTime(0.0);
  pin.SetLatitudeLongitude(lat, lon);
  ASSERT_TRUE(m_engine->CreateAnnotation(view, pin, m_engine->AddAnnotationGraphic(red.data(), 2, 2), nullptr));

  // A street on each tile, out of the way: tiles with roads are what the
  // labels and icons are placed over.
  for (const std::shared_ptr<KxMapVectorData>& request : vector->Running()) {
    const Kx::math::Point3<double> sw = request->GetTileId().GetBounds().corner(0);
    request->NewEdge("", "street");
    request->AddEdgePoint(Kx::math::globalToLat(sw), Kx::math::globalToLon(sw), 0.0);
    request->AddEdgePoint(Kx::math::globalToLat(sw) + 1e-5, Kx::math::globalToLon(sw) + 1e-5, 0.0);
  }
  vector->CompleteAll(eKxMapRequestResult_Complete);
  for (const std::shared_ptr<KxMapAnnotationData>& request : annotations->Running()) {
    const Kx::math::BoundingBox<double> bounds = request->GetTileId().GetBounds();
    const Kx::math::Point3<double> sw = bounds.corner(0), ne = bounds.corner(7);
    if (centre[0] < sw[0] || centre[0] >= ne[0] || centre[1] < sw[1] || centre[1] >= ne[1]) continue;
    KxMapAnnotationParams icon = request->GetDefaultAnnotationParams("annotations.default", 0);
    icon.SetStyle("billboard_icon").SetIconName(Kx::Test::kViewTextures[0]).SetAnnotationLayer(eKxMapLayer(5));
    icon.SetIconWidth(16).SetIconHeight(16).SetIconX(8).SetIconY(8).SetPriorityBias(10).SetAnimationTime(0.0);
    request->CreateAnnotation(icon.SetLatitudeLongitude(lat, lon), nullptr);
  }
  annotations->CompleteAll(eKxMapRequestResult_Complete);
  IKxMapEngine::EngineState state;
  for (int frame = 0; frame < 300 && !(m_engine->GetViewState(view, state) && state.m_sceneComplete); ++frame) {
    Frames(view, 1);
  }
  ASSERT_TRUE(state.m_sceneComplete);
  Frames(view, 20);

  const Kx::Tools::RgbaImage image = Picture();
  size_t white = 0, pinRed = 0;
  for (uint32_t y = 0; y < image.height; ++y) {
    for (uint32_t x = 0; x < image.width; ++x) {
      const uint8_t* p = image.At(x, y);
      white += p[0] > 250 && p[1] > 250 && p[2] > 250;
      pinRed += p[0] > 200 && p[1] < 60 && p[2] < 60;
    }
  }
  EXPECT_GT(white, 100u) << "the icon is drawn";
  EXPECT_EQ(pinRed, 0u) << "the pin gave up its place";
  const std::vector<IKxMapEngine::AnnotationSearchResult> tapped = m_engine->GetNearest(view, 32, 32, 0);
  ASSERT_FALSE(tapped.empty());
  EXPECT_EQ(tapped.front().m_layer, eKxMapLayer(5)) << "the tap finds the icon";
}

}  // namespace
