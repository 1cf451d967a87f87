// Construction, configuration and queries of the camera manager.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "foundation/Math/GlobalGrid.h"
#include "support/CameraManagerFixture.h"
#include "support/LogCapture.h"

using Kx::Foundation::LogLevel_Warning;
using Kx::Test::CameraTopicLevels;
using Kx::Test::LogCapture;
using Kx::Test::MakeCameraManager;
using Kx::Test::MakeViewConf;
using Kx::Test::SettleCamera;

namespace {

// Builds camera managers from small JSON documents laid over the built-in view settings and checks
// what the manager makes of them. A document passes through MakeViewConf into the constructor,
// which picks the first zoom, place, tilt and field of view and replaces or limits values it can't
// use. Later frames read the tilt for the zoom reached, so several tests zoom, settle and run a
// zero-length Update before they ask for the target declination. Other tests check the conversion
// between pixels and ground, the field of view formula and the text printed for a multi-touch
// mode.
constexpr auto Mode3D = IKxMapEngine::eRenderingMode_3D;
constexpr auto Mode3DNorthUp = IKxMapEngine::eRenderingMode_3DNorthUp;

// The position in the result is the numeric value of the rendering mode, 0 to 5. With the built-in
// settings the first three are the tilted modes and the last three look straight down at -90.
std::vector<double> TargetDeclinations(KxMapCameraManager& m) {
  std::vector<double> result;
  for (int mode = 0; mode < 6; ++mode) result.push_back(m.GetTargetDeclination(IKxMapEngine::eRenderingMode(mode)));
  return result;
}

TEST(KxMapCameraManagerTest, DefaultsOfTheBuiltInDocument) {
  auto m = MakeCameraManager(MakeViewConf());
  EXPECT_FLOAT_EQ(m->GetZoom(), 3.0f);
  EXPECT_FLOAT_EQ(m->GetMasterCamera().GetDeclination(), -35.0f);
  EXPECT_FLOAT_EQ(m->GetMasterCamera().GetHeading(), 0.0f);
  EXPECT_EQ(TargetDeclinations(*m), (std::vector<double>{-35, -35, -35, -90, -90, -90}));
  EXPECT_EQ(m->GetRenderingMode(), Mode3DNorthUp);
  EXPECT_EQ(m->GetInteractionMode(), IKxMapEngine::eInteractionMode_PanAndZoom);
  EXPECT_EQ(m->GetMultiTouchMode(), IKxMapEngine::eMultiTouchMode_Zoom);
  EXPECT_EQ(m->GetOrientation(), IKxMapEngine::eOrientation_PortraitBottom);
  EXPECT_FALSE(m->RenderingMode2D());
  EXPECT_FALSE(m->IsAnimating());

  // The look-at point is the default place, and the slave camera one world
  // width west of it.
  const Kx::math::Point3d look = m->GetLookAtPoint();
  EXPECT_NEAR(Kx::math::globalToLat(look), 37.3862944, 1e-5);
  EXPECT_NEAR(Kx::math::globalToLon(look), -122.005027, 1e-5);
  // The difference is slave minus look-at point and comes out positive: one full grid size, within
  // one unit.
  EXPECT_NEAR(m->GetSlaveCamera().GetOrigin().X() - look[0], Kx::math::grid::Size, 1.0);
  EXPECT_FLOAT_EQ(m->GetMasterCamera().GetFov(), static_cast<float>(KxMapCameraManager::calcFOV(15, 1080, 1920, 400)));
  EXPECT_DOUBLE_EQ(m->GetScreenWidth(), 1080.0);
  EXPECT_DOUBLE_EQ(m->GetScreenHeight(), 1920.0);
}

// The tilt list is indexed by the configured default zoom, held to the elements that exist. Zoom
// 30 takes the last level, -65; zoom -2 takes the first, -20; and zoom 3 in a list of two takes
// the second, -40.
TEST(KxMapCameraManagerTest, FirstDeclinationComesFromTheConfiguredZoomLevel) {
  struct Case {
    const char* json;
    std::optional<float> zoom;
    float expectedZoom;
    double expected3D;
  };
  const Case cases[] = {
      // The initial zoom plays no part in the first declination.
      {"", 10.0f, 10, -35},
      {R"({"view": {"default_zoom": 30}})", std::nullopt, 30, -65},  // the last level
      {R"({"view": {"default_zoom": -2}})", std::nullopt, -2, -20},  // the index stops at 0
      {R"({"view": {"default_declination_3d": -50}})", std::nullopt, 3, -50},
      {R"({"view": {"default_declination_3d": [-30, -40]}})", std::nullopt, 3, -40},
  };
  for (const Case& c : cases) {
    // Built directly and queried without a single Update, so the values are those the constructor
    // chose. The zoom itself is not cut to the upper bound of 20 at this stage: a configured 30 is
    // reported as 30.
    KxMapCameraManager m(MakeViewConf(c.json), 1080, 1920, 400, 256, c.zoom);
    EXPECT_EQ(m.GetTargetDeclination(Mode3D), c.expected3D) << c.json;
    EXPECT_EQ(m.GetTargetDeclination(IKxMapEngine::eRenderingMode_2D), -90) << c.json;
    EXPECT_FLOAT_EQ(m.GetZoom(), c.expectedZoom) << c.json;
  }
}

// A plain number in place of the list acts as one level for the whole zoom range, including zoom 0
// and a fractional zoom.
TEST(KxMapCameraManagerTest, ASingleDeclinationServesEveryZoom) {
  auto m = MakeCameraManager(MakeViewConf(R"({"view": {"default_declination_3d": -50}})"));
  for (float zoom : {0.0f, 7.5f, 16.0f}) {
    m->SetZoom(zoom);
    SettleCamera(*m);
    m->Update(0, nullptr);
    EXPECT_EQ(m->GetTargetDeclination(Mode3D), -50) << zoom;
  }
}

// The angle is given per inch of screen and widened to the diagonal. For 1080 x 1920 at 400 dpi
// that is 2203 pixels or 5.51 inches, and 2 * atan(5.51 * tan(7.5 degrees)) is about 71.9 degrees.
TEST(KxMapCameraManagerTest, CalcFovSpansTheScreenDiagonal) {
  EXPECT_NEAR(KxMapCameraManager::calcFOV(15, 1080, 1920, 400), 71.9, 0.05);
  // Diagonals from 46,341 pixels overflow 32-bit squares.
  const double inches = 50000.0 / 400.0;
  const double expected = 2.0 * std::atan(inches * std::tan(7.5 * M_PI / 180.0)) * 180.0 / M_PI;
  EXPECT_NEAR(KxMapCameraManager::calcFOV(15, 40000, 30000, 400), expected, 1e-9);
  // A negative extent gives the same angle, because only its square enters the diagonal.
  EXPECT_NEAR(KxMapCameraManager::calcFOV(15, -40000, 30000, 400), expected, 1e-9);
}

TEST(KxMapCameraManagerTest, TouchLatLonIsTheGroundUnderThePixel) {
  auto m = MakeCameraManager(MakeViewConf());
  // Tilted nearly to the horizon: the top of the screen sees the sky.
  m->SetDeclinationTestFlg(true);
  m->SetDeclination3D(-5);
  m->Update(0, nullptr);
  ASSERT_FLOAT_EQ(m->GetMasterCamera().GetDeclination(), -5);
  // No ground lies under a sky pixel, so the result is empty and callers must test it before use.
  EXPECT_FALSE(m->GetTouchLatLon({540, 0}));

  const std::optional<Kx::math::LatLonHeight> centre = m->GetTouchLatLon({540, 960});
  ASSERT_TRUE(centre);
  EXPECT_NEAR(centre->Latitude(), 37.3862944, 1e-5);
  EXPECT_NEAR(centre->Longitude(), -122.005027, 1e-5);
  // And back: the ground point projects to the pixel (y from the bottom).
  const std::optional<Kx::math::LatLonHeight> low = m->GetTouchLatLon({200, 1200});
  ASSERT_TRUE(low);
  const auto pixel = m->WorldToViewport(*low);
  ASSERT_TRUE(pixel);
  EXPECT_NEAR((*pixel)[0], 200, 0.05);
  // Touch rows count down from the top and viewport rows count up from the bottom, so touch row
  // 1200 comes back as 1920 - 1200 = 720.
  EXPECT_NEAR((*pixel)[1], 1920 - 1200, 0.05);
}

// The warnings alone would not prove that the fallbacks are used, so the test also zooms: a
// request for 25 lands on the built-in bound of 20 at the built-in blend time of 2 s.
TEST(KxMapCameraManagerTest, UnusableSettingsFallBackToTheirBuiltInValues) {
  CameraTopicLevels levels(LogLevel_Warning);
  LogCapture log;
  // An array in place of a held number removes the number.
  auto conf = MakeViewConf(R"({"view": {"default_zoom_upper_bound": [30, 40], "default_blend_time": [1]}})");
  auto m = MakeCameraManager(conf);
  EXPECT_EQ(log.Count("\"view.default_zoom_upper_bound\" is missing or not a number; using 20"), 1u);
  EXPECT_EQ(log.Count("\"view.default_blend_time\" is missing or not a number; using 2"), 1u);
  m->SetZoom(25);
  m->Update(1.0f, nullptr);
  EXPECT_TRUE(m->IsAnimating());
  m->Update(1.0f, nullptr);
  EXPECT_FLOAT_EQ(m->GetZoom(), 20.0f);
}

// The stored count of the list can't be trusted to match its elements. Too large a count must not
// lead to reads past the end, and a shorter new list must hide the elements of the longer one it
// replaced: with [-30, -40], zoom 12 gives -40 and not the old -45.
TEST(KxMapCameraManagerTest, DeclinationListHoldsOnlyLevelsThatExist) {
  CameraTopicLevels levels(LogLevel_Warning);
  struct Case {
    const char* json;
    double zoom3;   // the 3D declination at zoom 3
    double zoom12;  // at zoom 12
    bool warned;
  };
  const Case cases[] = {
      // A planted count beyond the 17 elements.
      {R"({"view": {"default_declination_3d.count": 4000000000}})", -35, -45, false},
      // A count beyond the two elements of the new array; the old ones stay
      // behind its count.
      {R"({"view": {"default_declination_3d": [-30, -40]}})", -40, -40, false},
      // No element, and no number at all.
      {R"({"view": {"default_declination_3d": []}})", -35, -35, true},
      {R"({"view": {"default_declination_3d": "steep"}})", -35, -35, true},
  };
  for (const Case& c : cases) {
    // Opened before the manager is built and kept through the zoom to 12, so the count of 1 also
    // shows that the warning is not repeated when the list is consulted again.
    LogCapture log;
    auto m = MakeCameraManager(MakeViewConf(c.json));
    EXPECT_EQ(m->GetTargetDeclination(Mode3D), c.zoom3) << c.json;
    m->SetZoom(12);
    SettleCamera(*m);
    m->Update(0, nullptr);
    EXPECT_EQ(m->GetTargetDeclination(Mode3D), c.zoom12) << c.json;
    EXPECT_EQ(log.Count("\"view.default_declination_3d\" holds no level; using -35"), c.warned ? 1u : 0u)
        << c.json;
  }
}

// The Mercator projection runs to infinity at the poles, so a latitude of 90 would give a place
// with no finite coordinate. The manager holds it at 85 degrees on the same side, and the centre
// pixel still finds ground.
TEST(KxMapCameraManagerTest, ADefaultPlaceBeyondTheMercatorLimitIsHeldAt85Degrees) {
  for (double latitude : {90.0, -90.0}) {
    auto m = MakeCameraManager(MakeViewConf(R"({"view": {"default_lat": )" + std::to_string(latitude) + "}}"));
    EXPECT_NEAR(Kx::math::globalToLat(m->GetLookAtPoint()), latitude > 0 ? 85 : -85, 1e-4);
    EXPECT_TRUE(std::isfinite(m->GetMasterCamera().GetCameraMatrix().m[12])) << latitude;
    EXPECT_TRUE(m->GetTouchLatLon({540, 960})) << latitude;
  }
}

// A document may give any number: each setting the camera reads is held to
// its range, so the cameras stay finite through zooming and tilting.
TEST(KxMapCameraManagerTest, DocumentNumbersAreHeldToTheirRanges) {
  // X marks where the number goes. The first capital X in the text is replaced, so a key added
  // here must not contain one.
  const std::string cases[] = {
      R"({"view": {"default_eye_distance": X}})",       R"({"view": {"default_vertical_offset": X}})",
      R"({"view": {"default_horizontal_offset": X}})",  R"({"view": {"default_annotation_scale_2d": X}})",
      R"({"view": {"default_annotation_scale_3d": X}})", R"({"view": {"default_declination_2d": X}})",
      R"({"view": {"default_declination_3d": X}})",     R"({"view": {"default_fov_per_inch": X}})",
      R"({"view": {"default_zoom": X}})",               R"({"view": {"default_zoom_upper_bound": X}})",
      R"({"view": {"default_zoom_lower_bound": X}})",   R"({"view": {"defaults": {"zoom_bias": X}}})",
      R"({"view": {"default_range": X}})",              R"({"view": {"visibility_frustum_bias": X}})",
      R"({"view": {"default_declination_lower_bound": X}})",
      R"({"view": {"default_declination_upper_bound": X}})",
      R"({"sky": {"lower": X}})",                        R"({"view": {"default_blend_time": X}})",
  };
  const auto finite = [](const KxMapCamera& camera) {
    for (float v : camera.GetCameraMatrix().m)
      if (!std::isfinite(v)) return false;
    for (float v : camera.GetProjectionMatrixPtr()->m)
      if (!std::isfinite(v)) return false;
    for (float v : camera.GetSkyMatrix().m)
      if (!std::isfinite(v)) return false;
    // A near plane must lie in front of the eye, since a perspective projection breaks down at
    // zero. The comparison also fails for NaN.
    return std::isfinite(camera.GetFarClipPlane()) && camera.GetNearClipPlane() > 0.0f;
  };
  for (const std::string& c : cases) {
    // 1e300 is an ordinary double but far beyond the range of float, about 3.4e38, so a setting
    // narrowed without a limit would spoil the matrices. Zero covers divisions by a setting.
    for (const char* value : {"1e300", "-1e300", "0"}) {
      std::string json = c;
      json.replace(json.find('X'), 1, value);
      SCOPED_TRACE(json);
      auto m = MakeCameraManager(MakeViewConf(json));
      EXPECT_TRUE(finite(m->GetMasterCamera()));
      // The two zooms pull in opposite directions, and each is looked at after a short step and a
      // very long one, with the tilt forced towards the horizon at the same time.
      for (float zoom : {-3.0f, 20.0f}) {
        m->SetZoom(zoom);
        m->SetDeclinationTestFlg(true);
        m->SetDeclination3D(-10);
        m->Update(0.5f, nullptr);
        m->Update(30.0f, nullptr);
        EXPECT_TRUE(finite(m->GetMasterCamera())) << zoom;
        EXPECT_TRUE(finite(m->GetSlaveCamera())) << zoom;
      }
    }
  }
  // The nearest bound of the range.
  auto m = MakeCameraManager(MakeViewConf(R"({"view": {"default_eye_distance": 1e300, "default_fov_per_inch": 1e9,
                                                         "default_vertical_offset": -5}})"));
  // Each value sits on the limit nearest to what was asked: distance 1e300 becomes 100, offset -5
  // becomes -1, and 1e9 degrees per inch becomes 90.
  EXPECT_EQ(m->GetMasterCamera().GetDistance(), 100.0f);
  EXPECT_EQ(m->GetMasterCamera().GetVerticalOffset(), -1.0f);
  EXPECT_EQ(m->GetMasterCamera().GetFov(), float(KxMapCameraManager::calcFOV(90, 1080, 1920, 400)));
  // A tiny density makes the screen almost endlessly many inches wide, and the formula then tends
  // to 180 degrees, where a perspective projection no longer exists. The result is capped at 179.
  EXPECT_LE(KxMapCameraManager::calcFOV(15, 1080, 1920, 1e-30), 179.0);
}

