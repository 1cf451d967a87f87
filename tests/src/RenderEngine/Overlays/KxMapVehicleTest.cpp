// The vehicle's fixes, smoothing, speed, queries, refused input and
// configuration fallbacks. No GPU: nothing here is baked.
#include "RenderEngine/Overlays/KxMapVehicle.h"
#include "RenderEngine/Overlays/KxMapVehicleTrack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultViewConf.h"
#include "foundation/Math/GlobalGrid.h"
#include "support/LogCapture.h"
#include "support/StyleParamsTestUtil.h"

using Kx::math::DM5Position;
using Kx::math::LatLonHeight;
using Kx::Test::DefaultViewWith;
using Kx::Test::LogCapture;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// Degrees of latitude per metre on the engine's earth.
constexpr double kDegreesPerMetre = 180.0 / (M_PI * 6371010.0);

class KxMapVehicleTest : public ::testing::Test {
 protected:
  std::unique_ptr<KxMapVehicle> Make(const std::shared_ptr<KxMapConf>& conf) {
    return std::make_unique<KxMapVehicle>(m_noDevice, conf, nullptr);
  }
  std::unique_ptr<KxMapVehicle> Make() { return Make(m_conf); }

  std::shared_ptr<KxMapConf> m_conf = std::make_shared<KxMapConf>(configs_default_view_json);
  std::shared_ptr<Kx::Graphics::RenderInterface> m_noDevice;
};

TEST_F(KxMapVehicleTest, FirstUpdateSnapsEveryValue) {
  auto vehicle = Make();
  vehicle->SetPosition(DM5Position(100.0, 200.0, 0.0));
  const LatLonHeight fix(47.5, 8.25, 410.0);
  vehicle->SetPosition(fix, 120.0f, LatLonHeight(47.6, 8.25, 0.0), LatLonHeight(47.5, 8.25, 0.0));
  vehicle->SetAccuracyRadius(30.0f);
  vehicle->Update(0.016f);

  EXPECT_FALSE(vehicle->GetPositionDM5().Raw() != DM5Position(fix).Raw());
  EXPECT_EQ(vehicle->GetPositionLatLonHeight(), fix);
  EXPECT_EQ(vehicle->GetHeading(), 120.0f);
  ASSERT_TRUE(vehicle->GetPredictiveHeading());
  EXPECT_NEAR(*vehicle->GetPredictiveHeading(), 0.0f, 1e-9) << "due north";
  EXPECT_EQ(vehicle->GetAccuracyRadius(), 30.0f);
  EXPECT_EQ(vehicle->GetSpeedSampleTime(), 0.0f);
  EXPECT_EQ(vehicle->GetScale(), 89.0f);
}

// Moves relative to a snapped start, with the default position damping 0.4:
// one step covers 1 - e^(-dt / 0.4) of the way.
TEST_F(KxMapVehicleTest, PositionEasesAndSnapsOnJumps) {
  struct Case {
    double dx, dy, dz;
    float dt;
    double expectX, expectY, expectZ;  // smoothed offset after one Update
  };
  const Case cases[] = {
      {100, 0, 0, 0.1f, 22.1199, 0, 0},        // k = 1 - e^(-1/4)
      {100, 0, 0, 0.004f, 0.995, 0, 0},        // a short step moves a little
      {999, 0, 0, 0.1f, 220.978, 0, 0},        // eased
      {1001, 0, 0, 0.1f, 1001, 0, 0},          // snaps in x
      {0, -1001, 0, 0.1f, 0, -1001, 0},        // and in y
      {0, 0, 5000, 0.1f, 0, 0, 1105.9961},     // elevation alone eases
  };
  const DM5Position start(16777216.0, 16777216.0, 0.0);
  for (const Case& c : cases) {
    auto vehicle = Make();
    vehicle->SetPosition(start);
    vehicle->Update(0.016f);
    vehicle->SetPosition(DM5Position(start.X() + c.dx, start.Y() + c.dy, c.dz));
    vehicle->Update(c.dt);
    const DM5Position& p = vehicle->GetPositionDM5();
    EXPECT_NEAR(p.X() - start.X(), c.expectX, 1e-4) << c.dx << " " << c.dt;
    EXPECT_NEAR(p.Y() - start.Y(), c.expectY, 1e-4) << c.dy;
    EXPECT_NEAR(p.ElevationMeters(), c.expectZ, 1e-4) << c.dz;
    EXPECT_EQ(vehicle->GetSpeedSampleTime(), c.dt) << "every Update after the first counts its time";
    EXPECT_EQ(vehicle->GetPositionLatLonHeight(), DM5Position::toLatLonHeight(p));
  }
}

