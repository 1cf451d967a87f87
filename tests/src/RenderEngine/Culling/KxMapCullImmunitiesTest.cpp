/*
 * Exercises the relation that says which cull groups may coexist, and the ids that stand for those
 * groups. GetGroupId numbers names from 0 in the order they are first asked for, and reads the
 * configuration for a new name at that moment; CanCoexist and IsEnabled then work on ids alone.
 * The order of the GetGroupId calls therefore fixes the ids the later lines use, and configuration
 * has to be in place before a group is registered.
 */
#include "RenderEngine/Culling/KxMapCullImmunities.h"

#include <gtest/gtest.h>

#include "RenderEngine/Config/KxMapConf.h"
#include "support/CameraManagerFixture.h"
#include "support/LogCapture.h"

using Kx::Test::LogCapture;
using Kx::Test::MakeViewConf;
using Kx::Test::TopicLevelScope;

namespace {

TEST(KxMapCullImmunitiesTest, BuiltInDocumentRelation) {
  const auto conf = MakeViewConf();
  KxMapCullImmunities immunities;
  struct Case {
    const char *a, *b;
    bool coexist;
  };
  const Case cases[] = {
      {"vehicle", "vehicle", true},
      {"vehicle", "street_labels", true},
      {"vehicle", "point_labels", true},
      {"vehicle", "landmark", false},
      {"landmark", "landmark", true},
      {"street_labels", "street_labels", false},
      {"shields", "shields", false},  // no list and no default flag
      {"shields", "landmark", false},
  };
  // One set serves all rows, so groups pile up in order of first mention: vehicle 0, street_labels
  // 1, point_labels 2, landmark 3, shields 4. A row naming one group twice tests that group
  // against itself.
  for (const Case& k : cases) {
    const int a = immunities.GetGroupId(k.a, conf);
    const int b = immunities.GetGroupId(k.b, conf);
    EXPECT_EQ(k.coexist, immunities.CanCoexist(a, b)) << k.a << " " << k.b;
    EXPECT_EQ(k.coexist, immunities.CanCoexist(b, a)) << k.b << " " << k.a;
  }
}

TEST(KxMapCullImmunitiesTest, RegistrationReadsTheRelationOnce) {
  const auto conf = MakeViewConf(R"({"cull":{"coexist":{"shields":["billboard"]}, "culls":{"shields":["point_labels"]},
                                             "coexists_by_default":{"billboard":true,"point_labels":true}}})");
  KxMapCullImmunities immunities;
  TopicLevelScope level("KxMapCullImmunities", Kx::Foundation::LogLevel_Info);
  LogCapture capture;
  EXPECT_EQ(0, immunities.GetGroupId("billboard", conf));
  EXPECT_EQ(1u, capture.Count("coexist:"));
  EXPECT_TRUE(capture.Contains("coexist: billboard, billboard: TRUE"));
  EXPECT_EQ(1, immunities.GetGroupId("point_labels", conf));
  EXPECT_EQ(2, immunities.GetGroupId("shields", conf));
  // The capture has not been cleared since the first registration, so this is a running total: 1
  // for billboard, 2 for point_labels, 3 for shields, 6 in all.
  EXPECT_EQ(1u + 2u + 3u, capture.Count("coexist:")) << "group k is tested against k + 1 groups";
  const auto lines = capture.Texts();
  EXPECT_NE(std::string::npos, lines.back().find("coexist: shields, shields: FALSE")) << "itself last";

  capture.Clear();
  EXPECT_EQ(2, immunities.GetGroupId("shields", conf));
  EXPECT_EQ(0u, capture.Lines().size()) << "a known name logs nothing";

  EXPECT_TRUE(immunities.CanCoexist(0, 1)) << "both default flags";
  EXPECT_TRUE(immunities.CanCoexist(2, 0)) << "named in one list only";
  // The default flag of point_labels is not enough by itself: shields has no such flag and does
  // not list it under coexist.
  EXPECT_FALSE(immunities.CanCoexist(2, 1));

  // Registered groups keep what they read.
  conf->SetParam<bool>("cull.coexists_by_default.point_labels", false);
  EXPECT_TRUE(immunities.CanCoexist(0, 1));
  // Written as (1, 0) and read back as (0, 1): setting a pair changes both directions.
  immunities.SetCanCoexist(1, 0, false);
  EXPECT_FALSE(immunities.CanCoexist(0, 1));
  // The culls lists are read but act on nothing.
  EXPECT_TRUE(immunities.GetConfigCulls("shields", "point_labels", conf));
  // Unlike CanCoexist, this query has a direction: the list of the first name is searched for the
  // second.
  EXPECT_FALSE(immunities.GetConfigCulls("point_labels", "shields", conf));
}

