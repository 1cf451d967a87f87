// Group icons follow their members through the iterative cull system's
// frames, their icons delivered as the group-icon builder delivers them: a
// member under an icon that always shows is left to it, and the others
// group again once it is out of the way; group icons are never copies of
// one another, an icon stands on its lead wherever the host moves it, keeps
// showing while its count follows the members it holds, and a group whose
// members moved apart breaks up.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CullSystemFixture.h"
#include "RenderEngine/Builders/KxMapGroupIconBuilder.h"
#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/KxMapPickableGroupIcon.h"
#include "RenderEngine/Config/KxMapGroupIconParams.h"
#include "RenderEngine/Culling/KxMapGroupIcon.h"

namespace {

using Objects = std::vector<std::shared_ptr<KxMapCullObject>>;
// The pickable ids of a group's members, in member order.
using Ids = std::vector<unsigned long long>;

class GroupIconCullTest : public Kx::Test::CullSystemFixture {
 protected:
  // Group icons with a text of their style, as a host merges it.
  GroupIconCullTest() : CullSystemFixture(R"({"traffic_annotation_group": {"text": "+"}})") { AddTile(); }

  // A host's icon of the super group at (x, y) on the screen, `half` wide
  // either way; those made first rank first. Their ids count from 1.
  std::shared_ptr<KxMapCullObject> Member(float x, float y, float half = 0.1f) {
    auto object = Kx::Test::AtPoint(x, y, half);
    object->SetSuperGroupParams(params);
    object->SetPickable(std::make_shared<IKxMapEngine::Pickable>(++m_ids));
    system->AddCullObjectPresentation(std::make_shared<KxMapCullObjectPresentation>(object));
    return object;
  }

  // The group icons queued since the last call, delivered as the builder
  // delivers them; each icon made is kept once in `made`.
  void Deliver() {
    for (const auto& object : Kx::Test::DeliverGroupIcons(*system)) {
      if (std::find(made.begin(), made.end(), object) == made.end()) made.push_back(object);
    }
  }
  void Step(int frames) {
    for (int i = 0; i < frames; ++i) {
      Frame();
      Deliver();
    }
  }

  // The group objects listed, each by its members' ids.
  std::vector<Ids> ShownGroups() {
    std::vector<Ids> groups;
    for (const auto& members : ListedGroups()) {
      groups.emplace_back();
      for (const auto& member : members) groups.back().push_back(member ? member->GetPickable()->GetID() : 0);
    }
    return groups;
  }
  // The members' ids a tap with radius 0 at (x, y) on the screen finds in
  // group icons (the screen is 1080 x 1920).
  Ids TappedMembers(float x, float y) const {
    const auto pixelX = uint32_t((x + 1.0f) * 0.5f * 1080.0f), row = uint32_t((1.0f - y) * 0.5f * 1920.0f);
    Ids ids;
    for (const auto& hit : system->GetNearest(cameras->GetMasterCamera(), pixelX, row, 0.0f)) {
      const auto group = std::dynamic_pointer_cast<const KxMapPickableGroupIcon>(hit.m_pickable);
      if (!group) continue;
      for (const auto& member : group->GetMembers()) ids.push_back(member->GetID());
    }
    return ids;
  }
  std::shared_ptr<KxMapCullObject> ShownGroupObject() {
    for (const Presentation& shown : system->Visible()) {
      if (shown->CullObjectModel()->IsGroupOf()) return shown->CullObjectModel();
    }
    return nullptr;
  }

  std::shared_ptr<KxMapGroupIconParams> params =
      std::make_shared<KxMapGroupIconParams>(conf, "traffic_annotation_group");
  // Every group icon delivered, once each.
  Objects made;

