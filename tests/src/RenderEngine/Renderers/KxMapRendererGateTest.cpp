// The layer-id table of the frame renderer: each layer alone in the render
// order, its gate off and on, and the view settings the passes turn into
// renderer parameters.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/Camera/ViewShowConfig.h"
#include "RenderEngine/Renderers/KxMapContext.h"
#include "RenderEngine/Renderers/KxMapRenderer.h"
#include "RenderEngine/Config/KxMapAnnotationParams.h"
#include "RenderEngine/Config/KxMapBillboardParams.h"
#include "RenderEngine/Config/KxMapStyleParamsFactory.h"
#include "RenderEngine/Culling/KxMapBaseCullSystem.h"
#include "RenderEngine/Culling/KxMapCullObjectPresentation.h"
#include "foundation/Math/GlobalGrid.h"
#include "RenderEngine/Proxy/KxMapTileRouteProxy.h"
#include "src/RenderEngine/Proxy/RouteTestData.h"
#include "support/FrameFixture.h"
#include "support/ModelDataBlob.h"
#include "support/PatternGlyphProxy.h"

namespace {

using Kx::Test::GlCall;

// One row per layer id: view documents (the "view" object's members) that
// switch its gate off and on, and whether its pass draws once the gate is
// on. A renderer that lands sets its row's flag and gives the row a scene
// in which its layer has something to draw. The tile layers' scenes are the
// synthetic town's (RenderScene.TheTownsTileLayersDrawOnlyWithTheirGatesOn).
struct GateRow {
  const char* layer;
  const char* gateOff;
  const char* gateOn;
  bool drawsWhenOn;
};

const GateRow kGateRows[] = {
    // Render-set gates are off without data sources.
    {"aerial_image", R"("defaults": {"show_aerial_photos": true})", R"("defaults": {"show_aerial_photos": true})", false},
    {"polygon", "", "", false},
    {"edge", R"("defaults": {"show_roads": false})", "", false},
    {"route", "", "", false},
    {"highlighted_route", "", "", false},
    {"traffic", "", "", false},
    {"breadcrumb", R"("defaults": {"show_breadcrumbs": false})", R"("defaults": {"show_breadcrumbs": true})", false},
    {"text_2d", R"("defaults": {"show_2d_text": false})", R"("defaults": {"show_2d_text": true})", false},
    {"text_3d", R"("defaults": {"show_3d_text": false})", R"("defaults": {"show_3d_text": true})", false},
    {"route_arrow", R"("defaults": {"show_route": false})", R"("defaults": {"show_route": true})", false},
    {"adi_line", R"("defaults": {"show_adi": false})", R"("defaults": {"show_adi": true})", false},
    {"traffic_incident", "", "", false},
    {"landmark", R"("defaults": {"show_landmarks": false})", R"("defaults": {"show_landmarks": true})", false},
    // Lays the off-screen target over the view only once a pass drew into it.
    {"alpha_overlay", R"("overlay_alpha": 1.0)", R"("overlay_alpha": 0.65)", false},
    {"blur_overlay", "", "", false},
    {"vehicle", R"("defaults": {"show_car": false})", R"("defaults": {"show_car": true})", false},
    {"annotation_2d", R"("defaults": {"show_2d_annotations": false})", R"("defaults": {"show_2d_annotations": true})",
     false},
    {"annotation_3d", R"("defaults": {"show_3d_annotations": false})", R"("defaults": {"show_3d_annotations": true})",
     false},
    {"annotation_model", R"("defaults": {"show_model_annotations": false})",
     R"("defaults": {"show_model_annotations": true})", false},
    {"annotation_screen", R"("defaults": {"show_screen_annotations": false})",
     R"("defaults": {"show_screen_annotations": true})", false},
    {"annotation_billboard_label", R"("defaults": {"show_billboard_label_annotations": false})",
     R"("defaults": {"show_billboard_label_annotations": true})", false},
    {"scale_bar", R"("defaults": {"show_map_scale": false})", R"("defaults": {"show_map_scale": true})", true},
    {"model", "", "", false},
    {"terrain", R"("defaults": {"show_terrain_aerial": true})", R"("defaults": {"show_terrain_aerial": true})", false},
    {"range_ring", R"("defaults": {"show_car": true})", "", false},
    {"bounding_box", "", "", false},
};

class KxMapRendererGateTest : public Kx::Test::FrameFixture {
 protected:
  // The draws of the third frame of a view with only the layer (or nothing)
  // in its render order and the members merged into its "view" object.
  size_t Draws(const std::string& layer, const std::string& members) {
    const std::string order = layer.empty() ? "[]" : "[\"" + layer + "\"]";
    const std::string json = "{\"view\": {\"render_order\": " + order + (members.empty() ? "" : ", " + members) + "}}";
    const IKxMapEngine::View* view = MakeView(json);
    EXPECT_TRUE(view) << json;
    if (!view) return 0;
    Frames(view, 3);
    const size_t draws = m_recorder->Calls(GlCall::eDraw).size();
    m_engine->DeleteView(view);
    return draws;
  }
};

TEST_F(KxMapRendererGateTest, EveryLayerIdHasARow) {
  ASSERT_EQ(sizeof kGateRows / sizeof kGateRows[0], size_t(KxRenderable::eRenderable_Count));
  for (int id = 0; id < KxRenderable::eRenderable_Count; ++id) {
    EXPECT_EQ(KxMapCanvas::ToRenderable(kGateRows[id].layer), KxRenderable::eRenderable(id)) << kGateRows[id].layer;
  }
}

// Gate off: the layer adds no draw to what the frame draws without it.
TEST_F(KxMapRendererGateTest, AGateOffDrawsNothingFromItsPass) {
  for (const GateRow& row : kGateRows) {
    SCOPED_TRACE(row.layer);
    EXPECT_EQ(Draws(row.layer, row.gateOff), Draws("", row.gateOff));
    if (row.drawsWhenOn) EXPECT_GT(Draws(row.layer, row.gateOn), Draws("", row.gateOn));
  }
}

// The annotation rows, with one annotation of each kind in the view: each
// pass draws once its gate is on. These views have no roads, so the cull
// system decides nothing and its objects are let show by hand. Glyphs come
// from a pattern source, for the billboard label's text.
TEST_F(KxMapRendererGateTest, AnnotationLayersDrawOnlyWithTheirGatesOn) {
  m_factory->glyph = std::make_shared<Kx::Test::PatternGlyphProxy>();
  const std::vector<unsigned char> white(4 * 4 * 4, 255);
  Kx::Test::ModelDataSpec spec;
  spec.image = Kx::Test::SmallPng();
  const std::string blob = Kx::Test::ModelDataBlob(spec);
  auto draws = [&](const std::string& layer, const std::string& members) {
    const std::string order = layer.empty() ? "[]" : "[\"" + layer + "\"]";
    const IKxMapEngine::View* view =
        MakeView("{\"view\": {\"render_order\": " + order + (members.empty() ? "" : ", " + members) + "}}");
    EXPECT_TRUE(view);
    if (!view) return size_t(0);
    const auto canvas = Canvas(view);
    const Kx::math::Point3<double> at = canvas->Camera().GetOrigin().Raw();
    const auto graphic = m_engine->AddAnnotationGraphic(white.data(), 4, 4);
    EXPECT_TRUE(m_engine->Add2DAnnotation(view, eKxMapLayer(3), graphic, 0, 0, 8, 8));
    for (const eKxMapAnnotationType type : {eKxMapAnnotationType_Billboard, eKxMapAnnotationType_ScreenIcon}) {
      KxMapAnnotationParams params = m_engine->GetDefaultAnnotationParams(view, "default");
      params.SetAnnotationType(type).SetAnnotationLayer(eKxMapLayer(3)).SetIconWidth(8).SetIconHeight(8);
      if (type == eKxMapAnnotationType_ScreenIcon) params.SetStyle("screen_icon");
      params.SetLatitudeLongitude(Kx::math::globalToLat(at), Kx::math::globalToLon(at)).SetAnimationTime(0.0);
      EXPECT_TRUE(m_engine->CreateAnnotation(view, params, graphic, nullptr));
    }
    KxMapBillboardParams label = m_engine->GetDefaultBillboardParams(view, "billboard_labels.default");
    // Without a sign its text shows as soon as its glyphs are in the atlas.
    label.SetText("Gate").SetIconName("").SetAnnotationLayer(eKxMapLayer(3));
    label.SetLatitudeLongitude(Kx::math::globalToLat(at), Kx::math::globalToLon(at)).SetAnimationTime(0.0);
    EXPECT_TRUE(m_engine->CreateAnnotation(view, label, nullptr));
    const auto model = m_engine->AddModel(reinterpret_cast<const unsigned char*>(blob.data()), unsigned(blob.size()));
    EXPECT_TRUE(m_engine->AddModelAnnotation(view, eKxMapLayer(3), model, at[0], at[1], 0.0));
    Frames(view, 1);
    for (const auto& entry : canvas->CullSystem()->SystemObjectMap()) entry.second->SetCulled(false);
    Frames(view, 3);
    const size_t n = m_recorder->Calls(GlCall::eDraw).size();
    m_engine->DeleteView(view);
    return n;
  };
  for (const char* layer :
       {"annotation_2d", "annotation_3d", "annotation_model", "annotation_screen", "annotation_billboard_label"}) {
    SCOPED_TRACE(layer);
    const GateRow& row = *std::find_if(std::begin(kGateRows), std::end(kGateRows),
                                       [layer](const GateRow& r) { return std::string(r.layer) == layer; });
    EXPECT_EQ(draws(layer, row.gateOff), draws("", row.gateOff));
    EXPECT_GT(draws(layer, row.gateOn), draws("", row.gateOn));
  }
}

class KxMapRendererFunctionsTest : public Kx::Test::FrameFixture {
 protected:
  // A context of a new view of the document, as the frame renderer builds it.
  KxMapContext Context(const std::string& json) {
    const IKxMapEngine::View* view = MakeView(json);
    EXPECT_TRUE(view) << json;
    m_canvas = Canvas(view);
    return KxMapContext(m_canvas->CameraManager()->GetMasterCamera(), *m_canvas, m_canvas->GetZoomLevel());
  }

