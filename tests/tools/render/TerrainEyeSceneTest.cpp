// The camera's eye over the town, flat and on its terrain with aerial
// imagery: following a car down the hill at 130, 200 and 260 km/h, heading
// up (fixes 10 a second with the route points before and after the car),
// and looking downhill from the hill's south slope at the lowest tilt the
// view allows, set by the view document or reached by a two-finger tilt.
// In every frame the tilt drawn stays within the view's bounds and the eye,
// where the frame's camera matrix puts it, stands above the ground the frame
// draws under it; the picture completes with it there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <sstream>
#include <string>

#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Engine/KxMapLoadedCriteria.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "foundation/Math/GlobalGrid.h"
#include "TerrainGround.h"
#include "TownScene.h"
#include "support/TempDir.h"
#include "tileserver/TileServer.h"

namespace {

using State = IKxMapEngine::EngineState;
using Kx::math::LatLonHeight;

constexpr float kFrame = 1.0f / 60;
// Metres of a degree of latitude.
constexpr double kDegree = 111320.0;
constexpr double kRadiansPerDegree = 3.14159265358979 / 180;
// The view's built-in upper bound of the tilt.
constexpr float kUpperBound = -1.0f;

State Now(Kx::Tools::SceneHost& host) {
  State state;
  EXPECT_TRUE(host.Engine().GetViewState(host.View(), state));
  return state;
}

// The 3-D town at 320 x 240, on its terrain with aerial imagery or flat;
// `more` adds members to the view document's "view".
::testing::AssertionResult OpenTown(Kx::Test::TempDir& folder, Kx::Tools::SceneHost& host, bool terrain,
                                    const std::string& more, const std::string& groups = "") {
  const std::string view = folder.WriteFile(
      "eye.json", R"({"view": {)" + more + R"("defaults": {"show_sky": false, "disable_vehicle_smoothing": true,
      "show_terrain_aerial": )" + (terrain ? "true" : "false") +
                      R"(, "show_traffic_incidents": false, "show_traffic_highlight": false}},
    "cull": {"culls_per_second": 100000, "adds_per_second": 100000})" + (groups.empty() ? "" : ", " + groups) + "}");
  return Kx::Test::OpenSmallTown(host, view);
}

// What every frame must show: the tilt within the bounds, the eye above the
// ground drawn under it.
class EyeRules {
 public:
  void Look(const KxMapCanvas& canvas) {
    m_eye.Look(canvas);
    const float tilt = canvas.CameraManager()->GetMasterCamera().GetDeclination();
    ++m_frames;
    m_highest = std::max(m_highest, tilt);
    if (!(tilt <= kUpperBound + 1e-3f && tilt >= -90.0f)) ++m_tilted;
  }
  ::testing::AssertionResult Kept(int fewest) const {
    const ::testing::AssertionResult eye = m_eye.AboveTheGround(fewest);
    if (m_tilted == 0) return eye;
    return ::testing::AssertionFailure() << m_tilted << " of " << m_frames << " frames tilted beyond the bounds, "
                                         << "up to " << m_highest << "; " << eye.message();
  }
  Kx::Test::FrameLook Looker() {
    return [this](const KxMapCanvas& canvas) { Look(canvas); };
  }

 private:
  Kx::Test::EyeWatch m_eye;
  int m_frames = 0;
  int m_tilted = 0;
  float m_highest = -90;
};

// A point `metres` from (lat, lon) towards the heading.
LatLonHeight Along(double lat, double lon, double heading, double metres) {
  const double a = heading * kRadiansPerDegree;
  return LatLonHeight(lat + metres * std::cos(a) / kDegree,
                      lon + metres * std::sin(a) / (kDegree * std::cos(lat * kRadiansPerDegree)), 0);
}

