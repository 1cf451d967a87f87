// The camera manager's eye: the tilt a frame draws stays within the view's
// bounds whatever the vehicle's speed adds, and over ground that rises under
// the eye the tilt steepens just enough for the eye to stand clear.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>

#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Overlays/KxMapVehicle.h"
#include "foundation/Math/GlobalGrid.h"
#include "support/CameraManagerFixture.h"

using Kx::math::DM5Position;
using Kx::math::LatLonHeight;
using Kx::Test::MakeCameraManager;
using Kx::Test::MakeVehicle;
using Kx::Test::MakeViewConf;
using Point3d = Kx::math::Point3<double>;

namespace {

constexpr float kFrame = 1.0f / 60;

// The eye's height over the look-at point, as a share of its distance.
double EyeRise(const KxMapCamera& camera) {
  const Point3d eye = camera.GetEyePosition();
  const Point3d& o = camera.GetOrigin().Raw();
  const double distance = std::hypot(eye[0] - o[0], eye[1] - o[1], eye[2] - o[2]);
  return (eye[2] - o[2]) / distance;
}

// Following a vehicle driving at a speed, heading up, for four seconds (two
// transitions long): the tilt drawn in every frame stays within the view's
// bounds and the eye above the look-at point, and ends at the base tilt
// plus the speed's part, held at the bound it would pass.
TEST(KxMapCameraManagerEyeTest, TheSpeedsTiltStaysWithinTheViewsBounds) {
  const struct {
    const char* name;
    std::string document;
    IKxMapEngine::eRenderingMode mode;
    double kmh;
    float drawn;  // the tilt at the end
  } rows[] = {
      {"130 km/h at zoom 0 (-20)", "", IKxMapEngine::eRenderingMode_3DHeadingUp, 130, -7},
      {"200 km/h", "", IKxMapEngine::eRenderingMode_3DHeadingUp, 200, -1},
      {"260 km/h", "", IKxMapEngine::eRenderingMode_3DHeadingUp, 260, -1},
      {"an upper bound of -10", R"({"view": {"default_declination_upper_bound": -10.0}})",
       IKxMapEngine::eRenderingMode_3DHeadingUp, 130, -10},
      {"a factor that tilts down, in 2-D", R"({"view": {"predictive_declination": -10.0}})",
       IKxMapEngine::eRenderingMode_2DHeadingUp, 50, -90},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto conf = MakeViewConf(row.document);
    const float upper = static_cast<float>(conf->GetParam<double>("view.default_declination_upper_bound").Get());
    auto m = MakeCameraManager(conf, 0.0f, 480, 640, 160);
    m->SetInteractionMode(IKxMapEngine::eInteractionMode_FollowVehicle);
    m->SetRenderingMode(row.mode);
    const auto vehicle = MakeVehicle(DM5Position(LatLonHeight(43.5, -31.27, 0)), 30, 30, row.kmh);
    int outside = 0;
    float worst = -90;
    for (int frame = 0; frame < 240; ++frame) {
      m->Update(kFrame, vehicle);
      const float drawn = m->GetMasterCamera().GetDeclination();
      worst = std::max(worst, drawn);
      if (drawn > upper + 1e-4f || drawn < -90.0f - 1e-4f || !(EyeRise(m->GetMasterCamera()) > 0.0)) ++outside;
    }
    EXPECT_EQ(outside, 0) << "frames with the tilt beyond the bounds or the eye not above; the highest tilt "
                          << worst;
    EXPECT_NEAR(m->GetMasterCamera().GetDeclination(), row.drawn, 1e-3);
  }
}

// The ground under a global point, as a view's terrain gives it.
using Ground = std::function<std::optional<double>(const Point3d&)>;

// The view's eye at zoom 0 and the document's tilt of -5 degrees, north up:
// the eye stands south of the look-at point, at about 9 % of its distance
// over it. Over ground of each form, made clear by steepening the tilt just
// enough; the target keeps its tilt, and the next frame's cameras are
// judged afresh.
TEST(KxMapCameraManagerEyeTest, OverRisingGroundTheTiltSteepensJustEnoughForTheEyeToStandClear) {
  const struct {
    const char* name;
    std::string bounds;  // members of "view"
    // The ground, given the look-at point and the eye distance.
    std::function<Ground(const Point3d& lookAt, double distance)> ground;
    float steepest;  // the tilt may not be steeper
    bool steepened;
    bool risen;  // the cameras rise: the look-at point stands over the ground
  } rows[] = {
      {"flat ground", "", [](const Point3d&, double) -> Ground { return [](const Point3d&) { return 0.0; }; }, -5,
       false, false},
      {"no ground known", "",
       [](const Point3d&, double) -> Ground { return [](const Point3d&) { return std::nullopt; }; }, -5, false, false},
      {"a slope rising southwards, a fifth of the distance under the eye", "",
       [](const Point3d& o, double d) -> Ground {
         return [o, d](const Point3d& p) { return std::max(0.0, (o[1] - p[1]) * 0.2 * 0.996); };
       },
       -30, true, false},
      {"a wall behind the look-at point higher than the eye can rise", R"("default_declination_lower_bound": -40.0, )",
       [](const Point3d& o, double d) -> Ground {
         return [o, d](const Point3d& p) -> std::optional<double> { return p[1] < o[1] - 0.1 * d ? 2.0 * d : 0.0; };
       },
       -40, true, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto m = MakeCameraManager(MakeViewConf(R"({"view": {)" + row.bounds + R"("default_declination_3d": -5.0}})"),
                               0.0f, 480, 640, 160);
    m->Update(kFrame, nullptr);
    const KxMapCamera before = m->MasterCameraCopy();
    ASSERT_NEAR(before.GetDeclination(), -5.0f, 1e-4);
    const Point3d lookAt = before.GetOrigin().Raw();
    const double distance = KxMapCamera::EyeDistance(before.GetAttributes());
    const Ground ground = row.ground(lookAt, distance);
    m->KeepEyeAboveGround(ground);

    const KxMapCamera& after = m->GetMasterCamera();
    const float tilt = after.GetDeclination();
    EXPECT_GE(tilt, row.steepest - 1e-3f);
    EXPECT_EQ(tilt < -5.0f - 1e-3f, row.steepened) << "tilt " << tilt;
    EXPECT_EQ(after.GetOrigin().ElevationMeters() > 0.0, row.risen);
    EXPECT_DOUBLE_EQ(after.GetOrigin().X(), lookAt[0]);
    EXPECT_DOUBLE_EQ(after.GetOrigin().Y(), lookAt[1]);
    const Point3d eye = after.GetEyePosition();
    if (const std::optional<double> under = ground(eye)) {
      EXPECT_GE(eye[2] - *under, 0.01 * distance * 0.999) << "the eye over the ground under it";
    }
    if (row.steepened && !row.risen) {
      // A tenth of a degree less steep, the eye would not stand clear.
      KxMapCameraAttributes shallower = after.GetAttributes();
      shallower.SetDrawnDeclination(tilt + 0.1);
      const Kx::math::Vec3d offset = KxMapCamera::EyeOffset(shallower);
      const Point3d shallowEye(lookAt[0] + offset[0], lookAt[1] + offset[1], lookAt[2] + offset[2]);
      EXPECT_LT(shallowEye[2] - *ground(shallowEye), 0.01 * distance);
    }
    // The next frame's cameras come from the target, which kept its tilt.
    m->Update(kFrame, nullptr);
    EXPECT_NEAR(m->GetMasterCamera().GetDeclination(), -5.0f, 1e-4);
  }
}

}  // namespace
