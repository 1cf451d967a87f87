// The iterative cull system over frames: its budgets, how overlapping labels
// settle, group icons of one super group, scene completeness and when its
// placement is final, and that a listed presentation is never listed twice.
#include "RenderEngine/Culling/KxMapIterativeCullSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "CullSystemFixture.h"
#include "RenderEngine/Builders/KxMapGroupIconBuilder.h"
#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Config/KxMapGroupIconParams.h"
#include "RenderEngine/Culling/KxMapGroupIcon.h"
#include "RenderEngine/Engine/KxMapSceneCompleteness.h"

using Kx::Test::CullSystemFixture;

namespace {

class IterativeCullTest : public CullSystemFixture {
 protected:
  // 21 labels on one spot, of which one shows, and a last with a spot of
  // its own, which the map walks last (in the tile's order).
  std::vector<std::shared_ptr<KxMapCullObject>> StackAndOne(const std::shared_ptr<KxMapTile>& tile) {
    std::vector<std::shared_ptr<KxMapCullObject>> objects;
    for (int i = 0; i < 21; ++i) objects.push_back(Label(tile, -0.2f, -0.2f, 0.2f, 0.2f));
    objects.push_back(Label(tile, 0.5f, 0.5f, 0.9f, 0.9f));
    return objects;
  }
};

TEST_F(IterativeCullTest, BudgetsSpendTheirRatesAndCarryTheRest) {
  AddTile();
  auto budgets = [this](int frames, float dt = kDt) {
    std::vector<unsigned> culls, adds;
    for (int i = 0; i < frames; ++i) {
      Frame(dt);
      culls.push_back(system->LastCullBudget());
      adds.push_back(system->LastAddBudget());
    }
    return std::make_pair(culls, adds);
  };
  const std::vector<unsigned> expectedCulls{0, 0, 1, 0, 0, 1}, expectedAdds{1, 2, 2, 1, 2, 2};
  EXPECT_EQ(std::make_pair(expectedCulls, expectedAdds), budgets(6));

  // dt 0 tests nothing and keeps the carries: the sequence goes on.
  budgets(1);
  EXPECT_EQ(std::make_pair(std::vector<unsigned>{0}, std::vector<unsigned>{0}), budgets(1, 0.0f));
  EXPECT_EQ(std::make_pair(std::vector<unsigned>{0, 1}, std::vector<unsigned>{2, 2}), budgets(2));

  // Rates below 1 test nothing; raised again they start afresh.
  conf->SetParam<double>("cull.culls_per_second", 0.5);
  conf->SetParam<double>("cull.adds_per_second", 0.5);
  EXPECT_EQ(std::make_pair(std::vector<unsigned>{0, 0}, std::vector<unsigned>{0, 0}), budgets(2));
  conf->SetParam<double>("cull.culls_per_second", 20.0);
  conf->SetParam<double>("cull.adds_per_second", 100.0);
  EXPECT_EQ(std::make_pair(expectedCulls, expectedAdds), budgets(6));
}

TEST_F(IterativeCullTest, TheHigherPriorityOfTwoOverlappingLabelsEndsShownWhicheverComesFirst) {
  for (bool firstWins : {true, false}) {
    SCOPED_TRACE(firstWins ? "the map offers the 5 first" : "the map offers the 4 first");
    system->Reset(KxMapAnnotation3DLayers(), models, billboardLabels);
    roadSet->clear();
    auto tile = AddTile();
    auto a = Label(tile, -0.2f, -0.2f, 0.2f, 0.2f, 0.0f);
    auto b = Label(tile, -0.1f, -0.1f, 0.3f, 0.3f, 0.0f);
    a->SetTransitionDuration(0.25f);
    b->SetTransitionDuration(0.25f);
    // The map walks by object identity.
    auto first = std::min(a, b), second = std::max(a, b);
    (firstWins ? first : second)->SetPriorityBias(5);
    (firstWins ? second : first)->SetPriorityBias(4);
    auto five = firstWins ? first : second, four = firstWins ? second : first;

    Frames(120);
    EXPECT_EQ(1u, system->Visible().count());
    EXPECT_EQ(1, Listed(five));
    EXPECT_TRUE(PresentationOf(five)->IsVisible());
    EXPECT_EQ(0.0f, PresentationOf(four)->Transition());
    EXPECT_TRUE(PresentationOf(four)->IsCulled());
  }
}

// Labels of equal priority: the same ones show whichever tile was made or
// placed first and however the objects lie in memory. The west tile ranks
// first, so its "Main Street" is the copy that shows (one per text), its
// "Elm Row" wins against the east tile's "Oak Lane", and of two overlapping
// labels within the west tile the one its data lists first stays. The east
// tile placed first gives way once the west one comes.
TEST_F(IterativeCullTest, EqualPrioritiesSettleByTheTilesDataWhicheverTileCameFirst) {
  conf->SetParam<double>("cull.culls_per_second", 100000.0);
  conf->SetParam<double>("cull.adds_per_second", 100000.0);
  struct Case {
    bool westMadeFirst;
    bool listedInIdentityOrder;
    bool oneFrameApart;
  };
  for (const Case& c : {Case{true, true, false}, Case{false, true, false}, Case{true, false, false},
                        Case{false, false, false}, Case{false, true, true}}) {
    SCOPED_TRACE(std::string(c.westMadeFirst ? "west" : "east") + " tile made first, " +
                 (c.listedInIdentityOrder ? "listed in identity order" : "listed against it") +
                 (c.oneFrameApart ? ", east tile placed first" : ", placed together"));
    system->Reset(KxMapAnnotation3DLayers(), models, billboardLabels);
    roadSet->clear();
    std::shared_ptr<KxMapTile> west, east;
    if (c.westMadeFirst) west = tiles.Make(Kx::math::QuadCoord(3u, 5u, 12u));
    east = tiles.Make(Kx::math::QuadCoord(4u, 5u, 12u));
    if (!c.westMadeFirst) west = tiles.Make(Kx::math::QuadCoord(3u, 5u, 12u));
    std::map<std::shared_ptr<KxMapCullObject>, std::string> names;
    auto label = [&](const std::shared_ptr<KxMapTile>& tile, float x0, float y0, float x1, float y1,
                     const char* text) {
      auto object = Kx::Test::RectObject(x0, y0, x1, y1, 3.0f, "street_labels");
      object->SetTileSpecific(tile->GetTileId().GetQuadCoord());
      object->SetCheckSum(KxMapCRC(text));
      object->SetTransitionDuration(0.0f);
      return object;
    };
    auto add = [&](const std::shared_ptr<KxMapTile>& tile, const std::shared_ptr<KxMapCullObject>& object,
                   const std::string& name) {
      tile->AddPointLabelCullObject(object);
      names[object] = name;
    };
    add(west, label(west, -0.9f, -0.05f, -0.5f, 0.05f, "Main Street"), "west Main Street");
    add(west, label(west, -0.2f, -0.05f, 0.2f, 0.05f, "Elm Row"), "Elm Row");
    auto ash = label(west, -0.5f, 0.5f, -0.1f, 0.6f, "Ash Way");
    auto fir = label(west, -0.4f, 0.5f, 0.0f, 0.6f, "Fir Way");
    const bool ashFirst = (ash < fir) == c.listedInIdentityOrder;
    add(west, ashFirst ? ash : fir, "first listed");
    add(west, ashFirst ? fir : ash, "second listed");
    add(east, label(east, 0.5f, -0.05f, 0.9f, 0.05f, "Main Street"), "east Main Street");
    add(east, label(east, -0.1f, -0.05f, 0.3f, 0.05f, "Oak Lane"), "Oak Lane");

    auto enter = [&](const std::shared_ptr<KxMapTile>& tile) {
      (*roadSet)[tile->GetTileId().GetQuadCoord()] =
          std::make_pair(tile, std::make_shared<std::list<RenderInstruction>>());
    };
    if (c.oneFrameApart) {
      enter(east);
      Frames(10);
    }
    enter(east);
    enter(west);
    Frames(10);
    std::set<std::string> shown;
    for (const Presentation& presentation : system->Visible()) {
      if (presentation && !presentation->IsCulled()) shown.insert(names[presentation->CullObjectModel()]);
    }
    EXPECT_EQ((std::set<std::string>{"west Main Street", "Elm Row", "first listed"}), shown);
  }
}

// Two host icons of equal priority overlap: the one of the lower id shows,
// whichever the host made first and whichever showed first (the other made
// and placed a while later).
TEST_F(IterativeCullTest, EqualHostIconsSettleByTheirIdsWhicheverCameFirst) {
  AddTile();
  for (const bool lowerFirst : {true, false}) {
    SCOPED_TRACE(lowerFirst ? "id 1 made and shown first" : "id 2 made and shown first");
    system = std::make_shared<Kx::Test::OpenIterativeCullSystem>(conf, cameras, nullptr, nullptr);
    std::map<unsigned long long, std::shared_ptr<KxMapCullObject>> icons;
    for (const unsigned long long id : lowerFirst ? std::vector<unsigned long long>{1, 2}
                                                  : std::vector<unsigned long long>{2, 1}) {
      auto icon = Kx::Test::AtPoint(id == 1 ? 0.0f : 0.05f, 0.0f, 0.1f);
      icon->SetPickable(std::make_shared<IKxMapEngine::Pickable>(id));
      system->AddCullObjectPresentation(std::make_shared<KxMapCullObjectPresentation>(icon));
      icons[id] = icon;
      Frames(120);
    }
    EXPECT_EQ(1, Listed(icons[1]));
    EXPECT_EQ(0, Listed(icons[2]));
  }
}

// A candidate that beats a shown object, by overlapping it or as a copy of
// its name that ranks first (the same priority, from a coarser tile that a
// zoom brought), is admitted, and what it beats leaves in the same frame:
// never are both placed, though re-tests come once a second.
TEST_F(IterativeCullTest, WhatANewcomerBeatsLeavesInTheFrameItIsAdmitted) {
  conf->SetParam<double>("cull.culls_per_second", 1.0);
  struct Case {
    const char* what;
    float shownPriority;
    unsigned newcomerLevel;  // the newcomer's tile; the shown one's is at level 12
    const char* text;        // both, or only the shown one when the newcomer has none
    float newcomerX;         // the newcomer's left edge; the shown one spans -0.2 to 0.2
  };
  for (const Case& c : {Case{"overlapping", 4, 12, nullptr, -0.1f}, Case{"a copy of higher priority", 4, 12, "Main Street", 0.5f},
                        Case{"a copy from a coarser tile", 5, 11, "Main Street", 0.5f},
                        Case{"an overlapping copy from a coarser tile", 5, 11, "Main Street", 0.0f}}) {
    SCOPED_TRACE(c.what);
    system->Reset(KxMapAnnotation3DLayers(), models, billboardLabels);
    roadSet->clear();
    auto shown = Label(AddTile(Kx::math::QuadCoord(3u, 5u, 12u)), -0.2f, -0.1f, 0.2f, 0.1f, c.shownPriority);
    if (c.text) shown->SetCheckSum(KxMapCRC(c.text));
    Frames(5);
    ASSERT_EQ(1, Listed(shown));
    auto newcomer = Label(AddTile(Kx::math::QuadCoord(1u, 2u, c.newcomerLevel)), c.newcomerX, -0.1f,
                          c.newcomerX + 0.3f, 0.1f, 5);
    if (c.text) newcomer->SetCheckSum(KxMapCRC(c.text));
    int framesBoth = 0;
    for (int frame = 0; frame < 120; ++frame) {
      Frame();
      const auto a = PresentationOf(shown), b = PresentationOf(newcomer);
      if (Listed(shown) && Listed(newcomer) && !a->IsCulled() && !b->IsCulled()) ++framesBoth;
    }
    EXPECT_EQ(0, framesBoth) << "frames with both placed";
    EXPECT_EQ(1, Listed(newcomer));
    EXPECT_EQ(0, Listed(shown));
    EXPECT_TRUE(PresentationOf(shown)->IsCulled());
  }
}

// Which copy of a name shows must not hang on whether a beaten label has
// left at its re-test before the first copy is tested (the budgets'
// phase): once the beaten label is gone, the copy that ranks first shows,
// whatever frames ran before a placement begun afresh.
TEST_F(IterativeCullTest, APlacementBegunAfreshEndsTheSameWhateverFramesRanBefore) {
  conf->SetParam<double>("cull.road_label_count", 1);
  auto tile = AddTile();
  auto beaten = Label(tile, -0.2f, -0.2f, 0.2f, 0.2f, 3);
  auto winner = Label(tile, 0.1f, 0.1f, 0.4f, 0.4f, 5);
  auto nearCopy = Label(tile, -0.5f, -0.3f, -0.1f, -0.1f, 2);
  auto farCopy = Label(tile, 0.5f, -0.8f, 0.9f, -0.6f, 2);
  nearCopy->SetCheckSum(KxMapCRC("Main Street"));
  farCopy->SetCheckSum(KxMapCRC("Main Street"));
  std::vector<std::vector<bool>> shown;
  for (int framesBefore = 0; framesBefore < 3; ++framesBefore) {
    Frames(framesBefore);
    system->Reset(KxMapAnnotation3DLayers(), models, billboardLabels);
    Frames(120);
    shown.push_back({Listed(beaten) == 1, Listed(winner) == 1, Listed(nearCopy) == 1, Listed(farCopy) == 1});
  }
  EXPECT_EQ(shown[0], (std::vector<bool>{false, true, true, false}));
  EXPECT_EQ(shown[1], shown[0]) << "one frame before";
  EXPECT_EQ(shown[2], shown[0]) << "two frames before";
}

// Objects of one super group, 0.4 wide, at these points less the pan (none
// by default), made in this order (so ranking in it), with their
// presentations in play.
std::vector<std::shared_ptr<KxMapCullObject>> OfOneSuperGroup(Kx::Test::OpenIterativeCullSystem& system,
                                                              const std::shared_ptr<KxMapConf>& conf,
                                                              const std::vector<float>& points,
                                                              std::shared_ptr<const float> pan = nullptr) {
  auto params = std::make_shared<KxMapGroupIconParams>(conf, "traffic_annotation_group");
  if (!pan) pan = std::make_shared<const float>(0.0f);
  std::vector<std::shared_ptr<KxMapCullObject>> objects;
  for (const float x : points) {
    std::shared_ptr<KxMapCullObject> made = std::make_shared<Kx::Test::PannedCullObject>(x, pan, 1.0f);
    made->AddRect(Kx::math::OrientedBoundingRect<float>(Kx::math::Point<3, float>(-0.2f, -0.1f, 0),
                                                        Kx::math::Point<3, float>(0.2f, 0.1f, 0)));
    made->SetImmunityEnabled(true);
    made->SetTransitionDuration(0.0f);
    made->SetSuperGroupParams(params);
    system.AddCullObjectPresentation(std::make_shared<KxMapCullObjectPresentation>(made));
    objects.push_back(made);
  }
  return objects;
}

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
  EXPECT_EQ((std::deque<std::shared_ptr<KxMapCullObject>>{listed, candidate}), icon.m_members);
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
  EXPECT_EQ((std::deque<std::shared_ptr<KxMapCullObject>>{objects[1], objects[0]}), icons->front().m_members);