// Zoom 0 (tilt -20), following heading up a car that drives south-west from
// 150 m north-east of the hill's top, 2 s each at 130, 200 and 260 km/h,
// then parks: each fix with the route points 20 m behind and ahead of it.
TEST(TerrainEye, FollowingAFastCarTheTiltStaysInItsBoundsAndTheEyeAboveTheGround) {
  for (const bool terrain : {true, false}) {
    SCOPED_TRACE(terrain ? "on terrain" : "flat");
    Kx::Test::TempDir folder;
    Kx::Tools::SceneHost host;
    // The speed taken over the last second of fixes.
    ASSERT_TRUE(
        OpenTown(folder, host, terrain, R"("default_zoom": 0.0, )", R"("vehicle": {"speed_average_samples": 10})"));
    IKxMapEngine& engine = host.Engine();
    constexpr double kHeading = 225;
    LatLonHeight car = Along(43.51, -31.27, kHeading + 180, 150);
    const auto fix = [&] {
      const LatLonHeight behind = Along(car.Latitude(), car.Longitude(), kHeading + 180, 20);
      const LatLonHeight ahead = Along(car.Latitude(), car.Longitude(), kHeading, 20);
      engine.SetVehiclePosition(car, kHeading, 5, behind, ahead);
    };
    fix();
    engine.SetInteractionMode(host.View(), IKxMapEngine::eInteractionMode_FollowVehicle);
    engine.SetRenderingMode(host.View(), IKxMapEngine::eRenderingMode_3DHeadingUp);
    EyeRules rules;
    ASSERT_TRUE(Kx::Test::WatchUntilComplete(host, kFrame, rules.Looker()));
    for (const double kmh : {130.0, 200.0, 260.0}) {
      for (int tenth = 0; tenth < 20; ++tenth) {
        car = Along(car.Latitude(), car.Longitude(), kHeading, kmh / 36.0);
        fix();
        for (int frame = 0; frame < 6; ++frame) Kx::Test::FrameWithData(host, kFrame, rules.Looker());
      }
    }
    // Parked: the same fix again until the speed is gone.
    for (int tenth = 0; tenth < 20; ++tenth) {
      fix();
      for (int frame = 0; frame < 6; ++frame) Kx::Test::FrameWithData(host, kFrame, rules.Looker());
    }
    ASSERT_TRUE(Kx::Test::WatchUntilComplete(host, kFrame, rules.Looker()));
    EXPECT_TRUE(rules.Kept(300));
  }
}