// A drive of five fixes 1 s apart, each about 15 m on and 10 degrees round,
// the accuracy shrinking and the range rings widened twice, with
// frames at 1 to 1,000 Hz up to the same end, 2 s after the last fix: the
// vehicle ends in the same place, heading, accuracy circle and ring size at
// every rate, close to the last fix.
TEST_F(KxMapVehicleTest, ADriveEndsAlikeAtAnyFrameRate) {
  struct End {
    DM5Position position;
    float heading, radius, ringScale;
  };
  const LatLonHeight start(47.5, 8.25, 0);
  const auto fix = [&start](int n) {
    return LatLonHeight(start.Latitude() + n * 12 * kDegreesPerMetre,
                        start.Longitude() + n * 9 * kDegreesPerMetre / std::cos(start.Latitude() * M_PI / 180), 0);
  };
  // Metres between two positions near the start.
  const double unitsPerMetre = Kx::math::metersToGlobalAtLat(1.0, start.Latitude());
  const auto metres = [unitsPerMetre](const DM5Position& a, const DM5Position& b) {
    return std::hypot(a.X() - b.X(), a.Y() - b.Y()) / unitsPerMetre;
  };
  const auto drive = [&](int rate) {
    auto vehicle = Make();
    vehicle->SetPosition(start, 0);
    vehicle->SetAccuracyRadius(30);
    vehicle->Update(1.0f / rate);
    for (int n = 1; n <= 7; ++n) {
      if (n <= 5) {
        vehicle->SetPosition(fix(n), 10.0f * n);
        vehicle->SetAccuracyRadius(30.0f - 4 * n);
      }
      if (n == 3) vehicle->SetRangeRadius(100, 200);
      if (n == 7) vehicle->SetRangeRadius(300, 400);
      for (int frame = 0; frame < rate; ++frame) vehicle->Update(1.0f / rate);
    }
    return End{vehicle->GetPositionDM5(), vehicle->GetHeading(), vehicle->GetAccuracyRadius(),
               vehicle->GetRangeRings().Scale(0)};
  };
  const End reference = drive(60);
  EXPECT_LT(metres(reference.position, DM5Position(fix(5))), 0.2);
  EXPECT_NEAR(reference.heading, 50.0f, 0.1f);
  EXPECT_NEAR(reference.radius, 10.0f, 0.1f);
  EXPECT_GT(1.0f - reference.ringScale, 0.01f) << "the rings still grow";
  for (int rate : {1, 10, 120, 250, 1000}) {
    SCOPED_TRACE(rate);
    const End end = drive(rate);
    EXPECT_LT(metres(end.position, reference.position), 0.01);
    EXPECT_NEAR(end.heading, reference.heading, 0.01f);
    EXPECT_NEAR(end.radius, reference.radius, 0.01f);
    EXPECT_NEAR(end.ringScale, reference.ringScale, 1e-4f);
  }
}

