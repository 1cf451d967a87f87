/*
 * Builds a renderer pack on the fixture's device and shader pack and checks that it keeps both and
 * sets up its renderers. It then checks how the bounding box display settings are read from a
 * configuration. The second test needs no device, so it runs without the fixture. Both start from
 * the built-in engine document, which the second overrides with small JSON merges.
 */
#include "RenderEngine/Renderers/KxMapRendererPack.h"

#include <gtest/gtest.h>

#include <memory>

#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultEngineConf.h"
#include "RenderEngine/Engine/BoundingBoxDisplayConfig.h"
#include "RenderEngine/Renderers/KxMapShaderPack.h"
#include "support/RendererFixture.h"
#include "support/StyleParamsTestUtil.h"

namespace {

class KxMapRendererPackTest : public Kx::Test::RendererFixture {};

TEST_F(KxMapRendererPackTest, HoldsTheDeviceShaderPackAndTheRenderersThatExist) {
  std::shared_ptr<Kx::Graphics::RenderInterface> device = m_device;
  const auto conf = std::make_shared<KxMapConf>(configs_default_engine_json);
  // The three null arguments and the default handle must not keep any renderer checked below from
  // being made.
  const KxMapRendererPack pack(device, conf, m_shaderPack, nullptr, nullptr, nullptr, KxMapConfHandle<bool>());
  EXPECT_EQ(pack.m_renderInterface, device);
  EXPECT_EQ(pack.m_shaderPack, m_shaderPack);
  // These checks do not stop the test, so one run reports every missing renderer. They prove only
  // that each pointer is set, as nothing is drawn.
  EXPECT_TRUE(pack.m_singleTileRenderer);
  EXPECT_TRUE(pack.m_overlayRenderer);
  EXPECT_TRUE(pack.m_debugGridRenderer);
  EXPECT_TRUE(pack.m_edgeRenderer);
  EXPECT_TRUE(pack.m_polygonRenderer);
  EXPECT_TRUE(pack.m_rasterTileRenderer);
  EXPECT_TRUE(pack.m_routeRenderer);
  EXPECT_TRUE(pack.m_breadcrumbRenderer);
  EXPECT_TRUE(pack.m_vehicleRenderer);
  EXPECT_TRUE(pack.m_scaleRenderer);
  EXPECT_TRUE(pack.m_skyDomeRenderer);
  EXPECT_TRUE(pack.m_statisticsRenderer);
  EXPECT_TRUE(pack.m_boundingBoxRenderer);
  EXPECT_TRUE(pack.m_screenTextRenderer);
  EXPECT_TRUE(pack.m_billboardIconRenderer);
  EXPECT_TRUE(pack.m_billboardLabelRenderer);
  EXPECT_TRUE(pack.m_flatLabelRenderer);
  EXPECT_TRUE(pack.m_groupIconRenderer);
  EXPECT_TRUE(pack.m_terrainRenderer);
  EXPECT_TRUE(pack.m_modelRenderer);
}

// The debug box settings are read once, as values: a key missing or of
// another type takes its built-in value.
TEST(BoundingBoxDisplayConfig, KeysMissingOrOfAnotherTypeTakeTheirBuiltInValues) {
  const BoundingBoxDisplayConfig builtIn = BoundingBoxDisplayConfig::Read(KxMapConf(configs_default_engine_json));
  EXPECT_FALSE(builtIn.m_showBoundingBoxForFlatFeature);
  EXPECT_EQ(builtIn.m_projectedBoxColor, KxMapColor(0x96, 0x96, 0x00, 0x00));

  KxMapConf other(configs_default_engine_json);
  // The colour text itself is valid, as the last case shows; only the list around it makes the
  // type wrong.
  Kx::Test::MergeJson(other, R"({"debug": {"bounding_box": {"projected_bounding_box_color": ["#ff000080"],
                                                            "show_bounding_box_for_flat_feature": ["yes"]}}})");
  const BoundingBoxDisplayConfig read = BoundingBoxDisplayConfig::Read(other);
  EXPECT_FALSE(read.m_showBoundingBoxForFlatFeature);
  EXPECT_EQ(read.m_projectedBoxColor, KxMapColor(0x96, 0x96, 0x00, 0x00));

  // A fresh configuration, so the lists merged above cannot affect this read.
  KxMapConf given(configs_default_engine_json);
  Kx::Test::MergeJson(given, R"({"debug": {"bounding_box": {"projected_bounding_box_color": "#ff000080"}}})");
  // The text's byte pairs map in order to red 255, green 0, blue 0 and alpha 128.
  EXPECT_EQ(BoundingBoxDisplayConfig::Read(given).m_projectedBoxColor, KxMapColor(0xff, 0x00, 0x00, 0x80));
}

}  // namespace
