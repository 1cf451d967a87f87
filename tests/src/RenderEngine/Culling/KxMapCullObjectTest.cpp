/*
 * Exercises the cull object itself: the flags and limits that decide whether it takes part, its
 * group membership, its walking order, and the matrices and position each kind derives from a
 * camera. Priorities, show flags and group parameters are shared with other owners, so a change
 * made through one object can be seen through another. Group members and vehicles are held weakly,
 * and much of the code checks what happens once they are gone. The order of steps matters in the
 * group test, where each check builds on the list left by the one before.
 */
#include "RenderEngine/Culling/KxMapCullObject.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapGroupIconParams.h"
#include "RenderEngine/Culling/KxMapCullObjectKey.h"
#include "RenderEngine/Overlays/KxMapVehicle.h"
#include "support/CameraManagerFixture.h"
#include "support/LogCapture.h"
#include "support/TestTiles.h"
#include "CullTestObjects.h"

using Kx::math::Matrix;
using Kx::math::Point3;
using Kx::Test::LogCapture;
using Kx::Test::TopicLevelScope;

namespace {

// A tolerance of 0 demands equal elements. That fits where the object should return the camera's
// own matrix, while matrices multiplied up separately need some slack.
void ExpectMatricesNear(const Matrix<float>& expected, const Matrix<float>& actual, float tolerance) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(expected.m[i], actual.m[i], tolerance) << "element " << i;
}

// Each call makes a new parameters object, even from the same configuration. Groups are told apart
// by that object's identity, so members of one group must share one result.
std::shared_ptr<KxMapGroupIconParams> GroupParams(const std::shared_ptr<KxMapConf>& conf) {
  return std::make_shared<KxMapGroupIconParams>(conf, "traffic_group");
}

TEST(KxMapCullObjectTest, EnabledNeedsEveryFlagAndABound) {
  auto flag = std::make_shared<bool>(true);
  Kx::Test::TestCullObject object(Point3<double>(1, 2, 3), std::make_shared<KxMapCullPriority>(5), "point_labels", flag);
  // Set before the first check so that the missing bounds are the one reason left for the object
  // to be disabled.
  object.SetImmunityEnabled(true);
  EXPECT_FALSE(object.IsEnabled()) << "no bounds";
  object.AddBox(Kx::math::OrientedBoundingBox<float>(Kx::math::Point<3, float>(0, 0, 0),
                                                     Kx::math::Point<3, float>(1, 1, 1)));
  EXPECT_TRUE(object.IsEnabled()) << "a box is enough";

  *flag = false;
  EXPECT_FALSE(object.IsEnabled()) << "the live show flag";
  *flag = true;
  object.SetEnabled(false);
  EXPECT_FALSE(object.IsEnabled());
  object.SetEnabled(true);
  // The flags before it have been switched back on, so this one alone accounts for the answer.
  object.SetImmunityEnabled(false);
  EXPECT_FALSE(object.IsEnabled()) << "the immunity group";

  auto fresh = Kx::Test::RectObject(0, 0, 1, 1);
  fresh->SetImmunityEnabled(false);
  EXPECT_FALSE(fresh->IsEnabled()) << "not enabled before a cull system writes its group's state";

  // Hidden is independent of enabled: the object is disabled here by its immunity group and still
  // does not count as hidden. SetDrawMe alone changes that.
  EXPECT_FALSE(object.IsHidden());
  object.SetDrawMe(false);
  EXPECT_TRUE(object.IsHidden());
}