  system = std::make_shared<Kx::Test::OpenIterativeCullSystem>(conf, cameras, nullptr, nullptr);
  objects = OfOneSuperGroup(*system, conf, {-1.05f, -1.2f});
  Frames(10);
  EXPECT_FALSE(system->GetAndClearGroupIconsBuildData());
  EXPECT_EQ(1, Listed(objects[0])) << "the first made ranks first";
  EXPECT_EQ(0, Listed(objects[1]));
  EXPECT_FALSE(PresentationOf(objects[1])->IsGrouped());
}

// A host's icon seen through a frustum camera, its point at depth z in
// front of the eye (negative) or behind it (positive).
class ThroughFrustum : public Kx::Test::TestCullObject {
 public:
  ThroughFrustum(float x, float z, float priority)
      : TestCullObject(Kx::math::Point3<double>(x, 0, 0), std::make_shared<KxMapCullPriority>(priority),
                       "point_labels", nullptr),
        m_z(z) {
    AddRect(Kx::math::OrientedBoundingRect<float>(Kx::math::Point<3, float>(-0.5f, -0.5f, 0),
                                                  Kx::math::Point<3, float>(0.5f, 0.5f, 0)));
    SetImmunityEnabled(true);
    SetTransitionDuration(0.0f);
    SetPickable(std::make_shared<IKxMapEngine::Pickable>(static_cast<unsigned long long>(priority)));
  }
  Kx::math::Matrix<float> ViewMatrix(const KxMapCamera&) const override {
    const auto at = GetPositionDM5();
    return Kx::math::Matrix<float>::buildTranslate({float(at[0]), float(at[1]), m_z});
  }
  Kx::math::Matrix<float> ProjectionMatrix(const KxMapCamera&) const override {
    return Kx::math::Matrix<float>::buildFrustum({-1, 1, -1, 1, 1, 100});
  }

