// The car over the town's terrain: the 3-D town at 320 x 240 on its
// terrain with aerial imagery, the vehicle smoothed as an app's is; in a
// view made after the host last put it (a main map loaded, then an overview
// of the same configuration made over ground its main map drew), and parked
// out of sight of a view whose cache did or did not hold the ground under
// it; and over a place the town serves no terrain for, which draws no
// ground at all.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <string>

#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Engine/KxMapEngine.h"
#include "RenderEngine/Overlays/KxMapVehicle.h"
#include "TerrainGround.h"
#include "TownScene.h"
#include "support/ImageCompare.h"
#include "support/TempDir.h"
#include "support/TimeLimit.h"

namespace {

// The hill's top (ground 46 m) and the valley the views start over (13 m).
constexpr double kHillLat = 43.51, kHillLon = -31.27;
constexpr double kValleyLat = 43.50068, kValleyLon = -31.28487;
// South of the town: no terrain tile there or in sight.
constexpr double kOffLat = 43.4797365, kOffLon = -31.2743533;
// Heights are in the grid's units of height (at the town about 1.15 a metre).
constexpr double kTolerance = 1.0;

// In every frame from the overview's first, its car (as drawn, and its fix)
// stands on the ground drawn under it, and it stands where the host put it:
// parked on the hill, or, never fixed, where the overview's camera started.
TEST(VehicleGroundScene, AnOverviewMadeLaterHasTheCarOnTheGroundFromItsFirstFrame) {
  for (const bool parked : {true, false}) {
    SCOPED_TRACE(parked ? "parked on the hill" : "never fixed");
    Kx::Test::TempDir folder;
    Kx::Tools::SceneHost host;
    const std::string view = folder.WriteFile("valley.json", R"({"view": {"default_zoom": 0.0,
        "default_lat": 43.50068, "default_lon": -31.28487,
        "defaults": {"show_sky": false, "show_terrain_aerial": true, "show_traffic_incidents": false,
        "show_traffic_highlight": false}},
      "cull": {"culls_per_second": 100000, "adds_per_second": 100000}})");
    ASSERT_TRUE(Kx::Test::OpenSmallTown(host, view));
    auto& engine = dynamic_cast<KxMapEngine&>(host.Engine());
    engine.SetTransitionTime(host.View(), 0);
    if (parked) {
      engine.SetVehiclePosition(kHillLat, kHillLon, 45.0f, 5);
      engine.LookAt(host.View(), kHillLat, kHillLon, 0);
    }
    ASSERT_TRUE(Kx::Test::FrameUntilComplete(host));

    const IKxMapEngine::View* overview = engine.CreateView(host.Conf(), 1.0f, 0, 0, 320, 240, 160, 1);
    ASSERT_TRUE(overview);
    engine.SetTransitionTime(overview, 0);
    if (parked) engine.LookAt(overview, kHillLat, kHillLon, 0);
    const KxMapVehicle& car = *engine.ViewIdToCanvas(overview)->GetVehicle();
    int judged = 0, off = 0;
    const auto deadline = std::chrono::steady_clock::now() + Kx::Test::TimeLimit(std::chrono::seconds(60));
    while (!Kx::Test::ViewComplete(host, overview) && std::chrono::steady_clock::now() < deadline) {
      host.Frame();
      const KxMapCanvas& canvas = *engine.ViewIdToCanvas(overview);
      for (const auto& place : {car.GetPositionDM5(), car.GetFixPositionDM5()}) {
        const std::optional<double> over = Kx::Test::OverGround(canvas, place.Raw());
        if (!over) continue;
        ++judged;
        if (std::fabs(*over) > kTolerance && off++ == 0) ADD_FAILURE() << "frame " << judged << ": " << *over << " over";
      }
    }
    ASSERT_TRUE(Kx::Test::ViewComplete(host, overview));
    EXPECT_GT(judged, 0);
    EXPECT_EQ(off, 0) << "judged frames with the car off the ground";
    IKxMapEngine::EngineState state;
    ASSERT_TRUE(engine.GetViewState(overview, state));
    EXPECT_NEAR(state.m_vehicleLatitude, parked ? kHillLat : kValleyLat, 1e-4);
    EXPECT_NEAR(state.m_vehicleLongitude, parked ? kHillLon : kValleyLon, 1e-4);
  }
}