  std::shared_ptr<KxMapCanvas> m_canvas;
};

TEST_F(KxMapRendererFunctionsTest, TheTerrainFallbackIsChosenByTheFirstLetter) {
  struct Case {
    const char* value;
    KxMapTerrainRenderer::eNoTextureFallback expected;
  };
  const Case cases[] = {
      {"\"wireframe\"", KxMapTerrainRenderer::eNoTextureFallback_Wireframe},
      {"\"Wire\"", KxMapTerrainRenderer::eNoTextureFallback_Wireframe},
      {"\"W\"", KxMapTerrainRenderer::eNoTextureFallback_Wireframe},
      {"\"none\"", KxMapTerrainRenderer::eNoTextureFallback_None},
      {"\"N\"", KxMapTerrainRenderer::eNoTextureFallback_None},
      {"\"colormap\"", KxMapTerrainRenderer::eNoTextureFallback_ColorMap},
      {"\"Colour\"", KxMapTerrainRenderer::eNoTextureFallback_ColorMap},
      // Unrecognised, empty or not a text: the built-in wireframe.
      {"\"stripes\"", KxMapTerrainRenderer::eNoTextureFallback_Wireframe},
      {"\"\"", KxMapTerrainRenderer::eNoTextureFallback_Wireframe},
      {"3", KxMapTerrainRenderer::eNoTextureFallback_Wireframe},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const KxMapContext context =
        Context(std::string(R"({"view": {"terrain": {"render_textureless_terrain": )") + c.value + "}}}");
    EXPECT_EQ(TerrainFallbackMode(context), c.expected);
  }
}

TEST_F(KxMapRendererFunctionsTest, TerrainSettingsOfAnotherTypeTakeTheirBuiltInValues) {
  KxMapContext context = Context("");
  EXPECT_EQ(WireframeGridColor(context), KxMapColor(0xc8, 0xc8, 0xc8, 0xff));
  EXPECT_EQ(WireframeBackgroundColor(context), KxMapColor(0x64, 0xff, 0x64, 0xff));
  EXPECT_TRUE(RenderEdgesBehindTerrain(context));
  const KxMapContext other = Context(
      R"({"view": {"terrain": {"wireframe_wire_color": 5, "wireframe_background_color": "#01020304",
                               "render_edges_behind_terrain": "no"}}})");
  EXPECT_EQ(WireframeGridColor(other), KxMapColor(0xc8, 0xc8, 0xc8, 0xff));
  EXPECT_EQ(WireframeBackgroundColor(other), KxMapColor(1, 2, 3, 4));
  EXPECT_TRUE(RenderEdgesBehindTerrain(other));
}