TEST(KxMapCullObjectTest, DefaultsAndLimits) {
  auto object = Kx::Test::RectObject(0, 0, 1, 1, 3.5f, "street_labels");
  // A pair of -1 means that no distance was set. A single distance sets the far end and puts the
  // near end at 0.
  EXPECT_EQ(std::make_pair(-1.0, -1.0), object->GetCullDistanceRange());
  object->SetCullDistance(500);
  EXPECT_EQ(std::make_pair(0.0, 500.0), object->GetCullDistanceRange());
  object->SetCullDistanceRange({20, 30});
  EXPECT_EQ(std::make_pair(20.0, 30.0), object->GetCullDistanceRange());

  EXPECT_FALSE(object->CullOnRange());
  object->SetCullRanges({10, 90});
  EXPECT_TRUE(object->CullOnRange());
  EXPECT_EQ(std::make_pair(10.0, 90.0), object->CullRanges());
  // The lower angle must be strictly less than the upper, and the upper may be 90 but no more.
  // These are debug assertions: in a release build the statement simply runs and may overwrite the
  // range, so the checks that read the range come first.
  EXPECT_DEBUG_DEATH(object->SetCullRanges({90, 90}), "cullRanges.first < cullRanges.second");
  EXPECT_DEBUG_DEATH(object->SetCullRanges({10, 95}), "cullRanges.second <= 90.0");

  EXPECT_FALSE(object->IsTileSpecific());
  object->SetTileSpecific(Kx::math::QuadCoord(3u, 4u, 5u));
  EXPECT_EQ(Kx::math::QuadCoord(3u, 4u, 5u), *object->IsTileSpecific());
  // A tile can be given once. The second call stops a debug build, even with a different tile.
  EXPECT_DEBUG_DEATH(object->SetTileSpecific(Kx::math::QuadCoord(1u, 1u, 1u)), "!m_idOpt");

  EXPECT_EQ(eKxMapProjectionStyle_2DAnd3D, object->GetProjectionStyle());
  EXPECT_EQ(eAnnotationTransitionType_Resizing, object->GetTransitionType());
  EXPECT_EQ(1.0f, object->GetTransitionDuration());
  EXPECT_EQ(1.0f, object->Alpha());
  EXPECT_EQ(Kx::math::Vec3<float>(0, 1, 0), object->UpVector());
  EXPECT_FALSE(object->AlwaysShow());
  EXPECT_FALSE(object->IsRemoved());
  EXPECT_EQ(3.5f, object->GetPriority());
  EXPECT_EQ(0.0f, object->GetPriorityBias());

  object->SetCheckSum(KxMapCRC("Main Street"));
  object->SetAnnotationLayer(eKxMapLayer(4));
  EXPECT_EQ(std::make_pair(KxMapCRC("Main Street"), eKxMapLayer(4)), object->GetCheckSumWithLayer());

  std::ostringstream text;
  text << object->RawRectBounds().front();
  // The printed centre is the midpoint of a rectangle from 0 to 1 in x and y.
  EXPECT_EQ("obr center: (0.5, 0.5, 0)", text.str());
}

TEST(KxMapCullObjectTest, SharedPriorityAndPickable) {
  auto priority = std::make_shared<KxMapCullPriority>(4);
  Kx::Test::TestCullObject a(Point3<double>(), priority, "", nullptr);
  Kx::Test::TestCullObject b(Point3<double>(), priority, "", nullptr);
  // The bias is kept in the shared priority, so biasing b also lifts a: 4 + 2 = 6.
  b.SetPriorityBias(2);
  EXPECT_EQ(6.0f, a.GetPriority());
  EXPECT_EQ(2.0f, a.GetPriorityBias());

  KxMapSpriteAnnotationCullObject own(Point3<double>(), 4.0f, "");
  KxMapSpriteAnnotationCullObject other(Point3<double>(), 4.0f, "");
  own.SetPriorityBias(1);
  EXPECT_EQ(5.0f, own.GetPriority()) << "a float priority is the object's own";
  EXPECT_EQ(4.0f, other.GetPriority());

  auto pickable = std::make_shared<const IKxMapEngine::Pickable>(42);
  a.SetPickable(pickable);
  a.SetPickable(nullptr);
  EXPECT_EQ(pickable, a.GetPickable()) << "an empty pickable keeps the current one";
}