// The car parked on the hill's top, the camera in the valley looking
// south-west, away from it, at rest: the car stands on the ground the view
// draws nearest to it, whether the view looked at the hill first (its
// heightmaps held in the cache) or never did. The camera stands where the
// other's stands too.
TEST(VehicleGroundScene, ACarOutOfSightStandsOnTheGroundTheViewDrawsWhateverTheCacheHeld) {
  struct Rest {
    double car = 0.0;
    float camera = 0.0f;
  };
  const auto rest = [](bool hillFirst, Rest& out) {
    SCOPED_TRACE(hillFirst ? "the hill looked at first" : "the valley at once");
    Kx::Test::TempDir folder;
    Kx::Tools::SceneHost host;
    const std::string view = folder.WriteFile("valley.json", R"({"view": {"default_zoom": 0.0,
        "default_lat": 43.50068, "default_lon": -31.28487,
        "defaults": {"show_sky": false, "show_terrain_aerial": true, "show_traffic_incidents": false,
        "show_traffic_highlight": false}}})");
    ASSERT_TRUE(Kx::Test::OpenSmallTown(host, view));
    auto& engine = dynamic_cast<KxMapEngine&>(host.Engine());
    engine.SetTransitionTime(host.View(), 0);
    engine.SetVehiclePosition(kHillLat, kHillLon, 45.0f, 5);
    if (hillFirst) {
      engine.LookAt(host.View(), kHillLat, kHillLon, 0);
      ASSERT_TRUE(Kx::Test::FrameUntilComplete(host));
    }
    engine.LookAt(host.View(), kValleyLat, kValleyLon, 225);
    ASSERT_TRUE(Kx::Test::FrameUntilComplete(host));
    out.car = engine.ViewIdToCanvas(host.View())->GetVehicle()->GetFixPositionDM5().ElevationMeters();
    IKxMapEngine::EngineState state;
    ASSERT_TRUE(engine.GetViewState(host.View(), state));
    out.camera = state.m_height;
  };
  Rest fresh, hillFirst;
  rest(false, fresh);
  rest(true, hillFirst);
  EXPECT_NEAR(hillFirst.car, fresh.car, 1e-6) << "the car's height in metres";
  EXPECT_EQ(hillFirst.camera, fresh.camera) << "the camera's height in metres";
}

// A view south of the town draws no ground at all: the
// camera stands at the height its document gives the look-at point (12 m
// here), the car at its fix's height (20 m) and a pin at the height the
// host gave it (30 m), whether the view stood over the hill first (ground
// at 46 m) or came there at once; the pictures agree.
TEST(VehicleGroundScene, WhereNoGroundIsDrawnTheHostsHeightsHoldWhateverTheWayThere) {
  struct Rest {
    double car = 0.0;
    float camera = 0.0f;
    Kx::Tools::RgbaImage picture;
  };
  const auto rest = [](bool hillFirst, Rest& out) {
    SCOPED_TRACE(hillFirst ? "the hill looked at first" : "south of the town at once");
    Kx::Test::TempDir folder;
    Kx::Tools::SceneHost host;
    const std::string view = folder.WriteFile("valley.json", R"({"view": {"default_zoom": 0.0,
        "default_lat": 43.50068, "default_lon": -31.28487, "default_alt": 12.0,
        "defaults": {"show_sky": false, "show_terrain_aerial": true, "show_traffic_incidents": false,
        "show_traffic_highlight": false, "disable_vehicle_smoothing": true, "show_adi": false}},
      "cull": {"culls_per_second": 100000, "adds_per_second": 100000}})");
    ASSERT_TRUE(Kx::Test::OpenSmallTown(host, view));
    auto& engine = dynamic_cast<KxMapEngine&>(host.Engine());
    engine.SetTransitionTime(host.View(), 0);
    KxMapAnnotationParams pin = engine.GetDefaultAnnotationParams(host.View(), "poi_annotations.default");
    pin.SetAnnotationType(eKxMapAnnotationType_Billboard).SetCullImmunityGroupName("host_pins");
    pin.SetIconWidth(24).SetIconHeight(24).SetIconX(12).SetIconY(12);
    pin.SetLatitudeLongitudeHeight(kOffLat + 0.0005, kOffLon, 30.0);
    const std::vector<unsigned char> icon = Kx::Tools::PinIcon(32);
    ASSERT_TRUE(engine.CreateAnnotation(host.View(), pin, engine.AddAnnotationGraphic(icon.data(), 32, 32), nullptr));
    // The fix's height is given with the points of the way ahead and behind.
    const auto park = [&engine](double lat, double lon) {
      engine.SetVehiclePosition(Kx::math::LatLonHeight(lat, lon, 20.0), 180.0, 5,
                                Kx::math::LatLonHeight(lat - 0.001, lon, 20.0),
                                Kx::math::LatLonHeight(lat + 0.001, lon, 20.0));
    };
    if (hillFirst) {
      park(kHillLat, kHillLon);
      engine.LookAt(host.View(), kHillLat, kHillLon, 180);
      ASSERT_TRUE(Kx::Test::FrameUntilComplete(host));
    }
    park(kOffLat - 0.0008, kOffLon);
    engine.LookAt(host.View(), kOffLat, kOffLon, 180);
    ASSERT_TRUE(Kx::Test::FrameUntilComplete(host));
    const KxMapCanvas& canvas = *engine.ViewIdToCanvas(host.View());
    EXPECT_FALSE(Kx::Test::CameraOverGround(canvas)) << "ground drawn under the camera";
    out.car = canvas.GetVehicle()->GetFixPositionDM5().ElevationMeters();
    IKxMapEngine::EngineState state;
    ASSERT_TRUE(engine.GetViewState(host.View(), state));
    out.camera = state.m_height;
    out.picture = host.Read();
  };
  Rest fresh, hillFirst;
  rest(false, fresh);
  rest(true, hillFirst);
  EXPECT_EQ(fresh.camera, 12.0f);
  EXPECT_EQ(hillFirst.camera, fresh.camera) << "the camera's height in metres";
  EXPECT_EQ(fresh.car, 20.0);
  EXPECT_EQ(hillFirst.car, fresh.car) << "the car's height in metres";
  Kx::Test::ExpectImagesMatch(hillFirst.picture, fresh.picture, "no-ground-hill-first", 0, 0.0);
}

}  // namespace