 private:
  float m_z;
};

// What stands behind the eye, or nearer it than the near plane, is on no
// screen, though its bounds project mirrored or blown up onto it: it is
// never placed, and beats nothing they meet.
TEST_F(IterativeCullTest, AnObjectShortOfTheNearPlaneIsNeverPlaced) {
  AddTile();
  const auto behind = std::make_shared<ThroughFrustum>(-1.0f, 5.0f, 9.0f);
  const auto tooNear = std::make_shared<ThroughFrustum>(0.0f, -0.5f, 8.0f);
  const auto before = std::make_shared<ThroughFrustum>(1.0f, -5.0f, 1.0f);
  for (const auto& object : {behind, tooNear, before})
    system->AddCullObjectPresentation(std::make_shared<KxMapCullObjectPresentation>(object));
  Frames(60);
  EXPECT_EQ(0, Listed(behind));
  EXPECT_EQ(0, Listed(tooNear));
  EXPECT_EQ(1, Listed(before));
}

// A candidate that meets several shown objects loses to one that ranks
// before it, in whatever order the list holds them: it takes no place from
// the one it outranks.
TEST_F(IterativeCullTest, ACandidateMeetingSeveralShownObjectsLosesToOneRankingBeforeIt) {
  for (const bool firstListedFirst : {true, false}) {
    SCOPED_TRACE(firstListedFirst ? "listed in rank order" : "listed against it");
    system = std::make_shared<Kx::Test::OpenIterativeCullSystem>(conf, cameras, nullptr, nullptr);
    roadSet->clear();
    AddTile();
    auto objects = OfOneSuperGroup(*system, conf, {-0.9f, -0.5f, -0.7f});
    for (const auto& object : objects) object->SetSuperGroupParams(nullptr);
    objects[1]->SetPriorityBias(-1.0f);
    Frame(0.0f);
    for (const size_t shown : firstListedFirst ? std::vector<size_t>{0, 1} : std::vector<size_t>{1, 0}) {
      PresentationOf(objects[shown])->SetCulled(false);
      system->Visible().push_back(PresentationOf(objects[shown]));
    }
    Frame(0.0f);  // places the shown ones, testing nothing
    EXPECT_EQ(KxMapIterativeCullSystem::eSurvival_Rejected,
              system->SurvivesCulling(PresentationOf(objects[2]), system->FrameStyle()));
    EXPECT_EQ(1, Listed(objects[0]));
    EXPECT_EQ(1, Listed(objects[1]));
    EXPECT_EQ(0, Listed(objects[2]));
  }
}

