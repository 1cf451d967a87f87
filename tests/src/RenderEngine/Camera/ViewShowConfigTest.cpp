// A view's show flags condensed into the mask that travels with tile
// requests, read live from the view configuration.
#include "RenderEngine/Camera/ViewShowConfig.h"

#include <gtest/gtest.h>

#include <string>

#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultViewConf.h"
#include "support/LogCapture.h"
#include "support/StyleParamsTestUtil.h"

namespace {

// Each flag's key and the mask it gives alone.
const struct {
  // Dotted path of the flag in the configuration. Most lie under view.defaults, but the range
  // rings and low detail keys do not, so the full path is spelled out.
  const char* key;
  // Expected mask with the other flags off. Rows are not in bit order: the statistics graph has
  // bit 26 but stands between bits 11 and 12.
  ViewShowConfigMask mask;
} kFlags[] = {
    {"view.defaults.show_aerial_photos", 0x1},
    {"view.defaults.show_regions", 0x2},
    {"view.defaults.show_roads", 0x4},
    {"view.defaults.show_2d_text", 0x8},
    {"view.defaults.show_car", 0x10},
    {"view.defaults.show_3d_annotations", 0x20},
    {"view.defaults.show_model_annotations", 0x40},
    {"view.defaults.show_2d_annotations", 0x80},
    {"view.defaults.show_screen_annotations", 0x100},
    {"view.defaults.show_billboard_label_annotations", 0x200},
    {"view.defaults.show_route", 0x400},
    {"view.defaults.show_debug_grid", 0x800},
    {"view.defaults.show_stats_graph", 0x4000000},
    {"view.defaults.show_traffic_highlight", 0x1000},
    {"view.defaults.show_traffic_incidents", 0x2000},
    {"view.defaults.show_breadcrumbs", 0x4000},
    {"view.defaults.show_raster_road", 0x8000},
    {"view.defaults.show_3d_text", 0x10000},
    {"view.defaults.show_landmarks", 0x20000},
    {"view.defaults.show_adi", 0x40000},
    {"view.defaults.show_map_scale", 0x80000},
    {"view.defaults.show_sky", 0x100000},
    // The terrain variants drape the same imagery, so they set its bit too.
    {"view.defaults.show_terrain_aerial", 0x200001},
    {"view.defaults.show_terrain_raster_road", 0x408000},
    {"view.defaults.show_heightmap_as_raster", 0x800000},
    {"vehicle.range_rings.enabled", 0x1000000},
    {"view.low_detail", 0x2000000},
};

class ViewShowConfigTest : public ::testing::Test {
 protected:
  // ASSERT_TRUE returns from the enclosing function, which must therefore return void. A failure
  // ends this helper but not the test that called it.
  void AllOff() {
    for (const auto& flag : kFlags) ASSERT_TRUE(m_conf->SetParam<bool>(flag.key, false)) << flag.key;
  }

