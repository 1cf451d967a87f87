// The host's camera calls on the town's terrain, as a navigation app makes
// them (a "re-centre" or "north-up" button looks at the point the camera
// already looks at): in every frame after the call the camera stands on the
// ground drawn under it, and the picture is complete only once it stands
// there for good.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "TerrainGround.h"
#include "TownScene.h"
#include "support/ImageCompare.h"
#include "support/TempDir.h"
#include "foundation/Math/GlobalGrid.h"

namespace {

using Kx::Tools::RgbaImage;
using State = IKxMapEngine::EngineState;

constexpr float kFrame = 1.0f / 30;
// Metres of a degree of latitude.
constexpr double kDegree = 111320.0;
constexpr double kRadiansPerDegree = 3.14159265358979 / 180;

State Now(Kx::Tools::SceneHost& host) {
  State state;
  EXPECT_TRUE(host.Engine().GetViewState(host.View(), state));
  return state;
}

// Where the camera looks, to the last bit: the point a host's "re-centre"
// names when it is the view's own starting point.
struct Looking {
  double lat, lon;
  float heading;
};

Looking LookingAt(Kx::Tools::SceneHost& host) {
  const Kx::math::Point3<double> p = host.Canvas()->CameraManager()->GetLookAtPoint();
  return {Kx::math::globalToLat(p), Kx::math::globalToLon(p), Now(host).m_heading};
}

struct Call {
  const char* name;
  // Whether the call asks for the picture already shown.
  bool samePicture;
  std::function<void(IKxMapEngine&, const IKxMapEngine::View*, const Looking&)> make;
};

// The 3-D town on its terrain with aerial imagery, 320 x 240, settled; then
// each call, with camera transitions of the parameter's seconds. In every frame
// until the picture is complete again the camera stands on the ground drawn
// under its look-at point; at complete it is the height the view keeps on
// the ground, above sea level, and 200 frames later the picture is the same;
// a call for the picture shown leaves it as it was.
class TerrainCameraCalls : public ::testing::TestWithParam<float> {};

TEST_P(TerrainCameraCalls, TheCameraStandsOnTheGroundAfterEveryCallAndCompleteWaitsForIt) {
  Kx::Test::TempDir folder;
  const std::string view = folder.WriteFile("terrain.json", R"({"view": {"default_zoom": 0.0, "defaults": {
      "show_sky": false, "disable_vehicle_smoothing": true, "show_terrain_aerial": true, "show_landmarks": true,
      "show_traffic_incidents": false}},
    "cull": {"culls_per_second": 100000, "adds_per_second": 100000}})");
  using Engine = IKxMapEngine;
  using View = IKxMapEngine::View;
  const Call calls[] = {
      {"LookAt the point it looks at", true,
       [](Engine& e, const View* v, const Looking& s) { e.LookAt(v, s.lat, s.lon, s.heading); }},
      {"LookAt the point it looks at, heading 90", false,
       [](Engine& e, const View* v, const Looking& s) { e.LookAt(v, s.lat, s.lon, 90); }},
      {"LookAt 5 m north", false,
       [](Engine& e, const View* v, const Looking& s) {
         e.LookAt(v, s.lat + 5 / kDegree, s.lon, s.heading);
       }},
      {"ShowRegion around the point", false,
       [](Engine& e, const View* v, const Looking& s) {
         e.ShowRegion(v, s.lat + 100 / kDegree, s.lon - 100 / kDegree, s.lat - 100 / kDegree,
                      s.lon + 100 / kDegree, 0, 0, 320, 240);
       }},
      {"LookAt 300 m east", false,
       [](Engine& e, const View* v, const Looking& s) {
         e.LookAt(v, s.lat, s.lon + 300 / (kDegree * std::cos(s.lat * kRadiansPerDegree)), 0);
       }},
  };
  const float transition = GetParam();
  for (const Call& call : calls) {
    SCOPED_TRACE(call.name);
    Kx::Tools::SceneHost host;
    ASSERT_TRUE(Kx::Test::OpenSmallTown(host, view));
    ASSERT_TRUE(host.Engine().SetTransitionTime(host.View(), transition));
    ASSERT_TRUE(Kx::Test::FrameUntilComplete(host));
    const State before = Now(host);
    ASSERT_GT(before.m_height, 0.0f) << "the camera stands on the terrain";
    const RgbaImage shown = host.Read();
    call.make(host.Engine(), host.View(), LookingAt(host));
    Kx::Test::GroundWatch watch(1.0);
    for (int frames = 0; frames < 600 && !Now(host).m_sceneComplete; ++frames) {
      host.Frame(kFrame);
      watch.Look(*host.Canvas());
    }
    EXPECT_TRUE(watch.OnTheGround(1));
    ASSERT_TRUE(Now(host).m_sceneComplete) << host.Missing();
    const State complete = Now(host);
    EXPECT_GT(complete.m_height, 0.0f);
    // The state's height is truncated to whole metres.
    EXPECT_NEAR(complete.m_height, host.Canvas()->SmoothedElevation(), 1.0);
    const RgbaImage picture = host.Read();
    if (call.samePicture) Kx::Test::ExpectImagesMatch(picture, shown, "terrain-call-same", 0, 0.0);
    for (int frame = 0; frame < 200; ++frame) host.Frame(kFrame);
    EXPECT_TRUE(Now(host).m_sceneComplete);
    EXPECT_EQ(Now(host).m_height, complete.m_height);
    Kx::Test::ExpectImagesMatch(host.Read(), picture, "terrain-call-final", 0, 0.0);
  }
}

INSTANTIATE_TEST_SUITE_P(Transitions, TerrainCameraCalls, ::testing::Values(1.0f, 0.0f));

// A camera whose look-at point a document puts 300 m up ("default_alt")
// over the flat town: the picture is complete once it stands on the ground.
TEST(TerrainCameraHeight, ACameraStartedAboveTheFlatGroundComesDownOntoIt) {
  Kx::Test::TempDir folder;
  const std::string view = folder.WriteFile("up.json", R"({"view": {"default_zoom": 0.0, "default_alt": 300.0,
      "defaults": {"show_sky": false, "disable_vehicle_smoothing": true}},
    "cull": {"culls_per_second": 100000, "adds_per_second": 100000}})");
  Kx::Tools::SceneHost host;
  ASSERT_TRUE(Kx::Test::OpenSmallTown(host, view));
  ASSERT_TRUE(Kx::Test::FrameUntilComplete(host));
  EXPECT_EQ(Now(host).m_height, 0.0f);
}

}  // namespace
