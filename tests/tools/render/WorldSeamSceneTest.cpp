// The world's seam as anywhere else: scenes of a world that repeats every
// 180 degrees, each centred on the 180th meridian and compared with its twin
// centred on Greenwich, which sees the same data.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "GenericProxy/KxGenericProxyFactoryTSI.h"
#include "GenericProxy/Routes/KxGenericRouteProxy.h"
#include "RenderEngine/Camera/KxMapPickableTrafficIncident.h"
#include "SeamWorldScene.h"
#include "foundation/Math/Wrap.h"
#include "support/HostRoute.h"
#include "support/ImageCompare.h"
#include "support/SeamWorld.h"

namespace {

using Kx::Test::SeamScene;
using Kx::Test::SeamView;
using Kx::Test::SeamWorldService;
using Kx::Tools::RgbaImage;

const double kLatitude = SeamWorldService::kHighwayLatitude;
// The turn arrow's fill, "#ff9000".
const std::array<uint8_t, 3> kArrowFill = {0xff, 0x90, 0x00};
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

// The pixels within the tolerance of a colour.
size_t Coloured(const RgbaImage& image, const std::array<uint8_t, 3>& rgb) {
  size_t count = 0;
  for (size_t i = 0; i < image.pixels.size(); i += 4) {
    bool near = true;
    for (int c = 0; c < 3; ++c) near = near && std::abs(image.pixels[i + c] - rgb[c]) <= Kx::Test::kSeamTolerance;
    count += near ? 1 : 0;
  }
  return count;
}

// What a tap finds: the nearest incident's type and its distance in whole
// pixels, or "none".
std::string TappedIncident(SeamScene& scene, unsigned x, unsigned y) {
  for (const auto& hit : scene.Engine().GetNearest(scene.View(), x, y, 30.0f)) {
    const auto incident = std::dynamic_pointer_cast<const KxMapPickableTrafficIncident>(hit.m_pickable);
    if (incident) return incident->IncidentType() + " at " + std::to_string(std::lround(hit.m_distance)) + " px";
  }
  return "none";
}

// What a view shows of a place once complete, and what taps 18 px either
// side of its centre find.
struct Seen {
  RgbaImage picture;
  std::vector<std::string> taps;
};

Seen Look(const SeamWorldService& world, const SeamView& view, double lon) {
  SeamScene scene(world, view);
  const ::testing::AssertionResult opened = scene.Open(kLatitude, lon);
  EXPECT_TRUE(opened);
  if (!opened) return {};
  Seen seen{scene.Read(), {}};
  const unsigned x = seen.picture.width / 2;
  const unsigned y = seen.picture.height / 2;
  for (const unsigned tap : {x - 18, x + 18}) seen.taps.push_back(TappedIncident(scene, tap, y));
  return seen;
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

// At the 180th meridian a tile's piece of the highway meets its neighbour's:
// of the name's copies the same one shows as at Greenwich, of the two
// incidents that collide where the tiles meet the same icon, and tilted the
// same copy of the street's name; taps either side of the centre find the
// same incident at the same distance.
TEST(WorldSeamScene, TheSameNamesAndIncidentsShowAndAreTappedAtThe180thMeridianAsAtGreenwich) {
  SeamWorldService world;
  ASSERT_TRUE(world.Start());
  for (const SeamView& view : {SeamView{4.0f}, SeamView{6.0f}, SeamView{8.0f}, SeamView{6.0f, true}}) {
    SCOPED_TRACE(Describe(view));
    const Seen seam = Look(world, view, 180.0);
    const Seen twin = Look(world, view, SeamWorldService::Twin(180.0));
    ASSERT_FALSE(seam.picture.pixels.empty());
    ASSERT_FALSE(twin.picture.pixels.empty());
    EXPECT_GT(Drawn(twin.picture), 1000u) << "the highway, its names and incidents in view";
    EXPECT_EQ(Kx::Test::DifferingPixels(seam.picture, twin.picture, Kx::Test::kSeamTolerance), 0u);
    EXPECT_EQ(seam.taps, twin.taps);
    EXPECT_NE(twin.taps, std::vector<std::string>(2, "none")) << "an incident beside the centre";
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

// A route east along the highway, its manoeuvre on the 180th meridian (given
// as +180 or -180) or just east of it, then north-east, with its turn arrow:
// the arrow draws as its twin's at Greenwich does, at the deepest zoom and
// at zoom -1.
TEST(WorldSeamScene, ATurnArrowAtThe180thMeridianDrawsAsAtGreenwich) {
  SeamWorldService world;
  ASSERT_TRUE(world.Start());
  // As a host gives them: longitudes in [-180, 180].
  const auto route = [](double manoeuvre) {
    std::vector<std::array<double, 2>> points;
    for (const double lon : {-0.03, -0.02, -0.01}) points.push_back({kLatitude, Kx::math::wrapDeg(manoeuvre + lon)});
    points.push_back({kLatitude, manoeuvre});
    for (const double step : {0.01, 0.02})
      points.push_back({kLatitude + step, Kx::math::wrapDeg(manoeuvre + step)});
    return points;
  };
  const auto withArrow = [&route](double manoeuvre) {
    return [&route, manoeuvre](SeamScene& scene) {
      Kx::Test::CommitRoute(*scene.Host().Sources()->GetGenericRouteProxy(), "crossing", route(manoeuvre), 3);
      scene.Engine().Notify(scene.View(), IKxMapEngine::eEvent_ReloadRoutes);
      EXPECT_TRUE(scene.Engine().EnableTurnArrow(scene.View(), "crossing", 1));
    };
  };
  const struct {
    float zoom;
    double manoeuvre;
  } cases[] = {{-3.0f, 180.0}, {-3.0f, -180.0}, {-3.0f, -179.9999}, {-1.0f, 180.0}};
  for (const auto& c : cases) {
    const SeamView view{c.zoom, false, kLinesOnly};
    SCOPED_TRACE(Describe(view) + ", the manoeuvre at " + std::to_string(c.manoeuvre));
    const double twin = SeamWorldService::Twin(c.manoeuvre);
    const RgbaImage seam = Kx::Test::SeamPicture(world, view, kLatitude, c.manoeuvre, withArrow(c.manoeuvre));
    const RgbaImage greenwich = Kx::Test::SeamPicture(world, view, kLatitude, twin, withArrow(twin));
    ASSERT_FALSE(seam.pixels.empty());
    EXPECT_GT(Coloured(greenwich, kArrowFill), 500u) << "the arrow drawn";
    EXPECT_LE(Kx::Test::DifferingPixels(seam, greenwich, Kx::Test::kSeamTolerance),
              size_t(seam.width) * seam.height / 500);
  }
}

}  // namespace