TEST(KxMapCullObjectTest, MembersJoinOnceAndLeaveWhenGone) {
  const auto conf = Kx::Test::MakeViewConf();
  const auto params = GroupParams(conf);
  auto group = Kx::Test::RectObject(0, 0, 1, 1);
  group->SetIsGroupOf(params);
  // The members the asking view still places.
  std::set<std::shared_ptr<KxMapCullObject>> placed;
  // The group asks its caller which members still count. The set is captured by reference, so
  // later inserts and erases change the answer without a new predicate.
  const KxMapCullObject::InPlay inPlay = [&placed](const std::shared_ptr<KxMapCullObject>& member) {
    return placed.count(member) != 0;
  };
  EXPECT_TRUE(group->EmptyGroup(inPlay)) << "no member list yet";

  auto first = Kx::Test::RectObject(0, 0, 1, 1);
  auto second = Kx::Test::RectObject(0, 0, 1, 1);
  placed = {first, second};

  TopicLevelScope level("KxMapCullObject", Kx::Foundation::LogLevel_Info);
  LogCapture capture;
  // The second call finds the member already listed: the list does not grow, and no second count
  // is logged.
  group->AddMember(first);
  group->AddMember(first);
  EXPECT_EQ(1u, group->Members()->size());
  EXPECT_EQ(1u, capture.Count(": member count up: 1: "));
  EXPECT_TRUE(group->EmptyGroup(inPlay)) << "one member is no group";
  group->AddMember(second);
  EXPECT_FALSE(group->EmptyGroup(inPlay));

  // Dropped by the view's placement, though others (a tile, another view)
  // still hold it.
  placed.erase(second);
  // EmptyGroup does more than answer: it removes the members no longer in play, which is why the
  // list is down to one afterwards.
  EXPECT_TRUE(group->EmptyGroup(inPlay));
  EXPECT_EQ(1u, group->Members()->size());
  // Removed from its tile.
  auto fifth = Kx::Test::RectObject(0, 0, 1, 1);
  placed.insert(fifth);
  group->AddMember(fifth);
  EXPECT_FALSE(group->EmptyGroup(inPlay));
  // A removed member is dropped even though the view still has it in its set; either condition is
  // enough.
  fifth->SetRemoved(true);
  EXPECT_TRUE(group->EmptyGroup(inPlay));
  EXPECT_EQ(1u, group->Members()->size());

  // A member that no longer exists drops out at the next AddMember.
  auto third = Kx::Test::RectObject(0, 0, 1, 1);
  // AddMember does not consult the view: third joins without ever being in the placed set.
  // EmptyGroup is not called again, so it stays.
  group->AddMember(third);
  // The set owns its objects too. Without this erase the reset below would leave first alive, and
  // its entry would not expire.
  placed.erase(first);
  first.reset();
  auto fourth = Kx::Test::RectObject(0, 0, 1, 1);
  group->AddMember(fourth);
  ASSERT_EQ(2u, group->Members()->size());
  EXPECT_EQ(third, group->Members()->front().lock());
  EXPECT_EQ(fourth, group->Members()->back().lock());

  auto other = Kx::Test::RectObject(0, 0, 1, 1);
  other->SetIsGroupOf(params);
  other->AddMember(third);
  // The list held third and fourth, and other brings third again, hence 3. Members move rather
  // than being copied, which leaves other empty.
  group->Consolidate(other);
  EXPECT_EQ(3u, group->Members()->size()) << "appended without a duplicate test";
  EXPECT_TRUE(other->Members()->empty());
}