// Labels switched off (their group, or their layer) while their tile stays
// in the scene are no candidates, yet stay in the placement: their tile
// hands them over every frame, and taking them out would leave new, untested
// presentations behind each time, so that the scene never completed.
TEST_F(IterativeCullTest, LabelsSwitchedOffStayPlacedOutOfPlayAndTheSceneCompletes) {
  auto tile = AddTile();
  auto label = Label(tile, -0.2f, -0.1f, 0.2f, 0.1f);
  label->SetAnnotationLayer(eKxMapLayer(5));
  Frames(5);
  ASSERT_EQ(1, Listed(label));
  for (const bool byGroup : {true, false}) {
    SCOPED_TRACE(byGroup ? "group off" : "layer off");
    if (byGroup) {
      system->EnableAnnotationByGroup("point_labels", false);
    } else {
      system->EnableLayer(eKxMapLayer(5), false);
    }
    const Presentation placed = PresentationOf(label);
    Frames(30);
    EXPECT_EQ(0, Listed(label));
    EXPECT_EQ(placed, PresentationOf(label)) << "the same presentation all along";
    EXPECT_TRUE(system->IsSceneComplete());
    if (byGroup) {
      system->EnableAnnotationByGroup("point_labels", true);
    } else {
      system->EnableLayer(eKxMapLayer(5), true);
    }
    Frames(5);
    EXPECT_EQ(1, Listed(label)) << "shown again once switched on";
  }
}