TEST(KxMapCullImmunitiesTest, SwitchesAndIdsOutsideTheRange) {
  const auto conf = MakeViewConf();
  auto immunities = std::make_shared<KxMapCullImmunities>();
  const int vehicle = immunities->GetGroupId("vehicle", conf);
  immunities->SetEnabled(vehicle, false);
  EXPECT_FALSE(immunities->IsEnabled(vehicle));
  immunities->SetEnabled(-1, false);
  immunities->SetEnabled(1, false);
  // With one group registered, 1 is as far outside as -1. Both writes are dropped, and an unknown
  // id reads as enabled.
  EXPECT_TRUE(immunities->IsEnabled(-1));
  EXPECT_TRUE(immunities->IsEnabled(1));

  // An object without a group competes by priority with everything: it lies
  // outside the relation rather than in column -1.
  EXPECT_FALSE(immunities->CanCoexist(-1, vehicle));
  EXPECT_FALSE(immunities->CanCoexist(vehicle, -1));
  EXPECT_FALSE(immunities->CanCoexist(-1, -1));
  EXPECT_FALSE(immunities->CanCoexist(vehicle, 5));

  // The owner's reset makes a new set: ids afresh, every group enabled.
  immunities = std::make_shared<KxMapCullImmunities>();
  // Id 0 was vehicle's before the reset, so an id kept across it would name another group.
  EXPECT_EQ(0, immunities->GetGroupId("landmark", conf));
  EXPECT_EQ(1, immunities->GetGroupId("vehicle", conf));
  EXPECT_TRUE(immunities->IsEnabled(1));
}

TEST(KxMapCullImmunitiesTest, ListsEndAtTheirLastElementWhateverTheCount) {
  // A planted count reads no further than the elements the merge wrote, and
  // counts that are not finite ints name nobody.
  struct Case {
    const char* json;
    bool coexist;
  };
  // Reading stops at the first missing index, so an element "2" after a gap at 1 is not reached.
  // Fractions are cut off: 1.9 reads one element, 0.9 none. An element that is no string is passed
  // over, while a negative count, a count given as text or a bare string in place of the list
  // yields no names.
  const Case cases[] = {
      {R"({"cull":{"coexist":{"shields":{"count":1e9,"0":"billboard"}}}})", true},
      {R"({"cull":{"coexist":{"shields":{"count":1e9,"0":"x","1":"billboard"}}}})", true},
      {R"({"cull":{"coexist":{"shields":{"count":1e9,"0":"x","2":"billboard"}}}})", false},
      {R"({"cull":{"coexist":{"shields":{"count":1e300,"0":"billboard"}}}})", true},
      {R"({"cull":{"coexist":{"shields":{"count":-3,"0":"billboard"}}}})", false},
      {R"({"cull":{"coexist":{"shields":{"count":1.9,"0":"billboard"}}}})", true},
      {R"({"cull":{"coexist":{"shields":{"count":0.9,"0":"billboard"}}}})", false},
      {R"({"cull":{"coexist":{"shields":[3,"billboard"]}}})", true},
      {R"({"cull":{"coexist":{"shields":{"count":"1","0":"billboard"}}}})", false},
      {R"({"cull":{"coexist":{"shields":"billboard"}}})", false},
  };
  for (const Case& k : cases) {
    const auto conf = MakeViewConf(k.json);
    KxMapCullImmunities immunities;
    LogCapture capture;
    const int shields = immunities.GetGroupId("shields", conf);
    // The list belongs to shields, registered first, so the relation is settled here, when
    // billboard arrives and the pair can be tested.
    const int billboard = immunities.GetGroupId("billboard", conf);
    EXPECT_EQ(k.coexist, immunities.CanCoexist(shields, billboard)) << k.json;
    EXPECT_LT(capture.Lines().size(), 10u) << k.json;
  }
}

}  // namespace