// A placement regroups its icons every frame: each list set replaces the
// last, in order, whether it grows, shrinks, or takes members in another
// order or in place of others.
TEST(KxMapCullObjectTest, SetMembersReplacesTheMembersInOrder) {
  auto group = Kx::Test::RectObject(0, 0, 1, 1);
  group->SetIsGroupOf(GroupParams(Kx::Test::MakeViewConf()));
  const auto a = Kx::Test::RectObject(0, 0, 1, 1), b = Kx::Test::RectObject(0, 0, 1, 1),
             c = Kx::Test::RectObject(0, 0, 1, 1), d = Kx::Test::RectObject(0, 0, 1, 1);
  using Members = std::vector<std::shared_ptr<KxMapCullObject>>;
  // From three members the list shrinks to two, grows to four with d now in front, falls to one
  // and then none, and fills again from empty. One group takes them all, so anything left from an
  // earlier list would show.
  for (const Members& members :
       {Members{a, b, c}, Members{a, d}, Members{d, a, b, c}, Members{c}, Members{}, Members{b, a}}) {
    group->SetMembers(members);
    Members now;
    // Members are weak references; a to d stay alive throughout, so a null here would mean a wrong
    // entry.
    for (const auto& member : *group->Members()) now.push_back(member.lock());
    EXPECT_EQ(members, now);
  }
}

TEST(KxMapCullObjectTest, GroupsCompareByTheParametersObject) {
  const auto conf = Kx::Test::MakeViewConf();
  const auto params = GroupParams(conf);
  // Same configuration and same name, but another object, and therefore another group.
  const auto equalButDistinct = GroupParams(conf);
  auto member = Kx::Test::RectObject(0, 0, 1, 1);
  auto sameGroup = Kx::Test::RectObject(0, 0, 1, 1);
  auto otherGroup = Kx::Test::RectObject(0, 0, 1, 1);
  auto none = Kx::Test::RectObject(0, 0, 1, 1);
  member->SetSuperGroupParams(params);
  sameGroup->SetSuperGroupParams(params);
  otherGroup->SetSuperGroupParams(equalButDistinct);
  EXPECT_TRUE(KxMapCullObject::SameSuperGroup(*member, *sameGroup));
  EXPECT_FALSE(KxMapCullObject::SameSuperGroup(*member, *otherGroup));
  // Two absent groups do not count as the same one, not even when an object is compared with
  // itself.
  EXPECT_FALSE(KxMapCullObject::SameSuperGroup(*none, *none)) << "neither has one";

  auto icon = Kx::Test::RectObject(0, 0, 1, 1);
  auto icon2 = Kx::Test::RectObject(0, 0, 1, 1);
  icon->SetIsGroupOf(params);
  icon2->SetIsGroupOf(params);
  // An icon stands for an object when the parameters it is the group of are the very ones the
  // object has as its super group.
  EXPECT_TRUE(icon->IsGroupOf(*member));
  EXPECT_FALSE(icon->IsGroupOf(*otherGroup));
  EXPECT_FALSE(icon->IsGroupOf(*none));
  EXPECT_FALSE(member->IsGroupOf(*sameGroup)) << "not a group icon";
  EXPECT_TRUE(KxMapCullObject::SameIsGroupOf(*icon, *icon2));
  EXPECT_FALSE(KxMapCullObject::SameIsGroupOf(*none, *none));
  // An object is either a group's icon or a member of a super group, never both, and debug builds
  // assert this from both sides. The calls come last because a release build carries them out.
  EXPECT_DEBUG_DEATH(icon->SetSuperGroupParams(params), "!m_thisIsAGroup");
  EXPECT_DEBUG_DEATH(member->SetIsGroupOf(params), "!m_groupParams");
}

// ---------------------------------------------------------------------------
// Kinds