// A tile's labels built again and again on a still map (annotations
// reloaded, a style merged, glyphs recovered), each time replacing its list:
// the objects of the list replaced leave the placement, so each rebuild
// settles in as many frames as the first, and the placement holds no more.
TEST_F(IterativeCullTest, LabelsBuiltAgainOnAStillMapLeaveThePlacementWithTheirRebuild) {
  auto tile = AddTile();
  auto build = [&] {
    std::vector<std::shared_ptr<KxMapCullObject>> labels;
    for (int i = 0; i < 16; ++i) {
      const float x = -0.9f + 0.11f * i;
      labels.push_back(Label(tile, x, -0.05f, x + 0.1f, 0.05f));
    }
    return labels;
  };
  auto settle = [&] {
    int frames = 0;
    do {
      Frame();
    } while (!system->IsSceneComplete() && ++frames < 1000);
    return frames;
  };
  build();
  const int first = settle();
  const size_t objects = system->SystemObjectMap().size();
  ASSERT_EQ(16u, objects);
  std::vector<std::shared_ptr<KxMapCullObject>> labels;
  for (int rebuild = 1; rebuild <= 8; ++rebuild) {
    SCOPED_TRACE("rebuild " + std::to_string(rebuild));
    tile->ClearPointLabelCullObjects();
    labels = build();
    EXPECT_LE(settle(), first * 3 / 2) << "the first settled in " << first;
    EXPECT_EQ(objects, system->SystemObjectMap().size());
  }
  for (const auto& label : labels) EXPECT_EQ(1, Listed(label));
  EXPECT_EQ(16u, system->Visible().count());
}

TEST_F(IterativeCullTest, AHiddenListedLabelThatBeatsALaterOneStaysListedOnce) {
  auto tile = AddTile();
  auto strong = Label(tile, -0.2f, -0.2f, 0.2f, 0.2f, 5);
  auto weak = Label(tile, -0.1f, -0.1f, 0.3f, 0.3f, 4);
  Frame(0.0f);
  for (const auto& object : {strong, weak}) {
    PresentationOf(object)->SetCulled(false);
    system->Visible().push_back(PresentationOf(object));
  }
  Frame(0.0f);  // transitions up
  strong->SetDrawMe(false);
  EXPECT_FALSE(PresentationOf(strong)->IsVisible());
  EXPECT_EQ(KxMapIterativeCullSystem::eSurvival_Rejected,
            system->SurvivesCulling(PresentationOf(strong), system->FrameStyle()));
  for (int i = 0; i < 30; ++i) {
    Frame();
    ASSERT_LE(Listed(strong), 1) << "frame " << i;
  }
}

TEST_F(IterativeCullTest, TheSceneIsCompleteAfterOneSettledPassOverTheMap) {
  auto tile = AddTile();
  for (int i = 0; i < 4; ++i) Label(tile, 0.5f * i - 1, -0.1f, 0.5f * i - 0.9f, 0.1f);
  EXPECT_FALSE(system->IsSceneComplete());
  Frame();
  EXPECT_FALSE(system->IsSceneComplete()) << "the first frame starts the pass";
  int frames = 1;
  while (!system->IsSceneComplete() && frames < 20) {
    Frame();
    ++frames;
  }
  EXPECT_TRUE(system->IsSceneComplete());
  EXPECT_TRUE(system->IsTrafficComplete());
  EXPECT_LE(frames, 4) << "four candidates at one or two a frame";
  Frame(kDt, false);
  EXPECT_FALSE(system->IsSceneComplete());
  EXPECT_FALSE(system->IsTrafficComplete());
}