TEST_F(KxMapRendererFunctionsTest, TheRasterProviderFollowsTheShowFlagsTerrainFirst) {
  struct Case {
    const char* flags;
    KxMapRasterTileData::eProviderType expected;
  };
  const Case cases[] = {
      {"{}", KxMapRasterTileData::eProviderType_AerialPhotos},
      {R"({"show_raster_road": true})", KxMapRasterTileData::eProviderType_RasterRoad},
      {R"({"show_terrain_raster_road": true})", KxMapRasterTileData::eProviderType_RasterRoad},
      {R"({"show_heightmap_as_raster": true})", KxMapRasterTileData::eProviderType_Heightmap},
      {R"({"show_heightmap_as_raster": true, "show_raster_road": true})", KxMapRasterTileData::eProviderType_RasterRoad},
      {R"({"show_raster_road": true, "show_aerial_photos": true})", KxMapRasterTileData::eProviderType_AerialPhotos},
      {R"({"show_raster_road": true, "show_terrain_aerial": true})", KxMapRasterTileData::eProviderType_AerialPhotos},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    Context(std::string(R"({"view": {"defaults": )") + c.flags + "}}");
    EXPECT_EQ(toRasterTileProviderType(m_canvas->GetViewShowConfig()), c.expected);
  }
}

