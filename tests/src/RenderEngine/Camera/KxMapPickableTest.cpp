// The pick results as a consumer sees them: through the base's shared
// pointer, told apart by their dynamic type.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "RenderEngine/KxMapPickableGroupIcon.h"
#include "RenderEngine/Camera/KxMapPickableLatLon.h"
#include "RenderEngine/Camera/KxMapPickableRoute.h"
#include "RenderEngine/Camera/KxMapPickableTile.h"
#include "RenderEngine/Camera/KxMapPickableTrafficIncident.h"

namespace {

using PickablePtr = std::shared_ptr<const IKxMapEngine::Pickable>;

// The kinds that take an ID are given a signed one, and GetID returns it as an unsigned 64-bit
// value, so a negative ID has to be sign-extended on the way.
TEST(KxMapPickableTest, IdsWidenWithTheirSign) {
  const PickablePtr latLon = std::make_shared<KxMapPickableLatLon>(48.5, -122.25, -1);
  EXPECT_EQ(-1, static_cast<int64_t>(latLon->GetID()));
  // Widening -1 through an unsigned 32-bit type would give 4294967295; keeping the sign sets all
  // 64 bits, which the cast above reads back as -1.
  EXPECT_NE(4294967295ull, latLon->GetID());
  const PickablePtr incident =
      std::make_shared<KxMapPickableTrafficIncident>(0, false, "", eKxMapLayer_NoLayer, "", "", "", -7);
  EXPECT_EQ(-7, static_cast<int64_t>(incident->GetID()));
  // Tiles, routes and group icons are constructed without an ID and report 0, so 0 alone doesn't
  // tell a consumer which kind was hit.
  EXPECT_EQ(0u, std::make_shared<KxMapPickableTile>(KxMapPickableTile::eTileStatus_Missed)->GetID());
  EXPECT_EQ(0u, std::make_shared<KxMapPickableRoute>("home")->GetID());
  EXPECT_EQ(0u, std::make_shared<KxMapPickableGroupIcon>()->GetID());
}

TEST(KxMapPickableTest, KindsAreToldApartByDynamicType) {
  const PickablePtr route = std::make_shared<KxMapPickableRoute>("to work");
  // A cast to the wrong kind yields an empty pointer, which tests as false.
  EXPECT_FALSE(std::dynamic_pointer_cast<const KxMapPickableTrafficIncident>(route));
  EXPECT_FALSE(std::dynamic_pointer_cast<const KxMapPickableLatLon>(route));
  auto asRoute = std::dynamic_pointer_cast<const KxMapPickableRoute>(route);
  ASSERT_TRUE(asRoute);
  EXPECT_EQ("to work", asRoute->RouteName());

  const PickablePtr latLon = std::make_shared<KxMapPickableLatLon>(48.5, -122.25, 3);
  auto asLatLon = std::dynamic_pointer_cast<const KxMapPickableLatLon>(latLon);
  ASSERT_TRUE(asLatLon);
  // Both coordinates are exact binary fractions, so comparing them with plain equality is sound.
  EXPECT_EQ(48.5, asLatLon->Latitude());
  EXPECT_EQ(-122.25, asLatLon->Longitude());
  EXPECT_EQ(3u, latLon->GetID());

  const PickablePtr tile = std::make_shared<KxMapPickableTile>(KxMapPickableTile::eTileStatus_Missed);
  auto asTile = std::dynamic_pointer_cast<const KxMapPickableTile>(tile);
  ASSERT_TRUE(asTile);
  // Pins the number behind eTileStatus_Missed: reordering the enumerators would fail here.
  EXPECT_EQ(2, asTile->Status());
  EXPECT_FALSE(std::dynamic_pointer_cast<const KxMapPickableGroupIcon>(tile));
}

TEST(KxMapPickableTest, TrafficIncidentKeepsItsSevenFields) {
  std::string type = "accident";
  const PickablePtr pickable = std::make_shared<KxMapPickableTrafficIncident>(
      4, true, type, static_cast<eKxMapLayer>(3), "Main St", "2nd Ave", "Two lanes blocked", 12);
  type = "changed";  // taken by value: the result keeps its own copy
  auto incident = std::dynamic_pointer_cast<const KxMapPickableTrafficIncident>(pickable);
  ASSERT_TRUE(incident);
  // The numbers passed in (4, 3 and 12) all differ, as do the strings, so two swapped fields can't
  // go unnoticed.
  EXPECT_EQ(4, incident->Severity());
  EXPECT_TRUE(incident->LaneClosed());
  EXPECT_EQ("accident", incident->IncidentType());
  EXPECT_EQ(3, incident->Layer());
  EXPECT_EQ("Main St", incident->FirstCrossStreet());
  EXPECT_EQ("2nd Ave", incident->SecondCrossStreet());
  EXPECT_EQ("Two lanes blocked", incident->Message());
  EXPECT_EQ(12u, incident->GetID());
}

TEST(KxMapPickableTest, GroupIconSharesItsMembersAndKeepsItsExpandedFlag) {
  auto group = std::make_shared<KxMapPickableGroupIcon>();
  EXPECT_FALSE(group->Expanded());
  group->ClearMembers();  // nothing to clear
  EXPECT_TRUE(group->GetMembers().empty());

  PickablePtr held = std::make_shared<KxMapPickableRoute>("kept");
  std::weak_ptr<const IKxMapEngine::Pickable> onlyInGroup;
  {
    PickablePtr temporary = std::make_shared<KxMapPickableLatLon>(1, 2, 5);
    // The weak pointer watches the object without owning it. Once the block ends and `temporary`
    // is gone, only the group keeps the object alive.
    onlyInGroup = temporary;
    group->AddPickable(held);
    group->AddPickable(temporary);
  }
  ASSERT_EQ(2u, group->GetMembers().size());
  // Shared pointers compare by address, so this proves the group holds the same object, not a
  // copy, and in the order added.
  EXPECT_EQ(held, group->GetMembers()[0]);
  EXPECT_FALSE(onlyInGroup.expired()) << "the group shares ownership";

  // A holder of the result sees the list the group has now.
  const PickablePtr asResult = group;
  group->ClearMembers();
  EXPECT_TRUE(std::dynamic_pointer_cast<const KxMapPickableGroupIcon>(asResult)->GetMembers().empty());
  // Clearing released the last owner, so the object is destroyed.
  EXPECT_TRUE(onlyInGroup.expired());
  // A member held elsewhere lives on.
  EXPECT_EQ(1, held.use_count());
  EXPECT_EQ("kept", std::dynamic_pointer_cast<const KxMapPickableRoute>(held)->RouteName());

  group->ExpandGroup();
  // Expanding is a flag, not a count: after two expansions a single collapse is enough, where a
  // counter would still stand at 1.
  group->ExpandGroup();
  EXPECT_TRUE(group->Expanded());
  group->CollapseGroup();
  EXPECT_FALSE(group->Expanded());
}

}  // namespace