// A constructor has no earlier density to keep, so it replaces an unusable one with 160 and logs
// the refusal. The field of view must be worked out from the 160 as well, not from the refused
// value.
TEST(KxMapCameraManagerTest, ABadDensityBecomes160) {
  CameraTopicLevels levels(LogLevel_Warning);
  for (float dpi : {0.0f, -100.0f, NAN, INFINITY}) {
    LogCapture log;
    auto m = MakeCameraManager(MakeViewConf(), std::nullopt, 1080, 1920, dpi);
    EXPECT_EQ(m->GetMasterCamera().GetDotsPerInch(), 160.0f) << dpi;
    EXPECT_NEAR(m->GetMasterCamera().GetFov(), KxMapCameraManager::calcFOV(15, 1080, 1920, 160), 1e-4) << dpi;
    EXPECT_TRUE(log.Contains("Warning(KxMapCamera): KxMapCameraManager: refused dpi")) << dpi;
  }
}

// The mode is a set of bits, and the printer names those that are set, in the fixed order Zoom,
// Pan, Rotate, Tilt: 3 gives two names and 15 all four. With no bit set it prints Auto. Two spaces
// follow the colon.
TEST(KxMapCameraManagerTest, MultiTouchModePrinter) {
  struct Case {
    int mode;
    const char* text;
  };
  for (const Case& c : {Case{0, "eMultiTouchMode:  Auto"}, Case{3, "eMultiTouchMode:  Zoom Pan"},
                        Case{8, "eMultiTouchMode:  Tilt"}, Case{15, "eMultiTouchMode:  Zoom Pan Rotate Tilt"}}) {
    std::ostringstream out;
    out << IKxMapEngine::eMultiTouchMode(c.mode);
    EXPECT_EQ(out.str(), c.text);
  }
}

}  // namespace