  unsigned long long m_ids = 0;
};

// An icon that always shows comes over a group's lead but not the other
// member: the lead is left to it, the other member shows alone, and no group
// forms again while the icon shows over the lead. Once it has gone, or the
// host has moved it out of the way though it still shows, the two group
// again, as they would in a view that never saw it.
TEST_F(GroupIconCullTest, AGroupIconBeatenGivesItsMembersBack) {
  for (const bool moved : {false, true}) {
    SCOPED_TRACE(moved ? "the winner moved away" : "the winner gone");
    system = std::make_shared<Kx::Test::OpenIterativeCullSystem>(conf, cameras, nullptr, nullptr);
    made.clear();
    m_ids = 0;
    const auto a = Member(0.0f, 0.0f, 0.2f), b = Member(0.3f, 0.0f, 0.2f);
    Step(10);
    ASSERT_EQ(ShownGroups(), (std::vector<Ids>{{1, 2}}));
    auto accident = Kx::Test::AtPoint(-0.1f, 0.0f, 0.12f);
    accident->SetAlwaysShow(true);
    system->AddCullObjectPresentation(std::make_shared<KxMapCullObjectPresentation>(accident));
    Step(30);
    const size_t icons = made.size();
    Step(300);
    EXPECT_TRUE(ShownGroups().empty());
    EXPECT_EQ(1, Listed(accident));
    EXPECT_EQ(1, Listed(b)) << "the member the winner does not cover shows alone";
    EXPECT_EQ(0, Listed(a));
    EXPECT_EQ(icons, made.size()) << "no icon made again while the winner shows";

    if (moved) {
      accident->SetPositionDM5(Kx::math::Point3<double>(-0.8, 0.6, 0));
    } else {
      accident->SetEnabled(false);
    }
    Step(60);
    EXPECT_EQ(ShownGroups(), (std::vector<Ids>{{1, 2}}));
    EXPECT_EQ(moved ? 1 : 0, Listed(accident));
  }
}

// An icon that always shows stands where the group icon on the lead would
// stand, but clear of the lead itself and of the other member: the group
// stands on the other member, holding both, rather than on its lead under
// the icon that always shows.
TEST_F(GroupIconCullTest, AGroupStandsOnTheNextMemberWhereTheLeadsIconWouldBeCovered) {
  system->groupIconHalf = 0.2f;
  Member(0.0f, 0.0f);
  Member(0.15f, 0.0f);
  auto accident = Kx::Test::AtPoint(-0.15f, 0.15f, 0.03f);
  accident->SetAlwaysShow(true);
  system->AddCullObjectPresentation(std::make_shared<KxMapCullObjectPresentation>(accident));
  Step(30);
  EXPECT_EQ(ShownGroups(), (std::vector<Ids>{{2, 1}}));
  EXPECT_EQ(1, Listed(accident));
}

// Two groups of one style far apart both show, though their icons carry
// one text and the view shows one copy of a text.
TEST_F(GroupIconCullTest, GroupIconsAreNeverCopiesOfOneAnother) {
  conf->SetParam<double>("cull.road_label_count", 1.0);
  for (const float x : {-0.6f, -0.45f}) Member(x, 0.5f);
  for (const float x : {0.4f, 0.55f}) Member(x, -0.5f);
  Step(30);
  EXPECT_EQ(ShownGroups(), (std::vector<Ids>{{1, 2}, {3, 4}}));
}

// Members the host moves: together, the icon goes along on its lead; apart
// (east-west, north-south, diagonally), the group breaks up and each shows
// where it was put.
TEST_F(GroupIconCullTest, AGroupFollowsItsMembersAndBreaksUpWhenTheyMoveApart) {
  struct Move {
    const char* what;
    float dx, dy;  // of the first member each frame; the second moves the other way
  };
  for (const Move& move : {Move{"together east", 0.01f, 0.0f}, Move{"apart east-west", -0.01f, 0.0f},
                           Move{"apart north-south", 0.0f, 0.01f}, Move{"apart diagonally", -0.007f, 0.007f}}) {
    SCOPED_TRACE(move.what);
    const bool together = std::string(move.what).find("together") == 0;
    system = std::make_shared<Kx::Test::OpenIterativeCullSystem>(conf, cameras, nullptr, nullptr);
    made.clear();
    m_ids = 0;
    const auto a = Member(0.0f, 0.0f), b = Member(0.05f, 0.05f);
    Step(10);
    ASSERT_EQ(ShownGroups(), (std::vector<Ids>{{1, 2}}));
    for (int frame = 1; frame <= 40; ++frame) {
      const float ax = move.dx * frame, ay = move.dy * frame;
      a->SetPositionDM5(Kx::math::Point3<double>(ax, ay, 0));
      const float sign = together ? 1.0f : -1.0f;
      b->SetPositionDM5(Kx::math::Point3<double>(0.05f + sign * ax, 0.05f + sign * ay, 0));
      Step(1);
    }
    Step(30);
    if (together) {
      EXPECT_EQ(ShownGroups(), (std::vector<Ids>{{1, 2}}));
      ASSERT_TRUE(ShownGroupObject());
      EXPECT_EQ(a->GetPositionDM5(), ShownGroupObject()->GetPositionDM5()) << "on its lead";
      EXPECT_EQ(1u, made.size()) << "the same icon all along";
    } else {
      EXPECT_TRUE(ShownGroups().empty());
      EXPECT_EQ(1, Listed(a));
      EXPECT_EQ(1, Listed(b));
    }
  }
}

// The lead of three moves away from the other two: its own icon, which
// follows it, does not hold it in the group. It shows alone, and the two it
// left group again.
TEST_F(GroupIconCullTest, ALeadThatMovesAwayLeavesItsGroup) {
  const auto a = Member(0.0f, 0.0f), b = Member(0.05f, 0.05f), c = Member(0.1f, 0.0f);
  Step(30);
  ASSERT_EQ(ShownGroups(), (std::vector<Ids>{{1, 2, 3}}));
  for (int frame = 1; frame <= 40; ++frame) {
    a->SetPositionDM5(Kx::math::Point3<double>(-0.01f * frame, 0, 0));
    Step(1);
  }
  Step(30);
  EXPECT_EQ(ShownGroups(), (std::vector<Ids>{{2, 3}}));
  EXPECT_EQ(1, Listed(a));
}

// A member of three switched off or hidden by the host leaves its group at
// once: no tap on the icon finds it, the two left group on their own, and
// switched on again it joins them.
TEST_F(GroupIconCullTest, AMemberSwitchedOffOrHiddenLeavesItsGroup) {
  struct Change {
    const char* what;
    std::function<void(KxMapCullObject&, bool)> set;
  };
  const Change changes[] = {
      {"switched off", [](KxMapCullObject& object, bool on) { object.SetEnabled(on); }},
      {"hidden", [](KxMapCullObject& object, bool on) { object.SetDrawMe(on); }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    system = std::make_shared<Kx::Test::OpenIterativeCullSystem>(conf, cameras, nullptr, nullptr);
    made.clear();
    m_ids = 0;
    Member(0.0f, 0.0f);
    Member(0.05f, 0.05f);
    const auto c = Member(0.1f, 0.0f);
    Step(30);
    ASSERT_EQ(ShownGroups(), (std::vector<Ids>{{1, 2, 3}}));
    change.set(*c, false);
    EXPECT_EQ(TappedMembers(0.0f, 0.0f), (Ids{1, 2})) << "at once";
    Step(30);
    EXPECT_EQ(ShownGroups(), (std::vector<Ids>{{1, 2}}));
    EXPECT_EQ(0, Listed(c));
    change.set(*c, true);
    Step(30);
    EXPECT_EQ(ShownGroups(), (std::vector<Ids>{{1, 2, 3}})) << "back in";
  }
}

// A third icon meets the lead and joins the group: the same icon keeps
// showing in every frame, now holding three, and the text it draws is that
// of three once built (the text of two drawn until then).
TEST_F(GroupIconCullTest, AGroupIconKeepsShowingWhileItsCountFollowsItsMembers) {
  Member(0.0f, 0.0f);
  Member(0.15f, 0.0f);
  Step(10);
  ASSERT_EQ(1u, made.size());
  const auto icon = made.front();
  Member(-0.1f, 0.05f);
  Frame();
  EXPECT_EQ(1, Listed(icon)) << "holding three before their text is built";
  EXPECT_EQ(3u, icon->Members()->size());
  for (int frame = 0; frame < 30; ++frame) {
    Step(1);
    ASSERT_EQ(1, Listed(icon)) << "frame " << frame;
  }
  EXPECT_EQ(ShownGroups(), (std::vector<Ids>{{1, 2, 3}}));
  EXPECT_EQ(1u, made.size()) << "no icon made afresh";
  std::vector<uint32_t> counts;
  for (const auto& renderData : *system->GetGroupIconRenderData()) {
    for (const auto& text : *renderData->GetSegments().texts) {
      if (text.presentation && text.presentation->CullObjectModel() == icon) counts.push_back(text.members);
    }
  }
  EXPECT_EQ(counts, std::vector<uint32_t>{3}) << "one text drawn, of three";
}

// One group's count changes every frame while another's stays: each new
// text comes in a batch of its own, and the first batch lives on for the
// steady group's text. What the render data lists is what is drawn, one
// text a group, however many texts were renewed: none left behind in a
// batch kept for another's.
TEST_F(GroupIconCullTest, TheGroupIconRenderDataListsOnlyTheTextsDrawn) {
  Member(-0.5f, 0.0f);
  Member(-0.45f, 0.0f);
  const auto comer = Member(-0.4f, 0.0f);
  Member(0.5f, 0.0f);
  Member(0.55f, 0.05f);
  Step(10);
  auto groups = ShownGroups();
  std::sort(groups.begin(), groups.end());
  ASSERT_EQ(groups, (std::vector<Ids>{{1, 2, 3}, {4, 5}}));
  for (int frame = 1; frame <= 20; ++frame) {
    // In and out of the first group, a frame each.
    comer->SetPositionDM5(frame % 2 ? Kx::math::Point3<double>(-0.5, 0.6, 0) : Kx::math::Point3<double>(-0.4, 0, 0));
    Step(1);
  }
  ASSERT_GT(system->GetGroupIconRenderData()->size(), 1u) << "a batch kept for the steady group";
  Frame();
  size_t texts = 0;
  for (const auto& renderData : *system->GetGroupIconRenderData()) {
    for (const auto& text : *renderData->GetSegments().texts) {
      ++texts;
      EXPECT_TRUE(text.presentation) << "a text no longer drawn";
    }
  }
  EXPECT_EQ(2u, texts);
}

// A third icon meets the group's icon but neither member: it shows on its
// own beside the group, and neither changes from frame to frame.
TEST_F(GroupIconCullTest, AMemberThatMeetsOnlyTheIconShowsBesideIt) {
  Member(0.0f, 0.0f, 0.03f);
  Member(0.05f, 0.0f, 0.03f);
  Step(10);
  ASSERT_EQ(ShownGroups(), (std::vector<Ids>{{1, 2}}));
  const auto third = Member(-0.07f, 0.0f, 0.03f);
  Step(30);
  const size_t icons = made.size();
  for (int frame = 0; frame < 60; ++frame) {
    Step(1);
    ASSERT_EQ(ShownGroups(), (std::vector<Ids>{{1, 2}})) << "frame " << frame;
    ASSERT_EQ(1, Listed(third)) << "frame " << frame;
  }
  EXPECT_EQ(icons, made.size()) << "no icon made again";
}

// 400 vans parked on top of one another: grouping them tests pairs in step
// with the vans, not their square, whether the view draws group icons or
// not (its 3-D text off, no group can show and each van contests its place
// alone); and what shows then is vans that do not overlap.
TEST_F(GroupIconCullTest, ADepotIsGroupedInStepWithItsVansWhateverTheViewDraws) {
  for (const bool iconsDrawn : {true, false}) {
    SCOPED_TRACE(iconsDrawn ? "3-D text shown" : "3-D text off");
    conf->SetParam<bool>("view.defaults.show_3d_text", iconsDrawn);
    system->Reset(KxMapAnnotation3DLayers(), models, billboardLabels);
    Objects vans;
    for (int i = 0; i < 400; ++i) vans.push_back(Member(0.002f * float(i % 20), 0.002f * float(i / 20), 0.05f));
    const uint64_t before = system->GroupingMeetings();
    Step(1);
    EXPECT_LE(system->GroupingMeetings() - before, 4u * vans.size()) << "pairs tested in one frame";
    Step(60);
    if (iconsDrawn) {
      EXPECT_EQ(1u, ShownGroups().size());
      continue;
    }
    EXPECT_TRUE(ShownGroups().empty());
    std::vector<Presentation> shown;
    for (const auto& presentation : system->Visible()) {
      if (!presentation->IsCulled()) shown.push_back(presentation);
    }
    EXPECT_FALSE(shown.empty());
    for (const auto& a : shown) {
      for (const auto& b : shown) {
        if (a != b) EXPECT_FALSE(KxMapCullObjectPresentation::collide2D(a, b)) << "two vans shown one over another";
      }
    }
  }
}

}  // namespace