// A vehicle settled on a fix gets one 32 m further on across the 180th
// meridian, eastbound and westbound, beside the same drive across Greenwich:
// one frame covers the same share of the way on both (it glides rather than
// snapping), it heads where it drives, it reports longitudes in
// [-180, 180), and it settles on the new fix.
TEST_F(KxMapVehicleTest, AVehicleCrossingThe180thMeridianGlidesAsAcrossGreenwich) {
  const double latitude = -16.0;
  const double step = 32 * kDegreesPerMetre / std::cos(latitude * M_PI / 180);
  struct Drive {
    double share;    // of the way covered in one frame
    float heading;   // predictive (smoothed), from the fix before towards the new one
    double longitude;  // reported after the frame
    bool settles;
  };
  const auto drive = [&](double from, double direction) {
    auto vehicle = Make();
    const LatLonHeight a(latitude, from, 0);
    const LatLonHeight b(latitude, Kx::math::wrapDeg(from + direction * step), 0);
    vehicle->SetPosition(a, 0);
    for (int i = 0; i < 3; ++i) vehicle->Update(1.0f / 30);
    vehicle->SetPosition(b, 0, b, a);
    vehicle->Update(1.0f / 30);
    const double covered = Kx::math::globalShortDeltaX(DM5Position(a).X(), vehicle->GetPositionDM5().X());
    const double whole = Kx::math::globalShortDeltaX(DM5Position(a).X(), DM5Position(b).X());
    const Drive result{covered / whole, *vehicle->GetPredictiveHeading(),
                       vehicle->GetPositionLatLonHeight().Longitude(), false};
    for (int i = 0; i < 600 && !vehicle->IsSettled(0.01); ++i) vehicle->Update(1.0f / 30);
    return Drive{result.share, result.heading, result.longitude, vehicle->IsSettled(0.01)};
  };
  for (const double direction : {1.0, -1.0}) {
    SCOPED_TRACE(direction > 0 ? "eastbound" : "westbound");
    const double from = 180 - direction * step / 2;
    const Drive across = drive(Kx::math::wrapDeg(from), direction);
    const Drive mirror = drive(from - 180, direction);
    EXPECT_GT(mirror.share, 0.01);
    EXPECT_LT(mirror.share, 0.1);
    EXPECT_NEAR(across.share, mirror.share, 1e-6);
    EXPECT_GT(mirror.heading * direction, 1.0) << "turning towards the drive";
    EXPECT_NEAR(across.heading, mirror.heading, 1e-4);
    EXPECT_GE(across.longitude, -180.0);
    EXPECT_LT(across.longitude, 180.0);
    EXPECT_NEAR(std::remainder(across.longitude - mirror.longitude - 180, 360.0), 0.0, 1e-6);
    EXPECT_TRUE(across.settles);
    EXPECT_TRUE(mirror.settles);
  }
}

// A step of no time, or back in time, moves nothing and counts no time.
TEST_F(KxMapVehicleTest, NoTimeOrTimeGoingBackMovesNothing) {
  auto vehicle = Make();
  const DM5Position start(16777216.0, 16777216.0, 0.0);
  vehicle->SetPosition(start);
  vehicle->SetAccuracyRadius(10);
  vehicle->Update(0.016f);
  vehicle->SetPosition(DM5Position(start.X() + 100, start.Y(), 0.0));
  vehicle->SetAccuracyRadius(20);
  vehicle->Update(0.1f);
  const double x = vehicle->GetPositionDM5().X();
  const float radius = vehicle->GetAccuracyRadius();
  const float counted = vehicle->GetSpeedSampleTime();
  for (float dt : {0.0f, -0.001f, -0.5f, -1e30f}) {
    vehicle->Update(dt);
    EXPECT_EQ(vehicle->GetPositionDM5().X(), x) << dt;
    EXPECT_EQ(vehicle->GetAccuracyRadius(), radius) << dt;
    EXPECT_EQ(vehicle->GetSpeedSampleTime(), counted) << dt;
  }
}

