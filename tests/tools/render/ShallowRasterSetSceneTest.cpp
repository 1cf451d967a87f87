// The town's aerial imagery and heightmaps served to level 14 only, as
// imagery sets stop, seen straight down at zoom 2 with
// "view.preload_parent_tiles": a coarser image, or a coarser tile with its
// heightmap and imagery, is drawn in place of those the server has not got,
// scaled, and the picture covers about what the whole set covers.
#include <gtest/gtest.h>

#include <string>

#include "TownScene.h"
#include "render/RenderScene.h"
#include "support/ImageCompare.h"
#include "support/TempDir.h"

namespace {

using Kx::Tools::RgbaImage;

// Straight down at zoom 2 (tiles of level 15, whose imagery is of level
// 16), the raster mode of `shows`, with the parents preloaded or not.
std::string View(const char* shows, bool preload) {
  return std::string(R"({"view": {"default_zoom": 2.0, "default_declination_upper_bound": -90.0,
    "preload_parent_tiles": )") +
         (preload ? "true" : "false") + R"(, "defaults": {"show_sky": false, "show_adi": false, ")" + shows +
         R"(": true}}})";
}

// The town's centre drawn with the view document, its imagery and
// heightmaps served to `lastLevel`; the picture at complete.
::testing::AssertionResult Draw(const std::string& view, unsigned lastLevel, RgbaImage& picture) {
  Kx::Test::TempDir dir;
  Kx::Tools::RenderOptions options = Kx::Test::TownOptions(dir.WriteFile("view.json", view));
  options.hostObjects = false;
  options.stillPicture = true;
  options.width = 320;
  options.height = 240;
  options.townRasterLastLevel = lastLevel;
  Kx::Tools::SceneHost host;
  const ::testing::AssertionResult opened = Kx::Test::OpenTown(host, options);
  if (!opened) return opened;
  picture = host.Read();
  return ::testing::AssertionSuccess();
}

// The share of the picture that differs from `bare`, the same view drawn
// with no imagery and no heightmap at all.
double Covered(const RgbaImage& picture, const RgbaImage& bare) {
  return double(Kx::Test::DifferingPixels(picture, bare, 12)) / double(size_t(picture.width) * picture.height);
}

// Before: aerial imagery covered 0 % of the picture with the set that stops
// at level 14 (51 % with the whole set), terrain 90 % plain ground.
TEST(ShallowRasterSetScene, ImageryAndTerrainPastTheSetsLastLevelAreDrawnFromCoarserTiles) {
  const struct {
    const char* name;
    const char* shows;
  } modes[] = {{"aerial imagery", "show_aerial_photos"}, {"terrain with imagery", "show_terrain_aerial"}};
  for (const auto& mode : modes) {
    SCOPED_TRACE(mode.name);
    RgbaImage bare, whole, to14, without;
    ASSERT_TRUE(Draw(View(mode.shows, true), 0, bare));
    ASSERT_TRUE(Draw(View(mode.shows, true), 17, whole));
    ASSERT_TRUE(Draw(View(mode.shows, true), 14, to14));
    ASSERT_TRUE(Draw(View(mode.shows, false), 14, without));
    const double wholeShare = Covered(whole, bare), to14Share = Covered(to14, bare),
                 withoutShare = Covered(without, bare);
    ::testing::Test::RecordProperty(std::string(mode.shows) + "_whole", std::to_string(wholeShare));
    ::testing::Test::RecordProperty(std::string(mode.shows) + "_to_14", std::to_string(to14Share));
    ::testing::Test::RecordProperty(std::string(mode.shows) + "_without_stand_ins", std::to_string(withoutShare));
    EXPECT_GT(wholeShare, 0.3);
    EXPECT_GT(to14Share, 0.9 * wholeShare) << "whole set " << wholeShare;
    // Without the setting the docs say what a host sees: what has no image
    // stays as bare as without imagery.
    EXPECT_LT(withoutShare, 0.1) << "whole set " << wholeShare;
  }
}

}  // namespace