// Looking south, downhill, from the hill's south slope (43.499, -31.27) at
// the lowest tilt the view allows (-1 degree): set by the view document at
// zoom 0 and 2, or reached from the zoom's own tilt by two fingers moving
// up. The eye stands above the ground in every frame, and at complete.
TEST(TerrainEye, AtTheLowestTiltTheEyeStandsAboveTheHill) {
  const struct {
    const char* name;
    std::string more;
    bool fingers;
  } rows[] = {
      {"zoom 0, the document's tilt", R"("default_zoom": 0.0, "default_declination_3d": -1.0, )", false},
      {"zoom 2, the document's tilt", R"("default_zoom": 2.0, "default_declination_3d": -1.0, )", false},
      {"zoom 0, tilted by two fingers", R"("default_zoom": 0.0, )", true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Kx::Test::TempDir folder;
    Kx::Tools::SceneHost host;
    ASSERT_TRUE(OpenTown(folder, host, true,
                         row.more + R"("default_lat": 43.499, "default_lon": -31.27, "default_heading": 180.0, )"));
    IKxMapEngine& engine = host.Engine();
    EyeRules rules;
    if (row.fingers) {
      engine.SetMultiTouchMode(host.View(), IKxMapEngine::eMultiTouchMode_Tilt);
      ASSERT_TRUE(Kx::Test::WatchUntilComplete(host, kFrame, rules.Looker()));
      unsigned long long ms = 100000;
      for (int step = 0; step <= 8; ++step, ms += 16) {
        const auto event = step == 0 ? IKxMapEngine::eTouchEvent_Begin : IKxMapEngine::eTouchEvent_Move;
        const float y = 200.0f - 10 * step;
        engine.HandleMultiTouchEvent(host.View(), ms, event, {100, y}, {220, y});
        Kx::Test::FrameWithData(host, kFrame, rules.Looker());
      }
      engine.HandleMultiTouchEvent(host.View(), ms, IKxMapEngine::eTouchEvent_End, {100, 120}, {220, 120});
    }
    ASSERT_TRUE(Kx::Test::WatchUntilComplete(host, kFrame, rules.Looker()));
    EXPECT_TRUE(rules.Kept(1));
    const std::optional<double> over = host.Canvas()->EyeOverGround();
    ASSERT_TRUE(over);
    EXPECT_GT(*over, 0.0);
    EXPECT_LE(Now(host).m_declination, -1.0f);
  }
}

// The height of the ground drawn nearest to a global point, in global
// units: of the terrain tiles drawn with their heights, the nearest point of
// the nearest.
std::optional<double> NearestDrawnGround(const KxMapCanvas& canvas, const Kx::math::Point3<double>& place) {
  const auto set = canvas.GetRenderSet(KxMapGetRasterRenderCriteria(canvas.GetRasterState()));
  std::optional<double> ground;
  double nearest = 0;
  for (const auto& entry : set ? *set : KxMapRenderSet()) {
    const std::shared_ptr<KxMapTile>& tile = entry.second.first;
    if (!tile->HasHeights()) continue;
    const Kx::math::BoundingBox<double> box = tile->GetTileId().GetBounds();
    Kx::math::Point3<double> at = place;
    for (int axis = 0; axis < 2; ++axis)
      at[axis] = std::clamp(at[axis], box.center[axis] - box.size[axis] / 2, box.center[axis] + box.size[axis] / 2);
    const double distance = std::hypot(at[0] - place[0], at[1] - place[1]);
    if (ground && distance >= nearest) continue;
    nearest = distance;
    ground = tile->ElevationAtPoint(at);
  }
  return ground;
}

// On the hill's south slope at zoom 2 (43.499, -31.27), its heights and
// imagery drawn; then the server refuses every heightmap and the host looks
// at a place 1,200 m north, up the hill, beyond every tile drawn before:
// the tiles there draw no ground (a terrain tile without its heightmap
// draws nothing), the tiles drawn before still stand beside them. The camera stands on the ground drawn nearest to
// it rather than sink to 0 m under a hole, and the eye stays above the
// ground drawn in every frame.
TEST(TerrainEye, WhereTheHeightmapsAreRefusedTheCameraStandsOnTheGroundDrawn) {
  Kx::Test::TempDir folder;
  Kx::Tools::SceneHost host;
  ASSERT_TRUE(OpenTown(folder, host, true,
                       R"("default_zoom": 2.0, "default_declination_3d": -10.0, "preload_parent_tiles": false, )"
                       R"("default_lat": 43.499, "default_lon": -31.27, "default_heading": 0.0, )"));
  IKxMapEngine& engine = host.Engine();
  EyeRules rules;
  ASSERT_TRUE(Kx::Test::WatchUntilComplete(host, kFrame, rules.Looker()));
  host.Server()->SetHandler("/2.0/US/",
                            [](const Kx::Tools::RecordedRequest&) { return Kx::Tools::ScriptedResponse::Status(404); });
  engine.SetTransitionTime(host.View(), 0.0f);
  const LatLonHeight north = Along(43.499, -31.27, 0, 1200);
  engine.LookAt(host.View(), north.Latitude(), north.Longitude(), 0.0f);
  ASSERT_TRUE(Kx::Test::WatchUntilComplete(host, kFrame, rules.Looker()));
  const KxMapCanvas& canvas = *host.Canvas();
  ASSERT_FALSE(Kx::Test::CameraOverGround(canvas)) << "ground drawn under the camera";
  const Kx::math::Point3<double> camera = canvas.CameraManager()->GetMasterCamera().GetOrigin().Raw();
  const std::optional<double> drawn = NearestDrawnGround(canvas, camera);
  ASSERT_TRUE(drawn) << "no ground drawn at all";
  const double metre = Kx::math::metersToGlobalAtLat(1.0f, Kx::math::globalToLat(camera));
  EXPECT_GT(*drawn, 10 * metre);
  EXPECT_NEAR(camera[2] / metre, *drawn / metre, 0.5);
  EXPECT_TRUE(rules.Kept(1));
}

}  // namespace