TEST_F(KxMapVehicleTest, HeadingsTurnTheShortWayAndReversalsWithTheTraffic) {
  struct Case {
    float current, target;
    bool rightHand;
    float dt;
    float expect;
  };
  // Heading damping 0.3: dt 0.1 gives k = 1 - e^(-1/3) = 0.28347, dt 0.9
  // gives 1 - e^(-3) = 0.95021.
  const Case cases[] = {
      {350, 10, true, 0.9f, 9.00426f},       // 350 + 20k wraps through 360
      {10, 190, true, 0.1f, 318.97564f},     // reversal, right-hand: goal -170
      {10, 190, false, 0.1f, 163.07309f},    // left-hand: goal 550
      {190, 10, true, 0.1f, 36.92691f},      // counter-clockwise by 540k
      {0, 178.9f, false, 0.1f, 50.71255f},   // |diff| 178.9: ordinary
      {0, 182.0f, false, 0.1f, 309.54257f},  // 182: ordinary, the short way
      {0, 179.0f, false, 0.1f, 152.78962f},  // 179: reversal
      {0, 181.99f, false, 0.1f, 153.63719f},
      {100, 120, true, 0.1f, 105.66937f},    // small turns are not wrapped
  };
  for (const Case& c : cases) {
    auto conf = std::make_shared<KxMapConf>(configs_default_view_json);
    ASSERT_TRUE(conf->SetParam<double>("vehicle.heading_damping", 0.3));
    ASSERT_TRUE(conf->SetParam<bool>("traffic_rules.drive_right_side", c.rightHand));
    auto vehicle = Make(conf);
    const LatLonHeight place(10, 10, 0);
    vehicle->SetPosition(place, c.current);
    vehicle->Update(0.016f);
    vehicle->SetPosition(place, c.target);
    vehicle->Update(c.dt);
    EXPECT_NEAR(vehicle->GetHeading(), c.expect, 2e-3) << c.current << " -> " << c.target;
  }
}

TEST_F(KxMapVehicleTest, SpeedSamplesFixesOverFrameTime) {
  auto vehicle = Make();
  const LatLonHeight a(45, 7, 0);
  auto north = [](const LatLonHeight& p, double metres) {
    return LatLonHeight(p.Latitude() + metres * kDegreesPerMetre, p.Longitude(), p.HeightMeters());
  };
  vehicle->SetPosition(a, 0);
  vehicle->Update(0.016f);
  EXPECT_EQ(vehicle->GetSpeedSampleTime(), 0.0f) << "the snapping Update counts no time";
  vehicle->Update(0.5f);
  vehicle->Update(0.5f);
  const LatLonHeight b = north(a, 10);
  vehicle->SetPosition(b, 0);
  EXPECT_NEAR(vehicle->GetSpeed(), 36.0f / 60, 1e-4) << "one sample of 36 km/h among 60 slots";
  EXPECT_EQ(vehicle->GetSpeedSampleTime(), 0.0f);

  // 5 m in 0.01 s is 1800 km/h: dropped, and the sample time restarts.
  vehicle->Update(0.01f);
  const LatLonHeight c = north(b, 5);
  vehicle->SetPosition(c, 0);
  EXPECT_NEAR(vehicle->GetSpeed(), 0.6f, 1e-4);
  EXPECT_EQ(vehicle->GetSpeedSampleTime(), 0.0f);

  // A second fix in the same frame samples nothing, and its distance is
  // lost: the next sample measures from it (0 m), not 100 m.
  const LatLonHeight d = north(c, 100);
  vehicle->SetPosition(d, 0);
  vehicle->Update(1.0f);
  vehicle->SetPosition(d, 0);
  EXPECT_NEAR(vehicle->GetSpeed(), 0.6f, 1e-4);

  // Heights do not count: equal latitude and longitude are 0 m apart.
  vehicle->Update(1.0f);
  vehicle->SetPosition(LatLonHeight(d.Latitude(), d.Longitude(), 900), 0);
  EXPECT_NEAR(vehicle->GetSpeed(), 0.6f, 1e-4);
}