// A view keeps its objects in a map ordered by walking place: objects of no
// tile (the host's annotations, group icons) come after every tile object,
// in the order they were made, wherever the allocator put them.
TEST(KxMapCullObjectTest, ObjectsOfNoTileAreWalkedInTheOrderTheyWereMade) {
  // Position and priority are the same for all, so neither can account for the order found below.
  auto make = [] {
    return std::make_shared<Kx::Test::TestCullObject>(Point3<double>(0, 0, 0), std::make_shared<KxMapCullPriority>(1),
                                                      "", nullptr);
  };
  // Freed objects leave holes that later ones fill.
  std::vector<std::shared_ptr<KxMapCullObject>> made;
  for (int i = 0; i < 40; ++i) made.push_back(make());
  // Frees every other object, 20 in all, so the next 20 may land at lower addresses than older
  // survivors. An order by address would then differ from the order of making.
  for (size_t i = 0; i < made.size(); i += 2) made[i].reset();
  for (int i = 0; i < 20; ++i) made.push_back(make());
  // Made last yet expected first: having a tile outweighs age.
  auto tileObject = make();
  tileObject->SetTileSpecific(Kx::math::QuadCoord(3u, 5u, 12u));

  std::map<KxMapCullObjectKey, int, KxMapCullObjectKey::Less> walk;
  for (size_t i = 0; i < made.size(); ++i) {
    if (made[i]) walk.emplace(made[i], int(i));
  }
  walk.emplace(tileObject, -1);
  std::vector<int> order;
  for (const auto& entry : walk) order.push_back(entry.second);
  // The tile object's -1 leads, then the surviving odd indices 1 to 39, then 40 to 59.
  std::vector<int> expected = {-1};
  for (size_t i = 0; i < made.size(); ++i) {
    if (made[i]) expected.push_back(int(i));
  }
  EXPECT_EQ(order, expected);
}

TEST(KxMapCullObjectKindsTest, VehicleViewMatrixTurnsTheModelByTheHeading) {
  const KxMapCamera camera = Kx::Test::MakeTestCamera();
  const Kx::math::DM5Position at(16777216.0 + 300.0, 16777216.0 - 200.0, 0.0);
  // Model y to map y, model z to map -z.
  const Matrix<float> basis(1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, Kx::math::matrix_type::Linear);
  // Heading 0 alone would not show the direction of the turn, since -180 and 180 degrees are the
  // same rotation. Heading 90 gives -270, which a wrong sign would turn into -90.
  for (const float heading : {0.0f, 90.0f}) {
    auto vehicle = Kx::Test::MakeVehicle(at, heading, std::nullopt, 0.0);
    KxMapVehicleCullObject object(vehicle, 1.0f, "vehicle");
    const float scale = vehicle->GetScale();
    // The factors do not commute: the model is scaled and turned about its own z axis before the
    // basis and the camera's view apply.
    const Matrix<float> expected = camera.GetFixedAnnotationViewMatrix(at.Raw(), basis) *
                                   Matrix<float>(Kx::math::RotateZDeg<float>{-180.0f - heading}) *
                                   Matrix<float>(Kx::math::Scale<float>(scale, scale, scale));
    SCOPED_TRACE(heading);
    ExpectMatricesNear(expected, object.ViewMatrix(camera), 1e-5f);
    EXPECT_EQ(at.Raw(), object.GetPositionDM5());
  }
}

TEST(KxMapCullObjectKindsTest, VehicleKindsFallBackWhenTheVehicleIsGone) {
  const KxMapCamera camera = Kx::Test::MakeTestCamera();
  const Kx::math::DM5Position at(16777216.0 + 50.0, 16777216.0 + 70.0, 0.0);
  auto vehicle = Kx::Test::MakeVehicle(at, 30.0, std::nullopt, 0.0);
  KxMapVehicleCullObject model(vehicle, 1.0f, "vehicle");
  KxMapVehicleAnnotationCullObject annotation(vehicle, 1.0f, "vehicle");
  ExpectMatricesNear(camera.GetSpriteAnnotationViewMatrix(at.Raw()), annotation.ViewMatrix(camera), 1e-6f);

  // The elevation the cull systems compute reaches the vehicle.
  model.SetElevationDM5(12.0);
  EXPECT_EQ(12.0, vehicle->GetPositionDM5().ElevationMeters());
  EXPECT_EQ(12.0, model.GetPositionDM5()[2]);

  // This was the last owning reference, so both objects now find their vehicle gone. The view
  // matrix becomes the identity, and the position is the object's own copy.
  vehicle.reset();
  for (KxMapCullObject* object : {static_cast<KxMapCullObject*>(&model), static_cast<KxMapCullObject*>(&annotation)}) {
    ExpectMatricesNear(Matrix<float>(), object->ViewMatrix(camera), 0.0f);
    EXPECT_EQ(at.X(), object->GetPositionDM5()[0]) << "the position it was built with";
    // With no vehicle to write to, the elevation goes into that copy; x and y keep their values.
    object->SetElevationDM5(7.0);
    EXPECT_EQ(Point3<double>(at.X(), at.Y(), 7.0), object->GetPositionDM5());
  }
}