// With nothing to place (tiles without labels, or only ground where the
// source has no tiles) a settled scene completes as one with labels does:
// the empty map is passed over at once.
TEST_F(IterativeCullTest, ASettledSceneWithoutLabelsCompletes) {
  for (const bool withTile : {true, false}) {
    SCOPED_TRACE(withTile ? "a tile without labels" : "no tile to draw");
    system = std::make_shared<Kx::Test::OpenIterativeCullSystem>(conf, cameras, nullptr, nullptr);
    roadSet->clear();
    if (withTile) AddTile();
    Frame();
    EXPECT_FALSE(system->IsSceneComplete()) << "the first frame starts the pass";
    Frame();
    EXPECT_TRUE(system->IsSceneComplete());
    EXPECT_TRUE(system->IsTrafficComplete());
    Frame(kDt, false);
    EXPECT_FALSE(system->IsSceneComplete());
    Frame();
    Frame();
    EXPECT_TRUE(system->IsSceneComplete());
  }
}

// The placement and progress of each frame, as a view reports them to its
// completeness for a still camera over settled tiles; with `testNow` the
// completeness has the declutter make the tests it owes at once.
void Report(KxMapBaseCullSystem& system, KxMapSceneCompleteness& completeness, bool testNow = false) {
  KxMapSceneCompleteness::Frame frame;
  frame.tilesSettled = true;
  frame.workDone = true;
  const KxMapBaseCullSystem::Placement placement = system.GetPlacement();
  frame.placement = placement.signature;
  frame.fading = placement.fading;
  const KxMapBaseCullSystem::Progress progress = system.GetProgress();
  frame.declutterFrame = progress.frame;
  frame.testedIn = progress.TestedIn();
  if (!testNow) {
    completeness.Update(frame);
    return;
  }
  completeness.Update(
      frame, [&system] { return system.MakeOwedTests(); }, [&system] { system.SettleNow(); });
}

// At the built-in rates, a candidate or two a frame. The map walks its
// candidates by identity: the first takes the middle of the screen, the
// twenty after it lose to it, and the last has a spot of its own, so it shows
// only after a long run of tests that change nothing. The placement counts
// as final once every candidate was tested after its last change, within one
// pass of tests, and 200 frames on it is the same.
TEST_F(IterativeCullTest, ThePlacementIsFinalOnceEveryCandidateWasTestedAfterItsLastChange) {
  auto tile = AddTile();
  std::vector<std::shared_ptr<KxMapCullObject>> objects;
  for (int i = 0; i < 22; ++i) {
    objects.push_back(std::make_shared<Kx::Test::TestCullObject>(Kx::math::Point3<double>(0, 0, 0),
                                                                 std::make_shared<KxMapCullPriority>(1.0f),
                                                                 "point_labels", nullptr));
  }
  std::sort(objects.begin(), objects.end());
  for (const auto& object : objects) {
    const float x = object == objects.back() ? 0.7f : 0.0f;
    object->AddRect(Kx::math::OrientedBoundingRect<float>(Kx::math::Point<3, float>(x - 0.2f, x - 0.2f, 0),
                                                          Kx::math::Point<3, float>(x + 0.2f, x + 0.2f, 0)));
    object->SetImmunityEnabled(true);
    object->SetTileSpecific(tile->GetTileId().GetQuadCoord());
    object->SetTransitionDuration(0.0f);
    tile->AddPointLabelCullObject(object);
  }
  KxMapSceneCompleteness completeness;
  unsigned testsSinceChange = 0;
  for (int frame = 0; frame < 200 && !completeness.IsComplete(); ++frame) {
    const uint64_t before = system->GetPlacement().signature;
    Frame();
    const bool changed = system->GetPlacement().signature != before;
    testsSinceChange = changed ? 0 : testsSinceChange + system->LastAddBudget();
    Report(*system, completeness);
  }
  ASSERT_TRUE(completeness.IsComplete());
  EXPECT_EQ(1, Listed(objects.front()));
  EXPECT_EQ(1, Listed(objects.back()));
  EXPECT_EQ(2u, system->Visible().count());
  EXPECT_LE(testsSinceChange, 20u + 2u) << "one pass over the 20 candidates not shown, and a frame's tests";
  const uint64_t final = system->GetPlacement().signature;
  for (int frame = 0; frame < 200; ++frame) {
    Frame();
    Report(*system, completeness);
    ASSERT_TRUE(completeness.IsComplete()) << frame;
  }
  EXPECT_EQ(final, system->GetPlacement().signature);
}

// The same placement, the tests it owes made at once in the first still
// frame after each change: it is final in the second frame after its last
// change (the tests made at once may make it; the next frame draws it),
// and never before.
TEST_F(IterativeCullTest, ThePlacementIsFinalAFrameAfterItsLastChangeWhenItsTestsAreMadeAtOnce) {
  const auto objects = StackAndOne(AddTile());
  KxMapSceneCompleteness completeness;
  int framesSinceChange = 0;
  uint64_t before = system->GetPlacement().signature;
  for (int frame = 0; frame < 200 && !completeness.IsComplete(); ++frame) {
    Frame();
    Report(*system, completeness, true);
    const uint64_t after = system->GetPlacement().signature;
    if (completeness.IsComplete()) {
      EXPECT_EQ(2u, system->Visible().count()) << "complete before the last shows";
      EXPECT_EQ(before, after) << "complete in a frame that changed the placement";
    }
    framesSinceChange = after != before ? 0 : framesSinceChange + 1;
    before = after;
  }
  ASSERT_TRUE(completeness.IsComplete());
  EXPECT_EQ(1, Listed(objects.back()));
  EXPECT_LE(framesSinceChange, 2);
  for (int frame = 0; frame < 200; ++frame) {
    Frame();
    Report(*system, completeness, true);
    ASSERT_TRUE(completeness.IsComplete()) << frame;
  }
}