  // Must stay declared before m_show, which is initialized from it; members are built in
  // declaration order.
  std::shared_ptr<KxMapConf> m_conf = std::make_shared<KxMapConf>(configs_default_view_json);
  ViewShowConfig m_show{m_conf};
};

// 0x1D77FE leaves out bit 0 (aerial photos), 11 (debug grid), 15 (raster road), 17 (landmarks) and
// everything from 21 up. Bits 21 to 23 belong to the terrain flags, so ShowTerrain is false.
// Changing a built-in default changes this number in several tests.
TEST_F(ViewShowConfigTest, BuiltInDefaultsGiveBits1To10And12To14And16And18To20) {
  EXPECT_EQ(0x1D77FEu, ViewShowHelper::toMask(m_show));
  EXPECT_FALSE(m_show.ShowTerrain());
}

TEST_F(ViewShowConfigTest, EachFlagAloneSetsItsBits) {
  AllOff();
  // Shows that no bit is set by anything outside the table, so the masks below come from the flag
  // being tried.
  EXPECT_EQ(0u, ViewShowHelper::toMask(m_show));
  for (const auto& flag : kFlags) {
    ASSERT_TRUE(m_conf->SetParam<bool>(flag.key, true));
    EXPECT_EQ(flag.mask, ViewShowHelper::toMask(m_show)) << flag.key;
    // Switched off again so the next row starts from zero; otherwise the masks would add up.
    m_conf->SetParam<bool>(flag.key, false);
  }
}

// The expected value is 0x41D77FE: the defaults with bit 26 added and no other bit disturbed.
TEST_F(ViewShowConfigTest, StatisticsGraphAddsOnlyBit26) {
  m_conf->SetParam<bool>("view.defaults.show_stats_graph", true);
  EXPECT_EQ(0x1D77FEu | 0x4000000u, ViewShowHelper::toMask(m_show));
}

TEST_F(ViewShowConfigTest, ShowTerrainOnlyForTheTerrainFlags) {
  AllOff();
  // Stays on throughout the test. Bit 0 is shared with show_terrain_aerial, whose mask is
  // 0x200001, so this proves that the shared imagery bit alone does not count as terrain.
  m_conf->SetParam<bool>("view.defaults.show_aerial_photos", true);
  EXPECT_FALSE(m_show.ShowTerrain());
  EXPECT_FALSE(ShowTerrain(ViewShowHelper::toMask(m_show)));
  for (const char* key : {"view.defaults.show_terrain_aerial", "view.defaults.show_terrain_raster_road",
                          "view.defaults.show_heightmap_as_raster"}) {
    m_conf->SetParam<bool>(key, true);
    EXPECT_TRUE(m_show.ShowTerrain()) << key;
    // The free function sees nothing but the mask, and has to agree with the answer read from the
    // configuration.
    EXPECT_TRUE(ShowTerrain(ViewShowHelper::toMask(m_show))) << key;
    m_conf->SetParam<bool>(key, false);
  }
}

TEST_F(ViewShowConfigTest, AChangedFlagShowsInTheNextMaskWithoutRebuilding) {
  // Clearing bit 2 turns 0x1D77FE into 0x1D77FA. The change is made once by merging a document and
  // once by setting a parameter, and the existing m_show has to follow both.
  Kx::Test::MergeJson(*m_conf, R"({"view": {"defaults": {"show_roads": false}}})");
  EXPECT_EQ(0x1D77FEu & ~0x4u, ViewShowHelper::toMask(m_show));
  m_conf->SetParam<bool>("view.defaults.show_roads", true);
  EXPECT_EQ(0x1D77FEu, ViewShowHelper::toMask(m_show));
}

TEST(ViewShowConfigKeys, AKeyHoldingNoBoolReadsFalseWithOneWarning) {
  // The built-in document with the roads flag given as text.
  std::string json = configs_default_view_json;
  const std::string from = "\"show_roads\": true";
  const size_t at = json.find(from);
  // The search needs this exact spelling and spacing in the built-in document. Without a match,
  // replace would throw on the npos position, so the test stops here.
  ASSERT_NE(std::string::npos, at);
  json.replace(at, from.size(), "\"show_roads\": \"yes\"");
  auto conf = std::make_shared<KxMapConf>(json.c_str());

  Kx::Test::TopicLevelScope level("KxMapConf", Kx::Foundation::LogLevel_Warning);
  Kx::Test::LogCapture log;
  // Built after the capture starts, because the warning is raised during construction.
  ViewShowConfig show(conf);
  EXPECT_EQ(1u, log.Count("\"view.defaults.show_roads\" is missing or not a bool"));
  // The total is also one, so the other keys resolved and the bad one was reported once.
  EXPECT_EQ(1u, log.Count("Warning"));
  // A key without a bool reads as false, although the built-in document has roads on; the default
  // is not restored.
  EXPECT_FALSE(show.IsShown(ViewShowConfig::eFlag_Roads));
  EXPECT_EQ(0x1D77FEu & ~0x4u, ViewShowHelper::toMask(show));
  EXPECT_EQ(1u, log.Count("Warning")) << "reading the flag logs nothing further";
}

}  // namespace