TEST(KxMapCullObjectKindsTest, EachKindPlacesItselfWithItsCameraMatrix) {
  const KxMapCamera camera = Kx::Test::MakeTestCamera();
  const Point3<double> p(16777216.0 + 40.0, 16777216.0 - 30.0, 5.0);
  const Matrix<float> turn(Kx::math::RotateZDeg<float>{30.0f});

  KxMapFlatPointCullObject point(p, 1.0f, "point_labels");
  // The flat point is the odd one out: its projection is the identity, where the sprite below
  // returns the camera's own.
  ExpectMatricesNear(Matrix<float>(), point.ProjectionMatrix(camera), 0.0f);
  ExpectMatricesNear(camera.GetFlatPointViewMatrix(p), point.ViewMatrix(camera), 0.0f);

  // The extra argument of this kind and of the fixed one, an angle or a matrix, must reach the
  // camera call unchanged; the exact comparison would show any loss.
  KxMapSplattedAnnotationCullObject splatted(p, 1.0f, "", 45.0);
  ExpectMatricesNear(camera.GetSplattedAnnotationViewMatrix(p, 45.0), splatted.ViewMatrix(camera), 0.0f);
  KxMapFixedAnnotationCullObject fixed(p, 1.0f, "", turn);
  ExpectMatricesNear(camera.GetFixedAnnotationViewMatrix(p, turn), fixed.ViewMatrix(camera), 0.0f);
  KxMapBillboardAnnotationCullObject billboard(p, 1.0f, "");
  ExpectMatricesNear(camera.GetBillboardAnnotationViewMatrix(p), billboard.ViewMatrix(camera), 0.0f);
  KxMapBillboardLabelCullObject label(p, 1.0f, "");
  ExpectMatricesNear(camera.GetBillboardLabelViewMatrix(p), label.ViewMatrix(camera), 0.0f);
  KxMapSpriteAnnotationCullObject sprite(p, 1.0f, "");
  ExpectMatricesNear(camera.GetSpriteAnnotationViewMatrix(p), sprite.ViewMatrix(camera), 0.0f);
  ExpectMatricesNear(*camera.GetProjectionMatrixPtr(), sprite.ProjectionMatrix(camera), 0.0f);

  // A line label sits at its tile's origin; its bounds are relative to it.
  Kx::Test::TestTiles tiles;
  auto tile = tiles.Make(Kx::math::QuadCoord(2u, 1u, 2u));
  // Takes its position from the tile instead of an argument, so bounds added to it must be given
  // relative to the tile's origin.
  KxMapTileCullObject line(tile, 1.0f, "street_labels");
  EXPECT_EQ(tile->GetOrigin(), line.GetPositionDM5());
  ExpectMatricesNear(camera.GetViewMatrix(Kx::math::DM5Position(tile->GetOrigin())), line.ViewMatrix(camera), 0.0f);

  sprite.SetPositionDM5(Kx::math::DM5Position(1.0, 2.0, 3.0));
  EXPECT_EQ(Point3<double>(1, 2, 3), sprite.GetPositionDM5());
}

}  // namespace
