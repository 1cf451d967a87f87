// The iterative cull system's group icons: members of one super group give
// way to one group icon that follows where they stand and how they rank,
// and leaves play with a member or a view.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "CullSystemFixture.h"
#include "IterativeCullFixture.h"
#include "RenderEngine/Builders/KxMapGroupIconBuilder.h"
#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Config/KxMapGroupIconParams.h"
#include "RenderEngine/Culling/KxMapGroupIcon.h"
#include "RenderEngine/Culling/KxMapIterativeCullSystem.h"
#include "RenderEngine/Engine/KxMapSceneCompleteness.h"

namespace {

// Two overlapping members of one super group: a group icon on the one that
// ranks first, holding both, is queued once; both show side by side until
// the icon is built, then the icon shows and both leave the placement.
TEST_F(IterativeCullTest, CollidingMembersOfOneSuperGroupGiveWayToOneGroupIcon) {
  auto params = std::make_shared<KxMapGroupIconParams>(conf, "traffic_annotation_group");
  auto tile = AddTile();
  auto listed = Label(tile, -0.2f, -0.2f, 0.2f, 0.2f, 5);
  listed->SetSuperGroupParams(params);
  Frames(2);
  ASSERT_EQ(1, Listed(listed));
  auto candidate = Label(tile, -0.1f, -0.1f, 0.3f, 0.3f, 4);
  candidate->SetSuperGroupParams(params);
  Frame();
  const auto icons = system->GetAndClearGroupIconsBuildData();
  ASSERT_TRUE(icons);
  ASSERT_EQ(1u, icons->size());
  const KxMapGroupIcon& icon = icons->front();
  EXPECT_EQ(params, icon.m_params);
  // Led by the one that ranks first (the 5), where the icon stands.
  EXPECT_EQ((std::vector<std::shared_ptr<KxMapCullObject>>{listed, candidate}), icon.m_members);
  EXPECT_EQ(listed->GetPositionDM5(), icon.m_position);
  EXPECT_TRUE(icon.m_pickable);
  ASSERT_TRUE(icon.m_presentation);
  EXPECT_FALSE(system->GetAndClearGroupIconsBuildData()) << "handed over once";
  Frames(3);
  EXPECT_EQ(1, Listed(listed)) << "shown until the icon is built";
  EXPECT_EQ(1, Listed(candidate)) << "shown beside it until the icon is built";

  Kx::Test::DeliverGroupIcons(*system, icons);
  FramesDelivering(10);
  EXPECT_EQ(1, Listed(icon.m_presentation->CullObjectModel()));
  for (const auto& object : {listed, candidate}) {
    EXPECT_EQ(0, Listed(object));
    EXPECT_TRUE(PresentationOf(object)->IsGrouped());
  }
  EXPECT_FALSE(system->GetAndClearGroupIconsBuildData()) << "nothing built again";
}

// Members of one super group 0.4 wide, L at 0, M at 0.3 and N at 0.6,
// neighbours overlapping, with a fourth at -0.3 overlapping L that ranks
// first or last, or none; a pan moves them. Whichever way the view came to
// a pan, the groups are those of the members on screen now: each member
// that ranks first of those not yet grouped and whose point is on screen
// leads, holding those it overlaps; a member it leaves shows on its own.
TEST_F(IterativeCullTest, GroupsFollowWhereTheMembersStandAndHowTheyRank) {
  struct Case {
    const char* what;
    float pan;
    int fourth;  // 0 none, -1 ranking before the others, 1 after
    std::vector<std::string> groups;
    std::string alone;
  };
  const Case cases[] = {
      {"all on screen", 0.0f, 0, {"LM"}, "N"},
      {"L's point panned off", 1.05f, 0, {"MLN"}, ""},
      {"N panned off", -0.8f, 0, {"LM"}, ""},
      {"the fourth ranking first", 0.0f, -1, {"FL", "MN"}, ""},
      {"the fourth ranking last", 0.0f, 1, {"LMF"}, "N"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Driven from no pan to the case's, and placed afresh there.
    std::vector<std::pair<std::vector<std::string>, std::string>> seen;
    for (const bool fresh : {false, true}) {
      system = std::make_shared<Kx::Test::OpenIterativeCullSystem>(conf, cameras, nullptr, nullptr);
      roadSet->clear();
      AddTile();
      auto pan = std::make_shared<float>(fresh ? c.pan : 0.0f);
      // Made in rank order.
      std::string order = "LMN";
      if (c.fourth) order.insert(c.fourth < 0 ? 0 : 3, 1, 'F');
      std::vector<float> points;
      for (const char name : order) points.push_back(name == 'F' ? -0.3f : 0.3f * float(name - 'L'));
      std::map<std::shared_ptr<KxMapCullObject>, char> names;
      const auto objects = OfOneSuperGroup(*system, conf, points, pan);
      for (size_t i = 0; i < objects.size(); ++i) names[objects[i]] = order[i];
      FramesDelivering(5);
      *pan = c.pan;
      FramesDelivering(30);
      std::vector<std::string> groups;
      for (const auto& members : ListedGroups()) {
        groups.emplace_back();
        for (const auto& m : members) groups.back() += names[m];
      }
      std::sort(groups.begin(), groups.end());
      std::string alone;
      for (const auto& [object, name] : names) {
        if (Listed(object)) alone += name;
      }
      std::sort(alone.begin(), alone.end());
      seen.emplace_back(groups, alone);
    }
    EXPECT_EQ(seen[0].first, c.groups) << "panned";
    EXPECT_EQ(seen[0].second, c.alone) << "panned";
    EXPECT_EQ(seen[1], seen[0]) << "placed afresh";
  }
}

// A member taken away (its tile dropped it) breaks its group up: the icon
// leaves the placement, and the member left shows on its own at once; the
// other group stays as it was. Placing afresh takes every group out.
TEST_F(IterativeCullTest, AGroupThatLostAMemberLeavesPlayAndTheOtherShowsAtOnce) {
  auto params = std::make_shared<KxMapGroupIconParams>(conf, "traffic_annotation_group");
  AddTile();
  auto member = [&](float x) {
    auto object = Kx::Test::AtPoint(x, 0.0f, 0.1f);
    object->SetSuperGroupParams(params);
    system->AddCullObjectPresentation(std::make_shared<KxMapCullObjectPresentation>(object));
    return object;
  };
  const auto a = member(-0.7f), b = member(-0.6f), c = member(0.5f), d = member(0.6f);
  FramesDelivering(10);
  ASSERT_EQ(ListedGroups().size(), 2u);
  std::shared_ptr<KxMapCullObject> right, left;
  for (const Presentation& shown : system->Visible()) {
    if (shown->CullObjectModel()->IsGroupOf())
      (shown->CullObjectModel()->Members()->front().lock() == c ? right : left) = shown->CullObjectModel();
  }
  ASSERT_TRUE(right && left);

  d->SetRemoved(true);
  Frame();
  EXPECT_EQ(1, Listed(c)) << "in the frame its group breaks up";
  EXPECT_EQ(0, Listed(right));
  FramesDelivering(5);
  EXPECT_FALSE(system->SystemObjectMap().count(right)) << "never admitted or picked again";
  EXPECT_FALSE(PresentationOf(c)->IsGrouped());
  EXPECT_EQ(1, Listed(left));
  EXPECT_EQ(0, Listed(a));
  EXPECT_EQ(1u, system->GetGroupIconRenderData()->size()) << "kept for its live group";

  // Placing afresh takes every group out of the map; a host's annotation
  // comes back with its own presentation, which nothing stands for now.
  const Presentation own = PresentationOf(a);
  const Presentation leftIcon = PresentationOf(left);
  system->Reset(KxMapAnnotation3DLayers(), models, billboardLabels);
  system->AddCullObjectPresentation(own);
  Frames(5);
  EXPECT_TRUE(system->GetGroupIconRenderData()->empty());
  EXPECT_FALSE(leftIcon->IsVisible());
  EXPECT_EQ(1, Listed(a));
}

// Views share a tile's objects and group them each on its own. Once this
// view's scene has dropped the tile, its group icon leaves, though another
// view still shows the group.
TEST_F(IterativeCullTest, AGroupLeavesAViewThatDroppedItsMembersWhateverAnotherViewHolds) {
  auto params = std::make_shared<KxMapGroupIconParams>(conf, "traffic_annotation_group");
  const auto shared = AddTile(Kx::math::QuadCoord(3u, 5u, 12u));
  AddTile(Kx::math::QuadCoord(4u, 5u, 12u));
  auto other = std::make_shared<Kx::Test::OpenIterativeCullSystem>(conf, cameras, nullptr, nullptr);
  auto otherSet = std::make_shared<KxMapRenderSet>(*roadSet);
  auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) {
      Frame();
      Kx::Test::DeliverGroupIcons(*system);
      other->Update(show, otherSet, nullptr, nullptr, nullptr, kDt, true, true, models, billboardLabels,
                    eKxMapLoadedCriteria_Roads);
      Kx::Test::DeliverGroupIcons(*other);
    }
  };
  for (int i = 0; i < 2; ++i) Label(shared, -0.8f, -0.1f, -0.6f, 0.1f)->SetSuperGroupParams(params);
  frames(10);
  ASSERT_EQ(1u, ListedGroups().size()) << "the group shows for its members";
  const auto groupOf = [](Kx::Test::OpenIterativeCullSystem& view) {
    for (const auto& shown : view.Visible())
      if (shown->CullObjectModel()->IsGroupOf()) return shown;
    return Presentation();
  };
  const Presentation group = groupOf(*system);