TEST_F(KxMapVehicleTest, SmoothingSwitchSelectsWhatTheQueriesReturn) {
  auto vehicle = Make();
  const LatLonHeight a(45, 7, 0);
  vehicle->SetPosition(a, 10);
  vehicle->Update(0.016f);
  const LatLonHeight b(45.0001, 7.0001, 0);
  vehicle->SetPosition(b, 50, LatLonHeight(46, 7, 0), LatLonHeight(45, 7, 0));
  vehicle->Update(0.1f);
  const DM5Position smoothed = vehicle->GetPositionDM5();
  EXPECT_TRUE(smoothed.Raw() != DM5Position(b).Raw());

  ASSERT_TRUE(m_conf->SetParam<bool>("view.defaults.disable_vehicle_smoothing", true));
  EXPECT_FALSE(vehicle->GetPositionDM5().Raw() != DM5Position(b).Raw());
  EXPECT_EQ(vehicle->GetPositionLatLonHeight(), b);
  EXPECT_EQ(vehicle->GetHeading(), 50.0f);
  EXPECT_NEAR(*vehicle->GetPredictiveHeading(), 0.0f, 1e-9);
  vehicle->Update(0.1f);
  vehicle->Update(0.1f);

  ASSERT_TRUE(m_conf->SetParam<bool>("view.defaults.disable_vehicle_smoothing", false));
  const DM5Position resumed = vehicle->GetPositionDM5();
  EXPECT_TRUE(resumed.Raw() != smoothed.Raw()) << "smoothing went on while switched off";
  EXPECT_TRUE(resumed.Raw() != DM5Position(b).Raw());
  EXPECT_GT(std::fabs(resumed.X() - DM5Position(a).X()), std::fabs(smoothed.X() - DM5Position(a).X()));

  // A fix without the extra points ends the predictive heading.
  vehicle->SetPosition(b, 50);
  EXPECT_FALSE(vehicle->GetPredictiveHeading());
}