// The same labels: in a still view the tests the placement owes are made
// at once, for real where they change it, so it reaches its end in the
// first frames rather than as the budgets come round, and the same end.
TEST_F(IterativeCullTest, AStillViewReachesItsPlacementAtOnceNotAsTheBudgetsComeRound) {
  const auto objects = StackAndOne(AddTile());
  KxMapSceneCompleteness completeness;
  int frames = 0;
  while (frames < 200 && !completeness.IsComplete()) {
    Frame();
    Report(*system, completeness, true);
    ++frames;
  }
  ASSERT_TRUE(completeness.IsComplete());
  EXPECT_EQ(2u, system->Visible().count());
  EXPECT_EQ(1, Listed(objects.back()));
  EXPECT_LE(frames, 4) << "the first frame, the tests made at once, the change they made, its confirmation";
}

// Two names shown, the placement final; the host then rejects one's text:
// the placement is not final while that name shows, and is once its
// re-test has taken it away.
TEST_F(IterativeCullTest, ANameTheHostRejectsKeepsThePlacementFromFinalUntilItLeaves) {
  auto tile = AddTile();
  auto kept = Label(tile, -0.6f, -0.1f, -0.2f, 0.1f);
  auto rejected = Label(tile, 0.2f, -0.1f, 0.6f, 0.1f);
  kept->SetCheckSum(KxMapCRC::OfText("Elm Row"));
  rejected->SetCheckSum(KxMapCRC::OfText("Oak Lane"));
  KxMapSceneCompleteness completeness;
  for (int frame = 0; frame < 60 && !completeness.IsComplete(); ++frame) {
    Frame();
    Report(*system, completeness, true);
  }
  ASSERT_TRUE(completeness.IsComplete());
  ASSERT_EQ(2u, system->Visible().count());
  system->SetRejectionStrings({"Oak Lane"});
  int frames = 0;
  for (; frames < 600 && Listed(rejected); ++frames) {
    Frame();
    Report(*system, completeness, true);
    ASSERT_FALSE(completeness.IsComplete() && Listed(rejected)) << "final while the rejected name shows";
  }
  ASSERT_EQ(0, Listed(rejected));
  // Taken away by the tests made at once, it is drawn gone in the next
  // frame, which the one after confirms.
  for (int frame = 0; frame < 2; ++frame) {
    Frame();
    Report(*system, completeness, true);
  }
  EXPECT_TRUE(completeness.IsComplete());
  EXPECT_EQ(1, Listed(kept));
}

// Thirty names shown side by side, the placement final; the camera then
// pans them all off screen. None holds its place, with no contest to wait
// for: all leave in the next frame, not one at each re-test, and the still
// picture they leave is final at once.
TEST_F(IterativeCullTest, NamesTheCameraLeavesBehindLeaveTogetherAndThePictureIsFinalAtOnce) {
  auto pan = std::make_shared<float>(0.0f);
  std::vector<std::shared_ptr<KxMapCullObject>> names;
  for (int i = 0; i < 30; ++i) {
    auto name = std::make_shared<Kx::Test::PannedCullObject>(-0.9f + 0.06f * float(i), pan, 1.0f);
    name->AddRect(Kx::math::OrientedBoundingRect<float>(Kx::math::Point<3, float>(-0.02f, -0.02f, 0),
                                                        Kx::math::Point<3, float>(0.02f, 0.02f, 0)));
    name->SetImmunityEnabled(true);
    name->SetTransitionDuration(0.0f);
    system->AddCullObjectPresentation(std::make_shared<KxMapCullObjectPresentation>(name));
    names.push_back(name);
  }
  AddTile();
  KxMapSceneCompleteness completeness;
  for (int frame = 0; frame < 120 && !completeness.IsComplete(); ++frame) {
    Frame();
    Report(*system, completeness, true);
  }
  ASSERT_TRUE(completeness.IsComplete());
  ASSERT_EQ(30u, system->Visible().count());

  // The judge starts afresh with the pan, as a moved camera has it do.
  *pan = 5.0f;
  completeness = KxMapSceneCompleteness();
  Frame();
  Report(*system, completeness, true);
  EXPECT_EQ(0u, system->Visible().count()) << "names still listed off screen";
  int frames = 1;
  for (; frames < 120 && !completeness.IsComplete(); ++frames) {
    Frame();
    Report(*system, completeness, true);
  }
  EXPECT_LE(frames, 2) << "frames until the picture is final";
}

