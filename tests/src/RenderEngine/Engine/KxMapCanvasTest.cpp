/*
 * Tests how a canvas gets its settings, which documents make the engine refuse a view, what can be
 * read before the first frame, and that a deleted view is freed with its engine. Settings arrive
 * in two ways: a document given at creation already holds when the canvas is returned, while one
 * that comes through Reconfigure or a loaded file waits for the next Update. That is why the tests
 * on later changes look at the ground colour both before and after an Update.
 */
#include "RenderEngine/Engine/KxMapCanvas.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultViewConf.h"
#include "RenderEngine/Engine/KxMapEngine.h"
#include "RenderEngine/Culling/KxMapIterativeCullSystem.h"
#include "RenderEngine/Culling/KxMapSICullSystem.h"
#include "RenderEngine/Overlays/KxMapVehicle.h"
#include "RenderEngine/Proxy/KxMapConfigData.h"
#include "support/ViewFixture.h"
#include "support/LogCapture.h"

using Kx::Test::ViewFixture;
using Kx::Test::LogCapture;
using R = KxRenderable;

namespace {

// Copies the text without a terminating zero; the size of the vector alone marks the end of the
// document.
std::vector<char> Bytes(const std::string& s) { return std::vector<char>(s.begin(), s.end()); }

using KxMapCanvasTest = ViewFixture;

TEST_F(KxMapCanvasTest, TheBuiltInDocumentGivesAllLayersAndDrawGroups) {
  auto canvas = MakeCanvas();
  ASSERT_TRUE(canvas);
  const std::vector<R::eRenderable>& order = canvas->RenderOrder();
  ASSERT_EQ(order.size(), 26u);
  EXPECT_EQ(order[0], R::eRenderable_AerialImage);
  EXPECT_EQ(order[1], R::eRenderable_Terrain);
  EXPECT_EQ(order[2], R::eRenderable_Polygon);
  EXPECT_EQ(order[24], R::eRenderable_ScaleBar);
  EXPECT_EQ(order[25], R::eRenderable_Model);
  ASSERT_EQ(canvas->EdgeDrawGroups().size(), 13u);
  EXPECT_EQ(canvas->EdgeDrawGroups().back(), KxMapCRC("traffic"));
  EXPECT_EQ(canvas->RouteDrawGroups().size(), 2u);
  EXPECT_TRUE(std::dynamic_pointer_cast<KxMapIterativeCullSystem>(canvas->CullSystem()));
  EXPECT_EQ(canvas->GetRasterState(), IKxMapEngine::eRasterEnable_None);
}

TEST_F(KxMapCanvasTest, TheDocumentChoosesLayersAndCullSystem) {
  auto canvas = MakeCanvas(R"({"view": {"render_order": ["edge", "vehicle", "edge"]},
                               "cull": {"use_spatial_index": true}})");
  ASSERT_TRUE(canvas);
  // The document's list takes the place of the built-in 26 layers instead of adding to them, and a
  // layer named twice stays in twice, in the order given.
  EXPECT_EQ(canvas->RenderOrder(),
            (std::vector<R::eRenderable>{R::eRenderable_Edge, R::eRenderable_Vehicle, R::eRenderable_Edge}));
  EXPECT_TRUE(std::dynamic_pointer_cast<KxMapSICullSystem>(canvas->CullSystem()));
}

TEST(KxMapCanvasRenderable, EveryLayerHasItsName) {
  // The position in this array is the enum value, so a new layer needs its name at the same place
  // here; the loop below runs to eRenderable_Count and would read past the end if one were
  // lacking.
  const char* names[] = {"aerial_image", "polygon", "edge", "route", "highlighted_route", "traffic", "breadcrumb",
                         "text_2d", "text_3d", "route_arrow", "adi_line", "traffic_incident", "landmark",
                         "alpha_overlay", "blur_overlay", "vehicle", "annotation_2d", "annotation_3d",
                         "annotation_model", "annotation_screen", "annotation_billboard_label", "scale_bar", "model",
                         "terrain", "range_ring", "bounding_box"};
  for (int value = 0; value < R::eRenderable_Count; ++value) {
    EXPECT_EQ(KxMapCanvas::ToRenderable(names[value]), static_cast<R::eRenderable>(value)) << names[value];
  }
  // Names match by exact case, and an unknown one gives an empty result instead of some default
  // layer.
  EXPECT_FALSE(KxMapCanvas::ToRenderable("Edge"));
  EXPECT_FALSE(KxMapCanvas::ToRenderable(""));
}

