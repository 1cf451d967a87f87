// The camera over the town's hill, on its terrain with aerial imagery: flights
// from the valley south-west of the town across the hill's top (a look-at, a
// region, a pan along the town's route, a zoom, a fling, a pinch), a parked
// car followed, and a view document's altitude. In every frame the camera's
// look-at point stands on the ground the frame draws under it, or comes
// down onto ground below it; never under it.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Overlays/KxMapVehicle.h"
#include "TerrainGround.h"
#include "TownScene.h"
#include "support/ImageCompare.h"
#include "support/TempDir.h"

namespace {

using State = IKxMapEngine::EngineState;

constexpr float kFrame = 1.0f / 30;
// Metres of a degree of latitude, and of longitude at the town's latitude.
constexpr double kDegree = 111320.0;
constexpr double kDegreeEast = 80740.0;
// A place beyond the hill (ground 16 m) from the valley the views look at
// (43.50068, -31.28487: 13 m); the straight way between them passes over
// the hill's top (46 m).
constexpr double kBeyondLat = 43.51719, kBeyondLon = -31.25514;
// Heights are in the grid's units of height (at the town about 1.15 a metre).
constexpr double kTolerance = 1.0;

State Now(Kx::Tools::SceneHost& host) {
  State state;
  EXPECT_TRUE(host.Engine().GetViewState(host.View(), state));
  return state;
}

// The 3-D town on its terrain with aerial imagery at 320 x 240, looking at
// the valley; `more` adds members to the view document's "view".
::testing::AssertionResult OpenValley(Kx::Test::TempDir& folder, Kx::Tools::SceneHost& host,
                                      const std::string& more = "", bool hostObjects = false) {
  const std::string view = folder.WriteFile("valley.json", R"({"view": {"default_zoom": 0.0, )" + more +
                                                                R"("default_lat": 43.50068, "default_lon": -31.28487,
      "defaults": {"show_sky": false, "disable_vehicle_smoothing": true, "show_terrain_aerial": true,
      "show_landmarks": true, "show_traffic_incidents": false, "show_traffic_highlight": false}},
    "cull": {"culls_per_second": 100000, "adds_per_second": 100000}})");
  return Kx::Test::OpenSmallTown(host, view, hostObjects);
}

using Engine = IKxMapEngine;
using View = IKxMapEngine::View;
// Runs one watched frame of 1/30 s.
using Frame = std::function<void()>;

struct Flight {
  const char* name;  // the test's
  float transition;
  // Starts the flight (or makes the gesture, with frames between its events).
  std::function<void(Engine&, const View*, const Frame&)> start;
};


void PrintTo(const Flight& flight, std::ostream* out) { *out << flight.name; }

// A touch at the frame's stamp, as a host hands it on.
struct Touches {
  Engine& engine;
  const View* view;
  unsigned long long ms = 100000;
  void One(Engine::eTouchEvent event, int x, int y) { engine.HandleTouchEvent(view, ms, event, x, y, 0); }
  void Two(Engine::eTouchEvent event, float spread) {
    engine.HandleMultiTouchEvent(view, ms, event, {160 - spread / 2, 120}, {160 + spread / 2, 120});
  }
};

const Flight kFlights[] = {
    {"LookAtBeyondTheHill1s", 1.0f,
     [](Engine& e, const View* v, const Frame&) { e.LookAt(v, kBeyondLat, kBeyondLon, 0); }},
    {"LookAtBeyondTheHill3s", 3.0f,
     [](Engine& e, const View* v, const Frame&) { e.LookAt(v, kBeyondLat, kBeyondLon, 0); }},
    {"RegionOf220mBeyondTheHill", 1.0f,
     [](Engine& e, const View* v, const Frame&) {
       e.ShowRegion(v, kBeyondLat + 110 / kDegree, kBeyondLon - 110 / kDegreeEast, kBeyondLat - 110 / kDegree,
                    kBeyondLon + 110 / kDegreeEast, 0, 0, 320, 240);
     }},
    {"PanAlongTheTownsRoute", 2.0f,
     [](Engine& e, const View* v, const Frame&) { e.PanAlongRoute(v, "town"); }},
    {"ZoomOut", 1.0f, [](Engine& e, const View* v, const Frame&) { e.SetZoomLevel(v, 3.0f); }},
    // Flung north-east, up the hill: the finger 40 px down and left a frame.
    {"Fling", 1.0f,
     [](Engine& e, const View* v, const Frame& frame) {
       Touches touch{e, v};
       touch.One(Engine::eTouchEvent_Begin, 260, 40);
       for (int i = 1; i <= 5; ++i) {
         frame();
         touch.ms += 33;
         touch.One(Engine::eTouchEvent_Move, 260 - 30 * i, 40 + 30 * i);
       }
       touch.One(Engine::eTouchEvent_End, 110, 190);
     }},
    // Two fingers close from 200 to 40 px apart: a zoom out of 2.3 levels.
    {"Pinch", 1.0f,
     [](Engine& e, const View* v, const Frame& frame) {
       Touches touch{e, v};
       touch.Two(Engine::eTouchEvent_Begin, 200);
       for (int i = 1; i <= 8; ++i) {
         frame();
         touch.ms += 33;
         touch.Two(Engine::eTouchEvent_Move, 200.0f - 20 * i);
       }
       touch.Two(Engine::eTouchEvent_End, 40);
     }},
};