TEST_F(KxMapVehicleTest, LiveSettingsAreReadAtEachUse) {
  auto vehicle = Make();
  ASSERT_TRUE(m_conf->SetParam<double>("vehicle.model_scale", 12.5));
  EXPECT_EQ(vehicle->GetScale(), 12.5f);
  Kx::Test::MergeJson(*m_conf, R"({"vehicle": {"adi_line": {"color": "#01020304"}}})");
  EXPECT_EQ(vehicle->ADIColor(), KxMapColor(1, 2, 3, 4));
}

// Each refused call leaves every observable value as it was and warns.
TEST_F(KxMapVehicleTest, NonFiniteInputIsRefused) {
  struct Case {
    const char* name;
    std::function<void(KxMapVehicle&)> call;
  };
  const LatLonHeight ok(45, 7, 0);
  const Case cases[] = {
      {"NaN latitude", [&](KxMapVehicle& v) { v.SetPosition(LatLonHeight(kNaN, 7, 0), 0); }},
      {"infinite longitude", [&](KxMapVehicle& v) { v.SetPosition(LatLonHeight(45, kInf, 0), 0); }},
      {"NaN height", [&](KxMapVehicle& v) { v.SetPosition(LatLonHeight(45, 7, kNaN), 0); }},
      {"infinite heading", [&](KxMapVehicle& v) { v.SetPosition(ok, float(kInf)); }},
      {"NaN heading", [&](KxMapVehicle& v) { v.SetPosition(ok, float(kNaN)); }},
      {"latitude past the pole", [&](KxMapVehicle& v) { v.SetPosition(LatLonHeight(100, 7, 0), 0); }},
      {"NaN predictive point", [&](KxMapVehicle& v) { v.SetPosition(ok, 0, LatLonHeight(kNaN, 7, 0), ok); }},
      {"NaN grid position", [&](KxMapVehicle& v) { v.SetPosition(DM5Position(kNaN, 0, 0)); }},
      {"infinite elevation", [&](KxMapVehicle& v) { v.SetElevationDM5(kInf); }},
      {"NaN accuracy radius", [&](KxMapVehicle& v) { v.SetAccuracyRadius(float(kNaN)); }},
      {"NaN range radius", [&](KxMapVehicle& v) { v.SetRangeRadius(float(kNaN), 100); }},
      {"infinite range radius", [&](KxMapVehicle& v) { v.SetRangeRadius(100, float(kInf)); }},
      {"NaN accuracy animation", [&](KxMapVehicle& v) { v.SetGPSAccuracyAnimation(true, kNaN); }},
      {"infinite accuracy animation", [&](KxMapVehicle& v) { v.SetGPSAccuracyAnimation(false, kInf); }},
      {"NaN frame time", [&](KxMapVehicle& v) { v.Update(float(kNaN)); }},
  };
  for (const Case& c : cases) {
    auto vehicle = Make();
    vehicle->SetPosition(ok, 30, LatLonHeight(46, 7, 0), ok);
    vehicle->SetAccuracyRadius(5);
    vehicle->Update(0.016f);
    vehicle->Update(0.5f);
    vehicle->SetRangeRadius(100, 200);
    vehicle->SetGPSAccuracyAnimation(false, 50);
    const DM5Position position = vehicle->GetPositionDM5();
    const float sampleTime = vehicle->GetSpeedSampleTime();
    const auto fill = vehicle->GetRangeRingVBO();
    const auto ringTarget = vehicle->GetAccuracyRings().GetTemplate().targetRadius;
    const size_t rings = vehicle->GetAccuracyRings().GetRings().size();

    LogCapture log;
    c.call(*vehicle);
    EXPECT_EQ(log.Count("Warning(KxMapVehicle): Refusing"), 1u) << c.name;
    vehicle->Update(0.1f);
    EXPECT_NEAR(vehicle->GetPositionDM5().X(), position.X(), 1e-9) << c.name;
    EXPECT_NEAR(vehicle->GetPositionDM5().Y(), position.Y(), 1e-9) << c.name;
    EXPECT_EQ(vehicle->GetPositionDM5().ElevationMeters(), position.ElevationMeters()) << c.name;
    EXPECT_NEAR(vehicle->GetHeading(), 30.0f, 1e-4) << c.name;
    EXPECT_NEAR(*vehicle->GetPredictiveHeading(), 0.0f, 1e-4) << c.name;
    EXPECT_NEAR(vehicle->GetAccuracyRadius(), 5.0f, 1e-4) << c.name;
    EXPECT_NEAR(vehicle->GetSpeedSampleTime(), sampleTime + 0.1f, 1e-6) << c.name;
    EXPECT_EQ(vehicle->GetRangeRingVBO(), fill) << c.name;
    EXPECT_EQ(vehicle->GetAccuracyRings().GetTemplate().targetRadius, ringTarget) << c.name;
    EXPECT_EQ(vehicle->GetAccuracyRings().GetRings().size(), rings) << c.name;
  }
}

TEST_F(KxMapVehicleTest, HugeHeadingsAndRadiiStayDefined) {
  auto vehicle = Make();
  vehicle->SetPosition(LatLonHeight(45, 7, 0), 1e12f);
  vehicle->Update(0.016f);
  vehicle->SetPosition(LatLonHeight(45, 7, 0), -1e12f);
  for (int i = 0; i < 3; ++i) vehicle->Update(0.1f);
  EXPECT_TRUE(std::isfinite(vehicle->GetHeading()));

  vehicle->SetRangeRadius(1e20f, 1e20f);
  const auto& segments = *vehicle->GetRangeRingSegments();
  EXPECT_LE(segments[0].vertexCount + segments[1].vertexCount, 24u * 1024 + 24);
  EXPECT_EQ(vehicle->GetRangeRings().Radius(0), KxMapVehicleGeometry::kFillHalfSide);
  vehicle->SetGPSAccuracyAnimation(false, 1e20);
  vehicle->SetGPSAccuracyAnimation(true, 1e20);
  double now = 0;
  vehicle->SetRingClock([&now] { return now; });
  for (int i = 0; i < 3; ++i, now += 0.5) vehicle->GetRingVBO(3.0f, 1.0f);
  EXPECT_FALSE(vehicle->GetAccuracyRings().GetRings().empty());
}

// A setting a host document removed or retyped reads as its built-in value
// with one warning that names the key; the vehicle works on.
TEST_F(KxMapVehicleTest, BrokenSettingsFallBackToTheBuiltInValues) {
  struct Case {
    std::shared_ptr<KxMapConf> conf;
    const char* key;
  };
  auto widthAsNumber = std::make_shared<KxMapConf>(configs_default_view_json);
  Kx::Test::MergeJson(*widthAsNumber, R"({"vehicle": {"adi_line": {"width": 3}}})");
  const Case cases[] = {
      {DefaultViewWith("\"position_damping\": 0.4,", ""), "\"vehicle.position_damping\" is missing"},
      {DefaultViewWith("\"model_scale\": 89", "\"model_scale\": \"big\""), "\"vehicle.model_scale\" is missing"},
      {widthAsNumber, "\"vehicle.adi_line.width\" holds no list"},
      {DefaultViewWith("\"border_width\": [1.5", "\"border_width\": [\"wide\""),
       "\"vehicle.range_rings.border_width\" holds no list"},
      {DefaultViewWith("\"drive_right_side\": true", "\"drive_right_side\": 1"), "\"traffic_rules.drive_right_side\""},
      {DefaultViewWith("\"coarse_ring_frequency\": 3.0", "\"coarse_ring_frequency\": 0"),
       "\"vehicle.gps_accuracy_animation.coarse_ring_frequency\" is 0"},
      {DefaultViewWith("\"accurate_ring_frequency\": 30.0", "\"accurate_ring_frequency\": -2"),
       "\"vehicle.gps_accuracy_animation.accurate_ring_frequency\" is -2"},
      {DefaultViewWith("\"round_error\": 0.5", "\"round_error\": 0"),
       "\"vehicle.gps_accuracy_animation.round_error\" is 0"},
      {DefaultViewWith("\"round_error\": 1.0", "\"round_error\": 0"), "\"vehicle.range_rings.round_error\" is 0"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    auto vehicle = Make(c.conf);
    EXPECT_EQ(log.Count(c.key), 1u) << c.key;
    EXPECT_EQ(log.Count("Warning(KxMapVehicle)"), 1u) << c.key;

    EXPECT_EQ(vehicle->GetScale(), 89.0f) << c.key;
    EXPECT_DOUBLE_EQ(vehicle->ADIWidth(2.5f), 1.22 * 4 + std::fabs(1.22 * 4 - 1.09 * 8) * 0.5) << c.key;
    vehicle->SetPosition(DM5Position(16777216.0, 16777216.0, 0.0));
    vehicle->Update(0.016f);
    vehicle->SetPosition(DM5Position(16777316.0, 16777216.0, 0.0));
    vehicle->Update(0.1f);
    EXPECT_NEAR(vehicle->GetPositionDM5().X() - 16777216.0, 22.1199, 1e-4) << c.key;
    vehicle->SetRangeRadius(100, 100);
    EXPECT_EQ(vehicle->GetRangeRings().SegmentCount(), KxMapVehicleGeometry::SegmentCount(
                                                           vehicle->GetRangeRings().Radius(0), 1.0))
        << c.key;

    // The ring animation keeps its built-in periods: one ring per 1/3 s.
    double now = 0;
    vehicle->SetRingClock([&now] { return now; });
    vehicle->SetGPSAccuracyAnimation(false, 50);
    vehicle->GetRingVBO(0, 1);
    EXPECT_NEAR(vehicle->GetAccuracyRings().GetSpawnTimer(), 1.0 / 3, 1e-6) << c.key;
  }
}

TEST_F(KxMapVehicleTest, SpeedSampleCountsBelowOneHoldOneSlot) {
  for (const char* samples : {"0", "-5", "1e300"}) {
    LogCapture log;
    auto vehicle = Make(DefaultViewWith("\"speed_average_samples\": 60", std::string("\"speed_average_samples\": ") + samples));
    vehicle->SetPosition(LatLonHeight(45, 7, 0), 0);
    vehicle->Update(0.016f);
    vehicle->Update(1.0f);
    vehicle->SetPosition(LatLonHeight(45 + 10 * kDegreesPerMetre, 7, 0), 0);
    const float expected = std::string(samples) == "1e300" ? 36.0f / KxMapVehicle::kMaxSpeedSamples : 36.0f;
    EXPECT_NEAR(vehicle->GetSpeed(), expected, 1e-3) << samples;
  }
  // A NaN cannot be written in JSON; a host sets it through the typed call.
  auto conf = std::make_shared<KxMapConf>(configs_default_view_json);
  ASSERT_TRUE(conf->SetParam<double>("vehicle.speed_average_samples", kNaN));
  auto vehicle = Make(conf);
  vehicle->SetPosition(LatLonHeight(45, 7, 0), 0);
  vehicle->Update(0.016f);
  vehicle->Update(1.0f);
  vehicle->SetPosition(LatLonHeight(45 + 10 * kDegreesPerMetre, 7, 0), 0);
  EXPECT_NEAR(vehicle->GetSpeed(), 36.0f, 1e-3);
}

TEST_F(KxMapVehicleTest, NegativeDampingSnapsInsteadOfDiverging) {
  ASSERT_TRUE(m_conf->SetParam<double>("vehicle.position_damping", -0.2));
  auto vehicle = Make();
  vehicle->SetPosition(DM5Position(1000.0, 1000.0, 0.0));
  vehicle->Update(0.016f);
  vehicle->SetPosition(DM5Position(1500.0, 1000.0, 0.0));
  for (int i = 0; i < 50; ++i) vehicle->Update(0.1f);
  EXPECT_EQ(vehicle->GetPositionDM5().X(), 1500.0);
}

// The first fix has no way behind it: the place the view put the vehicle
// before any fix (its camera's) is no place the host gave. Frames after it
// and a fix 100 m away sample nothing; the next fix samples its 10 m.
TEST_F(KxMapVehicleTest, TheFirstFixSamplesNoSpeed) {
  auto vehicle = Make();
  const LatLonHeight start(45, 7, 0);
  vehicle->SetPosition(DM5Position(start));
  vehicle->Update(0.016f);
  for (int i = 0; i < 10; ++i) vehicle->Update(1.0f);
  const LatLonHeight first(45 + 100 * kDegreesPerMetre, 7, 0);
  vehicle->SetPosition(first, 0);
  EXPECT_EQ(vehicle->GetSpeed(), 0.0f) << "not 36 km/h from the camera's place";
  EXPECT_EQ(vehicle->GetSpeedSampleTime(), 0.0f);
  vehicle->Update(1.0f);
  vehicle->SetPosition(LatLonHeight(first.Latitude() + 10 * kDegreesPerMetre, 7, 0), 0);
  EXPECT_NEAR(vehicle->GetSpeed(), 36.0f / 60, 1e-4);
}

// A vehicle that takes over a track (the host's, for a view made late) has
// its fix, heading and route points, the last samples its own settings keep
// and the time since the last one; its frames go on counting from there.
TEST_F(KxMapVehicleTest, TakingATrackTakesTheFixHeadingAndSpeed) {
  KxMapVehicleTrack host(KxMapVehicle::kMaxSpeedSamples);
  host.AddFrameTime(0.016f);
  for (int i = 0; i <= 100; ++i) {
    // 90 samples of 18 km/h, then 10 of 36 km/h.
    const double metres = i <= 90 ? 5.0 * i : 450.0 + 10.0 * (i - 90);
    ASSERT_TRUE(host.Fix(LatLonHeight(45 + metres * kDegreesPerMetre, 7, 0), 10.0f, LatLonHeight(46, 7, 0),
                         LatLonHeight(45, 7, 0)));
    host.AddFrameTime(1.0f);
  }
  auto vehicle = Make();
  vehicle->TakeTrack(host, 12.0);
  EXPECT_EQ(vehicle->GetPositionLatLonHeight().Latitude(), host.Position().Latitude()) << "before the first Update";
  EXPECT_EQ(vehicle->GetFixPositionDM5().ElevationMeters(), 12.0);
  EXPECT_EQ(vehicle->GetHeading(), 10.0f);
  ASSERT_TRUE(vehicle->GetPredictiveHeading());
  EXPECT_NEAR(*vehicle->GetPredictiveHeading(), 0.0f, 1e-9);
  EXPECT_NEAR(vehicle->GetSpeed(), (50 * 18.0f + 10 * 36.0f) / 60, 1e-3) << "the last 60 samples";
  EXPECT_NEAR(host.Speed(), (90 * 18.0f + 10 * 36.0f) / KxMapVehicle::kMaxSpeedSamples, 1e-4);
  vehicle->Update(0.5f);
  EXPECT_EQ(vehicle->GetSpeedSampleTime(), 1.5f) << "the track's second, and this frame";

  // A track off the grid, or a height that is no number, is refused.
  const LogCapture log;
  vehicle->TakeTrack(host, kNaN);
  EXPECT_EQ(vehicle->GetFixPositionDM5().ElevationMeters(), 12.0);
  EXPECT_TRUE(log.Contains("Refusing a track"));
}

}  // namespace