// A document the canvas could not draw from is refused when the view is
// made, with an error naming the key, instead of failing later. The host's
// AddConfig already refuses most of these values for their type; the view
// still refuses them in a configuration that took them unchecked.
TEST_F(KxMapCanvasTest, ViewsOfUnusableDocumentsAreRefusedNamingTheKey) {
  struct Case {
    const char* json;
    const char* key;
  };
  // Each document extends the built-in one, so a raised count leaves the old entries in place and
  // the error names the first index that has none. The 26 layers fill 0 to 25, so a count of
  // 4,000,000,000 is refused at 26; the 13 edge groups fill 0 to 12, so a count of 14 is refused
  // at 13. A plain value where a list belongs has no count, so there the count key is named.
  const Case cases[] = {
      {R"({"view": {"render_order": ["edge", "streets"]}})", "\"view.render_order.1\" names no layer: \"streets\""},
      {R"({"view": {"render_order": "edge"}})", "\"view.render_order.count\""},
      {R"({"view": {"render_order": {"count": 4000000000}}})", "\"view.render_order.26\""},
      {R"({"view": {"draw_grouping": {"edge_draw_groups": {"count": 14}}}})",
       "\"view.draw_grouping.edge_draw_groups.13\""},
      {R"({"view": {"draw_grouping": {"route_draw_groups": 1}}})", "\"view.draw_grouping.route_draw_groups.count\""},
      {R"({"sky": {"alpha_scale": [1, 2]}})", "\"sky.alpha_scale\""},
      {R"({"view": {"ground_color": ["#ffffffff"]}})", "\"view.ground_color\""},
      {R"({"cull": {"use_spatial_index": [true]}})", "\"cull.use_spatial_index\""},
  };
  for (const Case& c : cases) {
    // Built anew for each case, so that one case's bad value cannot cause the refusal of the next.
    auto conf = std::make_shared<KxMapConf>(configs_default_view_json);
    conf->ExtendFromJSON(Bytes(c.json));
    LogCapture log;
    EXPECT_FALSE(MakeView(KxMapEngine::ConfImpl::Make(conf))) << c.json;
    EXPECT_TRUE(log.Contains(c.key)) << c.json;
    EXPECT_TRUE(log.Contains("no view made")) << c.json;
  }
}

TEST_F(KxMapCanvasTest, TheStateIsReadableBeforeTheFirstFrame) {
  auto canvas = MakeCanvas(R"({"view": {"default_zoom": 5}})");
  ASSERT_TRUE(canvas);
  IKxMapEngine::EngineState state;
  // No Update has run yet, so the values must have been latched while the canvas was made; the
  // zoom of 5 comes from the document above.
  canvas->GetLatchedCanvasState(state);
  const KxMapCamera& camera = canvas->Camera();
  EXPECT_FLOAT_EQ(state.m_zoom, camera.GetZoom());
  EXPECT_FLOAT_EQ(state.m_zoom, 5.0f);
  const Kx::math::LatLonHeight origin = Kx::math::DM5Position::toLatLonHeight(camera.GetOrigin());
  EXPECT_DOUBLE_EQ(state.m_latitude, origin.Latitude());
  EXPECT_DOUBLE_EQ(state.m_longitude, origin.Longitude());
  EXPECT_TRUE(state.m_alwaysTrue);
  EXPECT_FALSE(state.m_sceneComplete);
  // The vehicle starts under the camera; its smoothed position gets there at
  // its first frame.
  canvas->Update(0.0f, 1);
  canvas->GetLatchedCanvasState(state);
  EXPECT_NEAR(state.m_vehicleLatitude, origin.Latitude(), 1e-4);
  EXPECT_NEAR(state.m_vehicleLongitude, origin.Longitude(), 1e-4);
}

TEST_F(KxMapCanvasTest, ReconfigurationWaitsForTheNextUpdateAndMergesInOrder) {
  auto canvas = MakeCanvas();
  ASSERT_TRUE(canvas);
  canvas->Update(0.0f, 1);
  // The time must be set here, or the zero expected at the end could mean that the sky was never
  // computed at all.
  ASSERT_NE(canvas->LastSkyUpdate(), 0);
  canvas->Reconfigure(std::make_shared<std::vector<char>>(Bytes(R"({"view": {"ground_color": "#111111ff"}})")));
  canvas->Reconfigure(std::make_shared<std::vector<char>>(Bytes(R"({"view": {"ground_color": "#222222ff"}})")));
  // Still the built-in red: neither of the two queued documents has been merged.
  EXPECT_EQ(canvas->GroundColor().r, 0xeb);
  canvas->Update(0.0f, 2);
  // Both documents set the same key, so the later one wins; merged the other way round, the red
  // would be 0x11.
  EXPECT_EQ(canvas->GroundColor().r, 0x22);
  // The next frame recomputes the sky for the new document.
  EXPECT_EQ(canvas->LastSkyUpdate(), 0);
}

TEST_F(KxMapCanvasTest, AConfigurationFileReachesTheViewsRegisteredOnIt) {
  auto canvas = MakeCanvas();
  ASSERT_TRUE(canvas);
  WriteResource("config/dark.json", R"({"view": {"ground_color": "#000000ff"}})");
  auto request = std::make_shared<KxMapConfigData>("config/dark.json");
  // The canvas is registered before the request is made, so that it is there to receive the
  // document when the file has loaded.
  request->AddCanvas(canvas);
  ASSERT_TRUE(m_files->RequestResourceSynchronously(request));
  // Even a synchronous load only queues the document for the canvas; the colour changes in the
  // Update that follows.
  EXPECT_EQ(canvas->GroundColor().r, 0xeb);
  canvas->Update(0.0f, 1);
  EXPECT_EQ(canvas->GroundColor().r, 0);
}

// Deleting a view and destroying its engine without a further frame still
// frees the canvas and what it holds.
TEST_F(KxMapCanvasTest, ADeletedViewIsFreedWithItsEngine) {
  // Weak pointers watch both objects without keeping them alive.
  std::weak_ptr<KxMapConf> configuration;
  std::weak_ptr<KxMapCanvas> canvas;
  {
    // This handle shares the configuration, so it has to leave scope before the expiry checks
    // below.
    auto conf = m_engine->GetDefaultConfig();
    configuration = KxMapEngine::ConfImpl::Open(conf);
    const IKxMapEngine::View* view = MakeView(conf);
    canvas = m_engine->ViewIdToCanvas(view);
    m_engine->Update(1.0f / 30);
    EXPECT_TRUE(m_engine->DeleteView(view));
  }
  // Neither an Update nor a Render comes between the deletion and this reset, so destroying the
  // engine must itself let go of the deleted canvas.
  m_engine.reset();
  EXPECT_TRUE(canvas.expired());
  EXPECT_TRUE(configuration.expired());
}

}  // namespace