// Each flight from the settled valley, in frames of 1/30 s until the picture
// is complete again, the data each frame asks for arriving before the next:
// every frame that draws terrain under the look-at point has the camera on
// it, and the camera ends on it.
class TerrainFlights : public ::testing::TestWithParam<Flight> {};

TEST_P(TerrainFlights, TheCameraStandsOnTheGroundInEveryFrame) {
  const Flight& flight = GetParam();
  Kx::Test::TempDir folder;
  Kx::Tools::SceneHost host;
  ASSERT_TRUE(OpenValley(folder, host, "", true));
  ASSERT_TRUE(Kx::Test::FrameUntilComplete(host));
  ASSERT_TRUE(host.Engine().SetTransitionTime(host.View(), flight.transition));
  Kx::Test::GroundWatch watch(kTolerance);
  const Frame frame = [&] { Kx::Test::FrameWithData(host, kFrame, watch); };
  flight.start(host.Engine(), host.View(), frame);
  for (int frames = 0; frames < 900 && !Now(host).m_sceneComplete; ++frames) frame();
  EXPECT_TRUE(watch.OnTheGround(20));
  ASSERT_TRUE(Now(host).m_sceneComplete) << host.Missing();
  const std::optional<double> over = Kx::Test::CameraOverGround(*host.Canvas());
  ASSERT_TRUE(over);
  EXPECT_NEAR(*over, 0.0, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(OverTheHill, TerrainFlights, ::testing::ValuesIn(kFlights),
                         [](const ::testing::TestParamInfo<Flight>& info) { return std::string(info.param.name); });

// The height of the vehicle's fix over the ground the view draws under it.
std::optional<double> VehicleOverGround(const KxMapCanvas& canvas) {
  return Kx::Test::OverGround(canvas, canvas.GetVehicle()->GetFixPositionDM5().Raw());
}

// A car parked on the hill's top, followed from the first frame, with no fix
// at all (it stands where the view starts, in the valley) or with one fix
// made before any ground was drawn; then the same fix again (a location
// source repeating itself), then terrain switched off. Never under the
// ground in any frame; at complete the camera and the car stand on it, and
// a repeated fix changes nothing.
TEST(TerrainFollowing, TheCameraFollowingAParkedCarStandsOnTheGround) {
  for (bool fix : {false, true}) {
    SCOPED_TRACE(fix ? "a fix before the ground loaded" : "no fix");
    Kx::Test::TempDir folder;
    Kx::Tools::SceneHost host;
    ASSERT_TRUE(OpenValley(folder, host));
    IKxMapEngine& engine = host.Engine();
    if (fix) engine.SetVehiclePosition(43.51, -31.27, 0, 5);
    engine.SetInteractionMode(host.View(), IKxMapEngine::eInteractionMode_FollowVehicle);
    Kx::Test::GroundWatch watch(kTolerance, true);
    ASSERT_TRUE(Kx::Test::WatchUntilComplete(host, kFrame, watch));
    EXPECT_TRUE(watch.OnTheGround(1));
    const KxMapCanvas& canvas = *host.Canvas();
    ASSERT_TRUE(Kx::Test::CameraOverGround(canvas));
    EXPECT_NEAR(*Kx::Test::CameraOverGround(canvas), 0.0, 1e-3);
    ASSERT_TRUE(VehicleOverGround(canvas));
    EXPECT_NEAR(*VehicleOverGround(canvas), 0.0, 1e-3);
    const float parked = Now(host).m_height;
    EXPECT_GT(parked, fix ? 40.0f : 10.0f);
    const Kx::Tools::RgbaImage shown = host.Read();

    if (fix) engine.SetVehiclePosition(43.51, -31.27, 0, 5);
    ASSERT_TRUE(Kx::Test::WatchUntilComplete(host, kFrame, watch));
    EXPECT_EQ(Now(host).m_height, parked);
    Kx::Test::ExpectImagesMatch(host.Read(), shown, "parked-car-again", 0, 0.0);

    engine.EnableRasterType(host.View(), IKxMapEngine::eRasterEnable_None);
    ASSERT_TRUE(Kx::Test::WatchUntilComplete(host, kFrame, watch));
    EXPECT_TRUE(watch.OnTheGround(1));
    EXPECT_EQ(Now(host).m_height, 0.0f);
    EXPECT_EQ(canvas.GetVehicle()->GetFixPositionDM5().ElevationMeters(), 0.0);
  }
}

// A view document that puts the look-at point 300 m up ("default_alt") over
// the terrain: the camera comes down onto the ground, never under it, and
// the picture is complete once it stands there.
TEST(TerrainFollowing, ADocumentsAltitudeComesDownOntoTheTerrain) {
  Kx::Test::TempDir folder;
  Kx::Tools::SceneHost host;
  ASSERT_TRUE(OpenValley(folder, host, R"("default_alt": 300.0, )"));
  Kx::Test::GroundWatch watch(kTolerance, true);
  ASSERT_TRUE(Kx::Test::WatchUntilComplete(host, kFrame, watch));
  EXPECT_TRUE(watch.OnTheGround(1));
  const std::optional<double> over = Kx::Test::CameraOverGround(*host.Canvas());
  ASSERT_TRUE(over);
  EXPECT_NEAR(*over, 0.0, 1e-3);
  EXPECT_GT(Now(host).m_height, 10.0f);
}

}  // namespace
