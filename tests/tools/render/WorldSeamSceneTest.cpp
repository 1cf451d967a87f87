// The world's seam as anywhere else: scenes of a world that repeats every
// 180 degrees, each centred on the 180th meridian and compared with its twin
// centred on Greenwich, which sees the same data.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "SeamWorldScene.h"
#include "support/ImageCompare.h"
#include "support/SeamWorld.h"

namespace {

using Kx::Test::SeamView;
using Kx::Test::SeamWorldService;
using Kx::Tools::RgbaImage;

const double kLatitude = SeamWorldService::kHighwayLatitude;
// The view's own labels and incident icons left out, where the scene is
// about lines.
const char* const kLinesOnly = R"("show_2d_text": false, "show_3d_text": false, "show_traffic_incidents": false)";

std::string Describe(const SeamView& view) {
  return std::string(view.tilted ? "tilted" : "top-down") + " at zoom " + std::to_string(view.zoom);
}

// The pixels that differ from the ground's colour.
size_t Drawn(const RgbaImage& image) {
  RgbaImage ground = image;
  for (size_t i = 0; i < ground.pixels.size(); i += 4)
    std::copy(Kx::Test::kGround.begin(), Kx::Test::kGround.end(), ground.pixels.begin() + i);
  return Kx::Test::DifferingPixels(image, ground, Kx::Test::kSeamTolerance);
}

// Where tiles meet at 90 W and its twin 90 E, nothing is special: the two
// views match, names, incidents and all, straight from above and tilted.
TEST(WorldSeamScene, TheTwinsOfATileBoundaryAwayFromTheSeamMatch) {
  SeamWorldService world;
  ASSERT_TRUE(world.Start());
  for (const SeamView& view : {SeamView{6.0f}, SeamView{6.0f, true}}) {
    SCOPED_TRACE(Describe(view));
    const RgbaImage west = Kx::Test::SeamPicture(world, view, kLatitude, -90.0);
    const RgbaImage east = Kx::Test::SeamPicture(world, view, kLatitude, SeamWorldService::Twin(-90.0));
    ASSERT_FALSE(west.pixels.empty());
    EXPECT_GT(Drawn(west), 1000u) << "the highway and its names in view";
    EXPECT_EQ(Kx::Test::DifferingPixels(east, west, Kx::Test::kSeamTolerance), 0u);
  }
}

// Each tile carries its piece of the highway to its east edge, the tile
// west of the 180th meridian to +180 exactly: the road is whole there, its
// casing and traffic bands with it, as at Greenwich, at every zoom, straight
// from above and tilted.
TEST(WorldSeamScene, ARoadClippedAtThe180thMeridianIsWhole) {
  SeamWorldService world;
  ASSERT_TRUE(world.Start());
  for (const SeamView& view : {SeamView{4.0f, false, kLinesOnly}, SeamView{6.0f, false, kLinesOnly},
                               SeamView{8.0f, false, kLinesOnly}, SeamView{-3.0f, false, kLinesOnly},
                               SeamView{6.0f, true, kLinesOnly}}) {
    SCOPED_TRACE(Describe(view));
    const RgbaImage seam = Kx::Test::SeamPicture(world, view, kLatitude, 180.0);
    const RgbaImage twin = Kx::Test::SeamPicture(world, view, kLatitude, SeamWorldService::Twin(180.0));
    ASSERT_FALSE(seam.pixels.empty());
    EXPECT_GT(Drawn(twin), 1000u) << "the highway in view";
    EXPECT_EQ(Kx::Test::DifferingPixels(seam, twin, Kx::Test::kSeamTolerance), 0u);
  }
}

}  // namespace