// A host's pins on a still map, decided only by the tests the view makes
// at once (no budgets): each change (a pin moved, hidden, shown again,
// switched off or on) leaves the placement a fresh placement of the same
// pins makes, and the tests it makes are those of what the change can
// touch, not of every pin.
class StillMapCullTest : public CullSystemFixture {
 protected:
  StillMapCullTest() : CullSystemFixture(R"({"cull": {"culls_per_second": 0, "adds_per_second": 0}})") {}

  // Frames, each with the tests made at once, until they change nothing.
  static void Settle(Kx::Test::OpenIterativeCullSystem& cull, const std::function<void()>& frame) {
    for (int i = 0; i < 50; ++i) {
      frame();
      if (!cull.SettleNow()) return;
    }
    ADD_FAILURE() << "no settled placement after 50 frames";
  }
  void Settle() {
    Settle(*system, [this] { Frame(); });
  }
  // The pins a fresh cull system shows for the pins as they stand now.
  std::set<KxMapCullObject*> FreshlyShown() {
    auto fresh = std::make_shared<Kx::Test::OpenIterativeCullSystem>(conf, cameras, nullptr, nullptr);
    for (const auto& pin : pins) fresh->AddCullObjectPresentation(std::make_shared<KxMapCullObjectPresentation>(pin));
    Settle(*fresh, [&] {
      fresh->Update(show, roadSet, nullptr, nullptr, nullptr, kDt, true, true, models, billboardLabels,
                    eKxMapLoadedCriteria_Roads);
    });
    return ShownBy(*fresh);
  }
  static std::set<KxMapCullObject*> ShownBy(Kx::Test::OpenIterativeCullSystem& cull) {
    std::set<KxMapCullObject*> shown;
    for (const auto& presentation : cull.Visible()) {
      if (!presentation->IsCulled()) shown.insert(presentation->CullObjectModel().get());
    }
    return shown;
  }
  void AddPins(int count, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> place(-0.9f, 0.9f), priority(0.0f, 3.0f);
    for (int i = 0; i < count; ++i) {
      auto pin = Kx::Test::AtPoint(place(random), place(random), 0.06f, priority(random), "poi_annotations");
      pin->SetPickable(std::make_shared<IKxMapEngine::Pickable>(i + 1));
      // Every fifth a copy of one name, of which only so many show.
      if (i % 5 == 0) pin->SetCheckSum(KxMapCRC("Depot"));
      system->AddCullObjectPresentation(std::make_shared<KxMapCullObjectPresentation>(pin));
      pins.push_back(pin);
    }
  }

  std::vector<std::shared_ptr<KxMapCullObject>> pins;
};

TEST_F(StillMapCullTest, EachChangeLeavesTheFreshPlacement) {
  AddTile();
  AddPins(300, 176);
  Settle();
  ASSERT_EQ(FreshlyShown(), ShownBy(*system));
  std::mt19937 random(1761);
  std::uniform_int_distribution<size_t> which(0, pins.size() - 1);
  std::uniform_real_distribution<float> step(-0.1f, 0.1f);
  for (int change = 0; change < 200; ++change) {
    const auto& pin = pins[which(random)];
    std::string what;
    switch (change % 4) {
      case 0: {
        const auto at = pin->GetPositionDM5();
        pin->SetPositionDM5(Kx::math::Point3<double>(at[0] + step(random), at[1] + step(random), 0.0));
        what = "moved";
        break;
      }
      case 1:
        pin->SetDrawMe(pin->IsHidden());
        what = "hidden or shown again";
        break;
      case 2:
        pin->SetEnabled(!pin->IsEnabled());
        what = "switched off or on";
        break;
      default:
        what = "nothing";
        break;
    }
    Settle();
    ASSERT_EQ(FreshlyShown(), ShownBy(*system)) << "change " << change << ": a pin " << what;
  }
}

TEST_F(StillMapCullTest, AMoveRetestsOnlyWhatItCanTouch) {
  AddTile();
  // 1,024 pins of 0.12 on a grid 0.07 apart: each overlaps its neighbours.
  for (int i = 0; i < 1024; ++i) {
    auto pin = Kx::Test::AtPoint(-1.1f + 0.07f * float(i % 32), -1.1f + 0.07f * float(i / 32), 0.06f, 1.0f,
                                 "poi_annotations");
    pin->SetPickable(std::make_shared<IKxMapEngine::Pickable>(i + 1));
    system->AddCullObjectPresentation(std::make_shared<KxMapCullObjectPresentation>(pin));
    pins.push_back(pin);
  }
  Settle();
  const uint64_t before = system->TestsMade();
  const auto& moved = pins[16 * 32 + 16];
  const auto at = moved->GetPositionDM5();
  moved->SetPositionDM5(Kx::math::Point3<double>(at[0] + 0.1, at[1], 0.0));
  Settle();
  EXPECT_LT(system->TestsMade() - before, 100u) << "tests made after one move among " << pins.size() << " pins";
  EXPECT_EQ(FreshlyShown(), ShownBy(*system));
}

}  // namespace
