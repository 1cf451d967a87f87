// Load and render criteria from raster modes and a view's live show flags.
#include "RenderEngine/Engine/KxMapLoadedCriteria.h"

#include <gtest/gtest.h>

#include "RenderEngine/Camera/ViewShowConfig.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultViewConf.h"

namespace {

using Raster = IKxMapEngine::eRasterEnable;

// Loaded and rendered criteria differ only for modes 3 to 5, which load one more kind than they
// render: 0x90 is 0x80 plus 0x10, and 0xa0 is 0x80 plus 0x20. Mode 7 asks for nothing, while 8 and
// -1 get the same answer as mode 0.
TEST(KxMapLoadedCriteriaTest, RasterModes) {
  const struct {
    int raster;
    uint32_t loaded;
    uint32_t rendered;
  } cases[] = {{0, 0x10, 0x10}, {1, 0x40, 0x40}, {2, 0x20, 0x20}, {3, 0x90, 0x80}, {4, 0x90, 0x80},
               {5, 0xa0, 0x80}, {6, 0x80, 0x80}, {7, 0, 0},       {8, 0x10, 0x10}, {-1, 0x10, 0x10}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.loaded, KxMapGetRasterLoadedCriteria(static_cast<Raster>(c.raster))) << c.raster;
    EXPECT_EQ(c.rendered, KxMapGetRasterRenderCriteria(static_cast<Raster>(c.raster))) << c.raster;
  }
}

TEST(KxMapLoadedCriteriaTest, RasterCriteriaAreExactlyTheSingleRasterKinds) {
  for (uint32_t bit = 0; bit < 11; ++bit) {
    const uint32_t c = 1u << bit;
    EXPECT_EQ(c == 0x10 || c == 0x20 || c == 0x40 || c == 0x80, CriteriaIsRaster(eKxMapLoadedCriteria(c))) << c;
  }
  // The whole value must match one raster kind. 0x90 and 0x30 consist of raster bits alone and are
  // still refused, so this is not a mask test.
  for (uint32_t combined : {0x0u, 0x3u, 0x90u, 0xa0u, 0x30u, 0x490u}) {
    EXPECT_FALSE(CriteriaIsRaster(eKxMapLoadedCriteria(combined))) << combined;
  }
}

class KxMapLoadedCriteriaViewTest : public ::testing::Test {
 protected:
  // Every show flag off; the handles follow later changes.
  void SetUp() override {
    // The default view document may switch some flags on, so all are cleared to let each test see
    // only the bits it turns on itself.
    for (int flag = 0; flag < ViewShowConfig::eFlag_Count; ++flag) {
      m_show.Handle(static_cast<ViewShowConfig::eFlag>(flag)).Set(false);
    }
  }
  // The last two arguments are the highest zooms for traffic highlight (9) and traffic incidents
  // (12).
  uint32_t Criteria(Raster raster, uint32_t zoom) { return KxMapGetLoadedCriteria(m_show, raster, zoom, 9u, 12u); }

  std::shared_ptr<KxMapConf> m_conf = std::make_shared<KxMapConf>(configs_default_view_json);
  ViewShowConfig m_show{m_conf};
};

TEST_F(KxMapLoadedCriteriaViewTest, VectorDataIsAlwaysLoaded) {
  EXPECT_EQ(0x400u, Criteria(IKxMapEngine::eRasterEnable_None, 0));
  // The raster mode's loaded criteria are added to the vector bit: 0x400 | 0x90 = 0x490.
  EXPECT_EQ(0x490u, Criteria(IKxMapEngine::eRasterEnable_TerrainAerial, 0));
}

TEST_F(KxMapLoadedCriteriaViewTest, ShownLayersAndTrafficUpToItsZoomBounds) {
  m_conf->SetParam("view.defaults.show_regions", true);
  m_conf->SetParam("view.defaults.show_roads", true);
  m_conf->SetParam("view.defaults.show_route", true);
  m_conf->SetParam("view.defaults.show_landmarks", true);
  // The four layers fill the low bits: 0x400 | 0xf = 0x40f.
  EXPECT_EQ(0x40fu, Criteria(IKxMapEngine::eRasterEnable_None, 0));

  m_conf->SetParam("view.defaults.show_traffic_highlight", true);
  // The bound is inclusive: zoom 9 still has the bit and zoom 10 loses it.
  EXPECT_EQ(0x100u, Criteria(IKxMapEngine::eRasterEnable_None, 9) & 0x100u);
  EXPECT_EQ(0u, Criteria(IKxMapEngine::eRasterEnable_None, 10) & 0x100u);
  // Zoom 0 is within the incidents' bound, so the bit is missing only because their flag is still
  // off.
  EXPECT_EQ(0u, Criteria(IKxMapEngine::eRasterEnable_None, 0) & 0x200u);

  m_conf->SetParam("view.defaults.show_traffic_incidents", true);
  EXPECT_EQ(0x200u, Criteria(IKxMapEngine::eRasterEnable_None, 12) & 0x200u);
  EXPECT_EQ(0u, Criteria(IKxMapEngine::eRasterEnable_None, 13) & 0x200u);
}

TEST_F(KxMapLoadedCriteriaViewTest, TerrainIsShownByAnyOfItsThreeFlags) {
  // Aerial photos stay on through the whole loop and never count as terrain by themselves.
  m_conf->SetParam("view.defaults.show_aerial_photos", true);
  EXPECT_FALSE(m_show.ShowTerrain());
  for (const char* key : {"view.defaults.show_terrain_aerial", "view.defaults.show_terrain_raster_road",
                          "view.defaults.show_heightmap_as_raster"}) {
    m_conf->SetParam(key, true);
    EXPECT_TRUE(m_show.ShowTerrain()) << key;
    // Switched off again so that the next key has to turn terrain on alone.
    m_conf->SetParam(key, false);
  }
  // The mask overload follows the same rule: aerial and raster road together are not terrain.
  EXPECT_FALSE(ShowTerrain(eViewShowMask_Aerial | eViewShowMask_RasterRoad));
  EXPECT_TRUE(ShowTerrain(eViewShowMask_HeightmapAsRaster));
}

}  // namespace
