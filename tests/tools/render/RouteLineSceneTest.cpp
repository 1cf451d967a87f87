// The route line where it crosses tiles' edges, where it runs on through a
// manoeuvre and where the join to the vehicle meets it, as a host's route
// draws it: one line, its fill unbroken by a cap's rim and its sides without
// a cap's corner, straight from above and tilted, near and farther out.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "GenericProxy/KxGenericProxyFactoryTSI.h"
#include "GenericProxy/Routes/KxGenericRouteProxy.h"
#include "SeamWorldScene.h"
#include "foundation/Math/LatLonHeight.h"
#include "support/HostRoute.h"
#include "support/ImageCompare.h"
#include "support/SeamWorld.h"

namespace {

using Kx::Test::SeamScene;
using Kx::Test::SeamView;
using Kx::Test::SeamWorldService;
using Kx::Tools::RgbaImage;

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
// there 30 degrees to the left, straight.
const int kFirst = -100, kLast = 100, kTurn = 30;
std::array<double, 2> RoutePoint(int i) {
  const double x = (std::min(i, kTurn) + 0.5) * 50;
  const double y = 15 * std::sin(2 * M_PI * x / 800);
  const double on = std::max(0, i - kTurn) * 50.0;
  return {kLatitude + (y + on * std::sin(M_PI / 6)) * kMetre, (x + on * std::cos(M_PI / 6)) * kEastMetre};
}
std::vector<std::array<double, 2>> WavyRoute() {
  std::vector<std::array<double, 2>> points;
  for (int i = kFirst; i <= kLast; ++i) points.push_back(RoutePoint(i));
  return points;
}

// Where the view puts a point: x, and y from the top.
std::array<double, 2> Where(SeamScene& scene, const std::array<double, 2>& p, double height) {
  const auto at = scene.Engine().WorldToViewport(scene.View(), Kx::math::LatLonHeight(p[0], p[1], 0));
  EXPECT_TRUE(at.has_value());
  return at ? std::array<double, 2>{(*at)[0], height - (*at)[1]} : std::array<double, 2>{-1e9, -1e9};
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
  std::array<double, 2> spot;  // where the view puts the place looked at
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
  look.spot = Where(scene, {kLatitude, lon}, look.picture.height);
  return look;
}

// Where a picture's route line, running across it, is not whole around its
// spot (40 px either side, or only ahead of it): in a column across the line,
// pixels that break its fill (a cap's rim across it), and an edge of the line
// that jumps by more than 2 px from one column to the next (a cap's corner
// standing out).
::testing::AssertionResult Whole(const Look& look, bool behindToo) {
  const RgbaImage& picture = look.picture;
  const int from = int(look.spot[0]) - (behindToo ? 40 : -2), to = int(look.spot[0]) + 40;
  const int top = std::max(0, int(look.spot[1]) - 40), bottom = std::min(int(picture.height), int(look.spot[1]) + 40);
  size_t columns = 0, rim = 0, jumps = 0;
  std::ostringstream where;
  int lastTop = -1, lastBottom = -1;
  for (int x = std::max(0, from); x <= to && x < int(picture.width); ++x) {
    int drawnTop = -1, drawnBottom = -1, fillTop = -1, fillBottom = -1;
    for (int y = top; y < bottom; ++y) {
      const uint8_t* at = picture.At(uint32_t(x), uint32_t(y));
      if (!Shows(at, Kx::Test::kGround.data())) {
        if (drawnTop < 0) drawnTop = y;
        drawnBottom = y;
      }
      if (Shows(at, kFill.data())) {
        if (fillTop < 0) fillTop = y;
        fillBottom = y;
      }
    }
    if (fillTop < 0) {
      if (rim++ < 3) where << " no fill at x " << x << ";";
      continue;
    }
    ++columns;
    for (int y = fillTop; y <= fillBottom; ++y) {
      const uint8_t* at = picture.At(uint32_t(x), uint32_t(y));
      if (!Shows(at, kFill.data()) && rim++ < 3)
        where << " (" << x << ", " << y << ") " << int(at[0]) << "," << int(at[1]) << "," << int(at[2]) << ";";
    }
    if (lastTop >= 0 && (std::abs(drawnTop - lastTop) > 2 || std::abs(drawnBottom - lastBottom) > 2) && jumps++ < 3)
      where << " the edges jump to " << drawnTop << " and " << drawnBottom << " at x " << x << ";";
    lastTop = drawnTop;
    lastBottom = drawnBottom;
  }
  if (columns > 30 && rim == 0 && jumps == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << rim << " pixels break the fill and the edges jump " << jumps << " times in "
                                       << columns << " columns:" << where.str();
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
