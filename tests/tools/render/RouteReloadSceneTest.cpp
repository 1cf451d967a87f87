// What the host set on its route stays set while the route comes back from
// the route store: reloaded unchanged, committed anew under its name and
// reloaded, or reloaded twice before either answer is taken in. The route
// over empty tiles, a fresh engine's 480 x 320 view from above at zoom 3.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "GenericProxy/KxGenericProxyFactoryTSI.h"
#include "GenericProxy/Routes/KxGenericRouteProxy.h"
#include "SeamWorldScene.h"
#include "support/HostRoute.h"
#include "support/ImageCompare.h"
#include "support/SeamWorld.h"

namespace {

using Kx::Test::SeamScene;
using Kx::Test::SeamView;
using Kx::Tools::RgbaImage;

const double kLatitude = 10.0;
const double kLongitude = 30.0;
// "trip": 401 points 50 m apart running east, a manoeuvre at point 200.
const size_t kPoints = 401, kTurn = 200;
// The view looks at the route's middle; the point ahead lies 125 m west.
const unsigned kAhead = 198;
const char* const kRoute = "trip";

std::array<double, 2> TripPoint(size_t i) {
  const double metre = 1.0 / 111320.0;
  return {kLatitude, kLongitude + (double(i) - kPoints / 2.0) * 50 * metre / std::cos(kLatitude * M_PI / 180.0)};
}

std::vector<std::array<double, 2>> Trip() {
  std::vector<std::array<double, 2>> points;
  for (size_t i = 0; i < kPoints; ++i) points.push_back(TripPoint(i));
  return points;
}

void CommitTrip(SeamScene& scene) {
  Kx::Test::CommitRoute(*scene.Host().Sources()->GetGenericRouteProxy(), kRoute, Trip(), kTurn);
}

void Reload(SeamScene& scene) { scene.Engine().Notify(scene.View(), IKxMapEngine::eEvent_ReloadRoutes); }

struct Switch {
  const char* name;
  bool shows;  // changes the picture
  std::function<void(IKxMapEngine&, const IKxMapEngine::View*)> set;
};

}  // namespace

// Each thing the host sets on the route changes the picture, and the
// picture stays as it was through a reload of the unchanged route, a new
// commit of the same route followed by a reload, and two reloads in a row.
TEST(RouteReloadScene, WhatTheHostSetOnARouteStaysThroughReloadsAndReplacements) {
  Kx::Test::SeamWorldService world;
  ASSERT_TRUE(world.Start());
  const Switch switches[] = {
      {"nothing set", false, nullptr},
      {"highlighted over the whole background", true,
       [](IKxMapEngine& engine, const IKxMapEngine::View* view) {
         engine.HighlightRoute(view, kRoute, IKxMapEngine::eHighlightMethod_FullBackground);
       }},
      // Alone on the map, the highlighted route looks as it did; the
      // background routes are the others.
      {"highlighted over the routes only", false,
       [](IKxMapEngine& engine, const IKxMapEngine::View* view) {
         engine.HighlightRoute(view, kRoute, IKxMapEngine::eHighlightMethod_RouteOnly);
       }},
      {"driven to the point ahead, left of the middle", true,
       [](IKxMapEngine& engine, const IKxMapEngine::View*) {
         const auto at = TripPoint(kAhead);
         engine.SetVehiclePosition(at[0], at[1], 90.0f, 5);
         engine.SetRoutePositionAheadOfVehicle(kRoute, 0, 0, kAhead);
       }},
      {"hidden", true, [](IKxMapEngine& engine, const IKxMapEngine::View* view) { engine.DisableRoute(view, kRoute); }},
  };
  const SeamView look{3.0f, false, R"("show_2d_text": false, "show_3d_text": false)"};
  const std::pair<const char*, std::function<void(SeamScene&)>> comebacks[] = {
      {"reloaded unchanged", [](SeamScene& scene) { Reload(scene); }},
      {"committed anew and reloaded",
       [](SeamScene& scene) {
         CommitTrip(scene);
         Reload(scene);
       }},
      {"reloaded twice in a row",
       [](SeamScene& scene) {
         Reload(scene);
         Reload(scene);
       }},
  };
  for (const Switch& change : switches) {
    SCOPED_TRACE(change.name);
    SeamScene scene(world, look);
    ASSERT_TRUE(scene.Open(kLatitude, kLongitude));
    CommitTrip(scene);
    Reload(scene);
    ASSERT_TRUE(scene.Complete());
    const RgbaImage plain = scene.Read();
    if (change.set) {
      change.set(scene.Engine(), scene.View());
      ASSERT_TRUE(scene.Complete());
    }
    const RgbaImage set = scene.Read();
    const size_t switched = Kx::Test::DifferingPixels(set, plain, 8);
    if (change.shows) EXPECT_GT(switched, 1000u) << "the switch shows";
    for (const auto& comeback : comebacks) {
      SCOPED_TRACE(comeback.first);
      comeback.second(scene);
      ASSERT_TRUE(scene.Complete());
      const RgbaImage after = scene.Read();
      const size_t changed = Kx::Test::DifferingPixels(after, set, 8);
      ::testing::Test::RecordProperty(std::string(change.name) + ", " + comeback.first, std::to_string(changed));
      EXPECT_EQ(changed, 0u) << "pixels changed, of " << switched << " the switch changed";
    }
  }
}

// A highlight asks for a route by name. With that route gone from the store
// and reloaded, nothing is left to highlight and the map is drawn plain, as
// before any route; committed again and reloaded, the route is highlighted
// again, as a fresh engine given the same calls draws it.
TEST(RouteReloadScene, AHighlightHoldsForItsRouteWhileItIsGoneAndWhenItComesBack) {
  Kx::Test::SeamWorldService world;
  ASSERT_TRUE(world.Start());
  const SeamView look{3.0f, false, R"("show_2d_text": false, "show_3d_text": false)"};
  for (const auto method : {IKxMapEngine::eHighlightMethod_FullBackground, IKxMapEngine::eHighlightMethod_RouteOnly}) {
    SCOPED_TRACE(method);
    SeamScene scene(world, look);
    ASSERT_TRUE(scene.Open(kLatitude, kLongitude));
    ASSERT_TRUE(scene.Complete());
    const RgbaImage empty = scene.Read();
    CommitTrip(scene);
    Reload(scene);
    scene.Engine().HighlightRoute(scene.View(), kRoute, method);
    ASSERT_TRUE(scene.Complete());
    const RgbaImage highlighted = scene.Read();
    ASSERT_GT(Kx::Test::DifferingPixels(highlighted, empty, 8), 1000u) << "the route shows";

    scene.Host().Sources()->GetGenericRouteProxy()->Clear();
    Reload(scene);
    ASSERT_TRUE(scene.Complete());
    EXPECT_EQ(Kx::Test::DifferingPixels(scene.Read(), empty, 8), 0u) << "with the route gone";

    CommitTrip(scene);
    Reload(scene);
    ASSERT_TRUE(scene.Complete());
    EXPECT_EQ(Kx::Test::DifferingPixels(scene.Read(), highlighted, 8), 0u) << "with the route back";
  }
}