  // The members' tile leaves this view's scene only.
  roadSet->erase(shared->GetTileId().GetQuadCoord());
  frames(10);
  EXPECT_TRUE(ListedGroups().empty());
  EXPECT_FALSE(group->IsVisible()) << "no group icon stands for members this view no longer has";
  EXPECT_FALSE(system->SystemObjectMap().count(group->CullObjectModel()));
  EXPECT_TRUE(groupOf(*other)) << "the other view still shows its group";
}

// Two overlapping objects of one super group whose first-ranked one has its
// point off screen (its bounds still on): their group icon stands on the
// other, whose point is seen. With both points off screen no icon would be
// seen, so none forms, and the rank decides between them as between any
// two.
TEST_F(IterativeCullTest, AGroupIconStandsOnTheFirstRankedMemberWhosePointIsOnScreen) {
  AddTile();
  auto objects = OfOneSuperGroup(*system, conf, {-1.05f, -0.8f});
  Frames(10);
  const auto icons = system->GetAndClearGroupIconsBuildData();
  ASSERT_TRUE(icons && icons->size() == 1);
  EXPECT_EQ((std::vector<std::shared_ptr<KxMapCullObject>>{objects[1], objects[0]}), icons->front().m_members);

  system = std::make_shared<Kx::Test::OpenIterativeCullSystem>(conf, cameras, nullptr, nullptr);
  objects = OfOneSuperGroup(*system, conf, {-1.05f, -1.2f});
  Frames(10);
  EXPECT_FALSE(system->GetAndClearGroupIconsBuildData());
  EXPECT_EQ(1, Listed(objects[0])) << "the first made ranks first";
  EXPECT_EQ(0, Listed(objects[1]));
  EXPECT_FALSE(PresentationOf(objects[1])->IsGrouped());
}

}  // namespace
