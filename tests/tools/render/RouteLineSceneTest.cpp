// The route line where it crosses tiles' edges and where it runs on through a
// manoeuvre, as a host's route draws it: one line, its fill unbroken and its
// sides straight, straight from above and tilted, near and far.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "GenericProxy/KxGenericProxyFactoryTSI.h"
#include "GenericProxy/KxGenericRouteProxy.h"
#include "SeamWorldScene.h"
#include "foundation/Math/LatLonHeight.h"
#include "support/HostRoute.h"
#include "support/ImageCompare.h"
#include "support/ScreenLine.h"
#include "support/SeamWorld.h"

namespace {

using Kx::Test::DistanceToLine;
using Kx::Test::SeamScene;
using Kx::Test::SeamView;
using Kx::Test::SeamWorldService;
using Kx::Tools::RgbaImage;
using Pixel = Kx::Test::ScreenPoint;

// Where the seam world's tiles are empty: nothing but the route is drawn.
const double kLatitude = 10.0;
const double kMetre = 1.0 / 111320.0;  // degrees of latitude
const double kEastMetre = kMetre / std::cos(kLatitude * M_PI / 180.0);
// The route's fill, "#5577dd".
const std::array<uint8_t, 3> kFill = {0x55, 0x77, 0xdd};
const int kTolerance = 8;
const char* const kLinesOnly = R"("show_2d_text": false, "show_3d_text": false, "show_traffic_incidents": false)";

// A 10 km route east along kLatitude: a point every 50 m on a wave 15 m
// either side of the parallel, 800 m long, Greenwich (a tile's west edge at
// every level) half-way between two points where the wave is steepest. Its
// second segment starts kTurn points east of Greenwich, the route running on
// there.
const int kFirst = -100, kLast = 100, kTurn = 30;
std::array<double, 2> RoutePoint(int i) {
  const double x = (i + 0.5) * 50;
  return {kLatitude + 15 * std::sin(2 * M_PI * x / 800) * kMetre, x * kEastMetre};
}
std::vector<std::array<double, 2>> WavyRoute() {
  std::vector<std::array<double, 2>> points;
  for (int i = kFirst; i <= kLast; ++i) points.push_back(RoutePoint(i));
  return points;
}

// Where the view puts a point, pixels from the top-left corner.
Pixel Where(SeamScene& scene, const std::array<double, 2>& p, double height) {
  const auto at = scene.Engine().WorldToViewport(scene.View(), Kx::math::LatLonHeight(p[0], p[1], 0));
  EXPECT_TRUE(at.has_value());
  return at ? Pixel{(*at)[0], height - (*at)[1]} : Pixel{-1e9, -1e9};
}

// Whether a pixel shows the colour, within kTolerance in each channel.
bool Shows(const uint8_t* rgba, const uint8_t* rgb) {
  for (int c = 0; c < 3; ++c) {
    if (std::abs(int(rgba[c]) - int(rgb[c])) > kTolerance) return false;
  }
  return true;
}

struct Look {
  RgbaImage picture;
  std::vector<Pixel> line;  // the route's points where the view puts them
  Pixel spot;               // the place looked at
};

// A fresh engine's view of (kLatitude, lon) once complete with the route.
// With vehicleBefore past kFirst, the vehicle half-way to that point, which
// is the point ahead of it.
Look LookAt(const SeamWorldService& world, const SeamView& view, double lon, int vehicleBefore) {
  SeamScene scene(world, view);
  const ::testing::AssertionResult opened = scene.Open(kLatitude, lon);
  EXPECT_TRUE(opened);
  if (!opened) return {};
  Kx::Test::CommitRoute(*scene.Host().Sources()->GetGenericRouteProxy(), "trip", WavyRoute(), size_t(kTurn - kFirst));
  scene.Engine().Notify(scene.View(), IKxMapEngine::eEvent_ReloadRoutes);
  if (vehicleBefore > kFirst) {
    const auto a = RoutePoint(vehicleBefore - 1), b = RoutePoint(vehicleBefore);
    scene.Engine().SetVehiclePosition((a[0] + b[0]) / 2, (a[1] + b[1]) / 2, 90.0f, 5);
    scene.Engine().SetRoutePositionAheadOfVehicle("trip", 0, 0, unsigned(vehicleBefore - kFirst));
  }
  const ::testing::AssertionResult complete = scene.Complete();
  EXPECT_TRUE(complete);
  if (!complete) return {};
  Look look;
  look.picture = scene.Read();
  for (int i = kFirst; i <= kLast; ++i) look.line.push_back(Where(scene, RoutePoint(i), look.picture.height));
  look.spot = Where(scene, {kLatitude, lon}, look.picture.height);
  return look;
}

// Where a picture's route line is not whole around its spot (within 40 px
// across, or only ahead of it): places on its centre line not of the fill's
// colour, such as a cap's rim across it, and drawn pixels farther from the
// centre line than its sides reach 60 to 200 px away, such as a cap's corner.
::testing::AssertionResult Whole(const Look& look, bool behindToo) {
  const RgbaImage& picture = look.picture;
  const auto inPicture = [&picture](double x, double y) {
    return x >= 0 && y >= 0 && x < picture.width && y < picture.height;
  };
  size_t rim = 0, samples = 0;
  std::ostringstream rims;
  for (size_t i = 0; i + 1 < look.line.size(); ++i) {
    const Pixel a = look.line[i], b = look.line[i + 1];
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    for (double s = 0; s < length; s += 0.5) {
      const double x = std::round(a.x + (b.x - a.x) * s / length), y = std::round(a.y + (b.y - a.y) * s / length);
      if (std::fabs(x - look.spot.x) > 40 || (!behindToo && x < look.spot.x) || !inPicture(x, y)) continue;
      ++samples;
      const uint8_t* at = picture.At(uint32_t(x), uint32_t(y));
      if (!Shows(at, kFill.data()) && rim++ < 3)
        rims << " (" << x << ", " << y << ") " << int(at[0]) << "," << int(at[1]) << "," << int(at[2]) << ";";
    }
  }
  double reach = 0;
  size_t bulge = 0;
  std::ostringstream bulges;
  const int top = std::max(0, int(look.spot.y) - 60), bottom = std::min(int(picture.height), int(look.spot.y) + 60);
  for (const bool near : {false, true}) {
    for (int y = top; y < bottom; ++y) {
      for (int x = 0; x < int(picture.width); ++x) {
        const double across = std::fabs(x - look.spot.x);
        if (near ? across > 40 || (!behindToo && x < look.spot.x) : (across < 60 || across > 200)) continue;
        if (Shows(picture.At(uint32_t(x), uint32_t(y)), Kx::Test::kGround.data())) continue;
        const double d = DistanceToLine(Pixel{double(x), double(y)}, look.line);
        if (!near) {
          reach = std::max(reach, d);
        } else if (d > reach + 1.5 && bulge++ < 3) {
          bulges << " (" << x << ", " << y << ") " << d << " px off;";
        }
      }
    }
  }
  if (samples > 40 && rim == 0 && reach > 0 && bulge == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << rim << " of " << samples << " places on the centre line not the fill's colour"
                                       << rims.str() << " " << bulge << " pixels beyond the " << reach
                                       << " px the line reaches elsewhere" << bulges.str();
}

}  // namespace

// A route that crosses tiles' edges (at Greenwich), runs on through a
// manoeuvre (a new segment from the same point) and is driven (the vehicle
// joined to the point ahead of it): the line is whole at each, straight from
// above and tilted, near and farther out.
TEST(RouteLineScene, TheRouteIsWholeAcrossTileEdgesManoeuvresAndTheJoinToTheVehicle) {
  SeamWorldService world;
  ASSERT_TRUE(world.Start());
  const int vehicleBefore = -19;  // between the 81st and 82nd points, west of Greenwich
  const struct {
    const char* name;
    double lon;
    int vehicleBefore;
  } spots[] = {{"where it crosses Greenwich", 0.0, kFirst},
               {"at the manoeuvre", RoutePoint(kTurn)[1], kFirst},
               {"ahead of the vehicle", (RoutePoint(vehicleBefore - 1)[1] + RoutePoint(vehicleBefore)[1]) / 2,
                vehicleBefore}};
  for (const SeamView& view : {SeamView{3.0f, false, kLinesOnly}, SeamView{6.0f, false, kLinesOnly},
                               SeamView{3.0f, true, kLinesOnly}, SeamView{6.0f, true, kLinesOnly}}) {
    for (const auto& spot : spots) {
      SCOPED_TRACE(std::string(spot.name) + (view.tilted ? ", tilted" : ", from above") + " at zoom " +
                   std::to_string(int(view.zoom)));
      const Look look = LookAt(world, view, spot.lon, spot.vehicleBefore);
      ASSERT_FALSE(look.picture.pixels.empty());
      EXPECT_TRUE(Whole(look, spot.vehicleBefore == kFirst));
    }
  }
}
