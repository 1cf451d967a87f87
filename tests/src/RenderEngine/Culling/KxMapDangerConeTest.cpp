#include <gtest/gtest.h>

#include <cmath>

#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Culling/KxMapCullImmunities.h"
#include "RenderEngine/Culling/KxMapCullObject.h"
#include "foundation/Math/GlobalGrid.h"
#include "support/CameraManagerFixture.h"
#include "support/LogCapture.h"

using Kx::math::DM5Position;
using Kx::math::Point3;
using Kx::Test::LogCapture;
using Kx::Test::MakeViewConf;

namespace {

struct Cone {
  explicit Cone(const std::string& hostJson = "")
      : conf(MakeViewConf(hostJson)),
        immunities(std::make_shared<KxMapCullImmunities>()),
        cone("view.danger_cone", conf, immunities, Point3<double>(0, 0, 0), 0.0) {}
  std::shared_ptr<KxMapConf> conf;
  std::shared_ptr<KxMapCullImmunities> immunities;
  KxMapDangerCone cone;
};

TEST(KxMapDangerConeTest, SectorAheadOfTheApex) {
  Cone c(R"({"view":{"danger_cone":{"radius_meters":100}}})");
  const DM5Position apex(1000, 2000, 0);
  // Points as (east, north) from the apex.
  struct Case {
    double heading, east, north;
    bool inside;
    const char* what;
  };
  const auto east = [](double bearing) { return 50.0 * std::sin(bearing * M_PI / 180.0); };
  const auto north = [](double bearing) { return 50.0 * std::cos(bearing * M_PI / 180.0); };
  const Case table[] = {
      {0, 0, 50, true, "50 north"},
      {0, 20, 50, true, "bearing 21.8"},
      {0, 30, 50, false, "bearing 31.0, beyond half of 45"},
      {0, 0, 150, false, "beyond the radius"},
      {0, 0, 100, true, "on the radius"},
      {350, east(5), north(5), true, "heading stored as -10, bearing 5: 15 off"},
      {350, east(15), north(15), false, "heading stored as -10, bearing 15: 25 off"},
      {170, east(-175), north(-175), true, "bearing -175 against 170: 345, less 360 is -15"},
      {0, 0, 0, false, "the apex lies at bearing -90"},
      {-80, 0, 0, true, "the apex within half the angle of -90"},
  };
  for (const Case& k : table) {
    c.cone.Update(apex, k.heading);
    EXPECT_EQ(k.inside, c.cone.Inside(Point3<double>(apex.X() + k.east, apex.Y() + k.north, 0))) << k.what;
  }
  c.cone.Update(apex, 350);
  EXPECT_EQ(-10.0, c.cone.GetHeading());
  c.cone.Update(apex, 180);
  EXPECT_EQ(180.0, c.cone.GetHeading());

  // The angle and radius follow the configuration.
  c.conf->SetParam<double>("view.danger_cone.radius_meters", 200);
  c.cone.Update(apex, 0);
  EXPECT_TRUE(c.cone.Inside(Point3<double>(apex.X(), apex.Y() + 150, 0)));
  c.conf->SetParam<double>("view.danger_cone.angle_degrees", 90);
  EXPECT_TRUE(c.cone.Inside(Point3<double>(apex.X() + 30, apex.Y() + 50, 0)));
}

// An apex just short of the 180th meridian, heading across it, and the same
// beside Greenwich: points ahead across the meridian are inside on both, a
// point behind is not.
TEST(KxMapDangerConeTest, PointsAcrossThe180thMeridianAreMeasuredAsAtGreenwich) {
  Cone c(R"({"view":{"danger_cone":{"radius_meters":100}}})");
  const double world = Kx::math::grid::Size;
  struct Case {
    double apex, heading, point;  // x; the point 10 units north of the apex
    bool inside;
  };
  const Case table[] = {
      {world - 20, 90, 30, true},    // eastbound, 50 ahead across the meridian
      {20, -90, world - 30, true},   // westbound
      {20, 90, world - 30, false},   // eastbound, the point 50 behind
  };
  for (const Case& k : table) {
    for (const double shift : {0.0, -world / 2}) {
      const double apex = Kx::math::globalWrapPoint(Point3<double>(k.apex + shift, 0, 0))[0];
      const double point = Kx::math::globalWrapPoint(Point3<double>(k.point + shift, 0, 0))[0];
      c.cone.Update(DM5Position(apex, 2000, 0), k.heading);
      EXPECT_EQ(k.inside, c.cone.Inside(Point3<double>(point, 2010, 0)))
          << "apex " << apex << " heading " << k.heading << " point " << point;
    }
  }
}

TEST(KxMapDangerConeTest, OperatesOnTheGroupsItNames) {
  Cone builtIn;
  EXPECT_TRUE(builtIn.cone.OperatesOn(builtIn.immunities->GetGroupId("traffic_annotation", builtIn.conf)));
  EXPECT_FALSE(builtIn.cone.OperatesOn(builtIn.immunities->GetGroupId("vehicle", builtIn.conf)));

  Kx::Test::TopicLevelScope level("KxMapDangerCone", Kx::Foundation::LogLevel_Info);
  LogCapture capture;
  Cone two(R"({"view":{"danger_cone":{"operates_on":["traffic_annotation","vehicle"]}}})");
  EXPECT_TRUE(capture.Contains("Danger cone operates on:traffic_annotation vehicle "));
  EXPECT_EQ(0, two.immunities->GetGroupId("traffic_annotation", two.conf)) << "registered by the cone, in order";
  EXPECT_EQ(1, two.immunities->GetGroupId("vehicle", two.conf));
  EXPECT_TRUE(two.cone.OperatesOn(0));
  EXPECT_TRUE(two.cone.OperatesOn(1));
  EXPECT_FALSE(two.cone.OperatesOn(-1));
}

TEST(KxMapDangerConeTest, PlantedCountsAndRemovedSettings) {
  // A count beyond the elements ends at the first missing one; a count too
  // large for an int is clamped, a negative one names nothing. Element 0 of
  // the built-in list stays unless a document replaces it.
  struct Case {
    const char* json;
    int groups;
  };
  const Case cases[] = {
      {R"({"view":{"danger_cone":{"operates_on":{"count":1e9,"0":"a"}}}})", 1},
      {R"({"view":{"danger_cone":{"operates_on":{"count":1e300}}}})", 1},
      {R"({"view":{"danger_cone":{"operates_on":{"count":-5}}}})", 0},
      {R"({"view":{"danger_cone":{"operates_on":7}}})", 0},
  };
  for (const Case& k : cases) {
    LogCapture capture;
    Cone c(k.json);
    EXPECT_EQ(k.groups, c.immunities->GetGroupId("next", c.conf)) << k.json;
  }

  // An array in place of the angle or the radius removes the number: the
  // built-in value stands in, with one warning each.
  Kx::Test::TopicLevelScope level("KxMapDangerCone", Kx::Foundation::LogLevel_Warning);
  LogCapture capture;
  Cone c(R"({"view":{"danger_cone":{"angle_degrees":[1,2],"radius_meters":[3]}}})");
  EXPECT_EQ(1u, capture.Count("\"view.danger_cone.angle_degrees\" is missing or not a number; using the built-in value 45"));
  EXPECT_EQ(1u, capture.Count("\"view.danger_cone.radius_meters\" is missing or not a number; using the built-in value 100000"));
  c.cone.Update(DM5Position(0, 0, 0), 0);
  EXPECT_TRUE(c.cone.Inside(Point3<double>(20, 50, 0)));
  EXPECT_FALSE(c.cone.Inside(Point3<double>(30, 50, 0)));
  EXPECT_TRUE(c.cone.Inside(Point3<double>(0, 100000, 0)));
  EXPECT_FALSE(c.cone.Inside(Point3<double>(0, 100001, 0)));
}

}  // namespace
