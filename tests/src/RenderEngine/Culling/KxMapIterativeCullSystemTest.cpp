// The iterative cull system over frames: its budgets, how overlapping labels
// settle, what stands short of the near plane, and that a listed
// presentation is never listed twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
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

}  // namespace