TEST_F(KxMapRendererFunctionsTest, TilesAreStencilledOnlyUnderTheStencilFilling) {
  Context(R"({"view": {"tile_filling": {"rendering": "stencil"}}})");
  EXPECT_TRUE(FillsTilesByStencil(*m_canvas));
  Context(R"({"view": {"tile_filling": {"rendering": "coverage"}}})");
  EXPECT_FALSE(FillsTilesByStencil(*m_canvas));
}

// The "route" layer: every route without a highlight; under a highlight the
// others than the highlighted, tinted unless the background fades instead.
TEST_F(KxMapRendererFunctionsTest, TheRouteModeFollowsTheHighlight) {
  Context("");
  EXPECT_EQ(RouteRenderMode(*m_canvas), KxMapEdgeRenderer::eRouteRenderMode_All);
  auto styles = std::make_shared<KxMapStyleParamsFactory>(m_canvas->Configuration());
  m_canvas->TileRouteProxy()->AddRoute(
      Kx::Test::MakeRoute(styles, "r", {Kx::math::LatLonHeight(0, 0, 0), Kx::math::LatLonHeight(0, 0.001, 0)}));
  m_canvas->HighlightRoute("r", IKxMapEngine::eHighlightMethod_FullBackground);
  EXPECT_EQ(RouteRenderMode(*m_canvas), KxMapEdgeRenderer::eRouteRenderMode_NotHighlighted);
  m_canvas->HighlightRoute("r", IKxMapEngine::eHighlightMethod_RouteOnly);
  EXPECT_EQ(RouteRenderMode(*m_canvas), KxMapEdgeRenderer::eRouteRenderMode_NotHighlightedBlend);
  // A name of no route highlights nothing.
  m_canvas->HighlightRoute("other", IKxMapEngine::eHighlightMethod_FullBackground);
  EXPECT_EQ(RouteRenderMode(*m_canvas), KxMapEdgeRenderer::eRouteRenderMode_All);
}

}  // namespace
