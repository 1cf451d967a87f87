// The steps both cull systems share: harvesting by frame style and label
// zoom, layers, the vehicle layer off screen, Reset, the view settings that
// may be missing, picking and the removal of the host's annotations.
#include "RenderEngine/Culling/KxMapBaseCullSystem.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <deque>
#include <functional>
#include <optional>
#include <utility>

#include "CullSystemFixture.h"
#include "RenderEngine/Builders/KxMapBillboardLabelBuilder.h"
#include "RenderEngine/Builders/KxMapFlatFeatureLabelBuilder.h"
#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/KxMapPickableGroupIcon.h"
#include "RenderEngine/Config/KxMapAnnotationParams.h"
#include "RenderEngine/Config/KxMapBillboardParams.h"
#include "RenderEngine/Overlays/KxMapAnnotation3D.h"
#include "RenderEngine/Overlays/KxMapAnnotationModel.h"
#include "RenderEngine/Overlays/KxMapAnnotationUtils.h"
#include "RenderEngine/Culling/KxMapCullImmunities.h"
#include "RenderEngine/Proxy/KxMapLabel.h"
#include "RenderEngine/Proxy/KxMapRoadAnchors.h"
#include "foundation/Math/GlobalGrid.h"
#include "support/LogCapture.h"

using Kx::Test::CullSystemFixture;
using Kx::Test::RectObject;

namespace {

// Adds nothing to the shared fixture; it only gives these tests a suite name of their own.
class BaseCullTest : public CullSystemFixture {};

// One system goes through four independent stages here. The later stages put presentations into
// the system by hand and call the tests directly, so they do not depend on which labels the
// earlier frames happened to admit.
TEST_F(BaseCullTest, HarvestingLayersAndTheVehicleLayer) {
  auto tile = AddTile();
  // A 2D-only object waits for the first 2D frame.
  auto flat = Label(tile, -0.1f, -0.1f, 0.1f, 0.1f);
  flat->SetProjectionStyle(eKxMapProjectionStyle_2D);
  // The frame is 3D from the switch declination on.
  conf->SetParam<double>("text.switch_2d_3d_declination", -100.0);
  // The switch is compared with the camera's declination, so -100 and 100 lie on either side of
  // the test camera and force each style in turn. No Reset comes between the change and the next
  // FrameStyle call: the setting takes effect on a running system.
  ASSERT_EQ(eKxMapProjectionStyle_3D, system->FrameStyle());
  Frame();
  EXPECT_FALSE(PresentationOf(flat));
  conf->SetParam<double>("text.switch_2d_3d_declination", 100.0);
  ASSERT_EQ(eKxMapProjectionStyle_2D, system->FrameStyle());
  Frame();
  EXPECT_TRUE(PresentationOf(flat));

  // Flat labels built at zoom 14 persist within 2.1 zoom levels.
  auto lines = AddTile(Kx::math::QuadCoord(4u, 5u, 12u));
  lines->SetFlatLabelRenderData(std::make_shared<KxMapRenderData<KxMapFlatFeatureLabelBuilder>>(), nullptr, 14.0f);
  auto line = RectObject(0, 0, 0.1f, 0.1f);
  lines->AddFlatLabelCullObject(line);
  // Distances from the build zoom of 14: 16.0 is 2.0 away and kept, while 16.2 and 11.8 are both
  // 2.2 away and stale, one on each side. The values keep 0.1 clear of the limit, so float
  // rounding cannot decide a row.
  const struct {
    float zoom;
    bool stale;
  } zooms[] = {{16.0f, false}, {16.2f, true}, {11.8f, true}};
  for (const auto& z : zooms) {
    // The first row gives the line a presentation and the later two expect none, so each row
    // starts from a reset system.
    system->Reset();
    // Harvesting reports what is stale through its return value and creates presentations as a
    // side effect. The two checks below tie these together: a stale label is reported and gets no
    // presentation.
    const auto stale = system->HarvestTileCullObjects(roadSet, nullptr, eKxMapProjectionStyle_2D, z.zoom);
    EXPECT_EQ(z.stale ? 1u : 0u, stale.size()) << z.zoom;
    EXPECT_EQ(!z.stale, static_cast<bool>(PresentationOf(line))) << z.zoom;
  }

  // A disabled layer fails both tests; layers never named stay enabled.
  auto five = Label(tile, -0.1f, -0.1f, 0.1f, 0.1f);
  five->SetAnnotationLayer(eKxMapLayer(5));
  auto presentation = Kx::Test::Place(five);
  // Set to not culled beforehand, so the IsCulled check further down shows that StillVisible
  // itself marked it.
  presentation->SetCulled(false);
  system->AddCullObjectPresentation(presentation);
  // StillVisible takes a position in the visible list, so the presentation is appended by hand,
  // without running a frame. The last element is then the one under test.
  system->Visible().push_back(presentation);
  EXPECT_TRUE(system->InThisScene(five, roadSet, nullptr, nullptr, system->Layers()));
  system->EnableLayer(eKxMapLayer(5), false);
  EXPECT_FALSE(system->IsLayerEnabled(eKxMapLayer(5)));
  EXPECT_TRUE(system->IsLayerEnabled(eKxMapLayer(4)));
  EXPECT_FALSE(system->InThisScene(five, roadSet, nullptr, nullptr, system->Layers()));
  // The re-test of a shown object does more than answer: when it fails, the presentation is also
  // marked culled.
  EXPECT_FALSE(system->StillVisible(std::prev(system->Visible().end()), eKxMapProjectionStyle_2D, roadSet, nullptr,
                                    nullptr, system->Layers()));
  EXPECT_TRUE(presentation->IsCulled());

  // Off screen only the vehicle layer stays.
  for (eKxMapLayer layer : {eKxMapLayer(2), eKxMapLayer_Vehicle}) {
    // The screen runs from -1 to 1, so a rectangle from 3 to 4 is well outside it, whatever small
    // margin the screen test allows.
    auto away = RectObject(3, 3, 4, 4);
    away->SetAnnotationLayer(layer);
    auto shown = Kx::Test::Place(away);
    shown->SetCulled(false);
    system->AddCullObjectPresentation(shown);
    system->Visible().push_back(shown);
    // Both layers fail the plain screen test. The difference in the next check therefore comes
    // from the layer alone.
    EXPECT_FALSE(system->OnScreen(shown));
    EXPECT_EQ(layer == eKxMapLayer_Vehicle, system->StillVisible(std::prev(system->Visible().end()),
                                                                 eKxMapProjectionStyle_2D, roadSet, nullptr,
                                                                 nullptr, system->Layers()))
        << layer;
  }
}

TEST_F(BaseCullTest, ResetEmptiesTheListAndTheMapAndEnablesEveryGroup) {
  auto tile = AddTile();
  auto label = Label(tile, -0.1f, -0.1f, 0.1f, 0.1f);
  Frames(2);
  // Held here because Reset empties the map, after which the old presentation could no longer be
  // looked up to see that it was culled.
  const auto shown = PresentationOf(label);
  ASSERT_EQ(1, Listed(label));
  system->EnableAnnotationByGroup("point_labels", false);
  const int group = system->Immunities()->GetGroupId("point_labels", conf);
  EXPECT_FALSE(system->Immunities()->IsEnabled(group));
  system->EnableLayer(eKxMapLayer(3), false);
  system->SetRejectionStrings({"Main Street"});

  // This form of Reset refills the map from the annotation containers it is given. They hold
  // nothing here, so the map is expected to be empty until the next frame harvests the tile.
  system->Reset(KxMapAnnotation3DLayers(), models, billboardLabels);
  EXPECT_TRUE(system->Visible().empty());
  EXPECT_TRUE(system->SystemObjectMap().empty());
  EXPECT_TRUE(shown->IsCulled());
  // The group id is looked up again by name rather than reusing `group`, so the check does not
  // rely on ids outliving the Reset.
  EXPECT_TRUE(system->Immunities()->IsEnabled(system->Immunities()->GetGroupId("point_labels", conf)));
  EXPECT_FALSE(system->IsLayerEnabled(eKxMapLayer(3))) << "layers stay";
  EXPECT_TRUE(system->IsRejected(KxMapCRC::OfText("Main Street"))) << "rejections stay";
  Frames(2);
  EXPECT_EQ(1, Listed(label)) << "culling starts afresh";
}

// Rejection compares checksums: the label is given only the checksum of the text, never the text
// itself.
TEST_F(BaseCullTest, RejectedTextsNeverShow) {
  auto tile = AddTile();
  auto label = Label(tile, -0.1f, -0.1f, 0.1f, 0.1f);
  label->SetCheckSum(KxMapCRC::OfText("Main Street"));
  system->SetRejectionStrings({"Main Street"});
  Frames(3);
  EXPECT_EQ(0, Listed(label));
  // Each call replaces the whole set of rejected texts, so an empty one lifts the earlier
  // rejection, and the waiting label is admitted without a Reset.
  system->SetRejectionStrings({});
  Frames(3);
  EXPECT_EQ(1, Listed(label));
}

// A shown label's re-test holds it to what admitted it: rejected by the host
// after it showed, or moved to 5,000 units from the camera with a cull
// distance of 1,000, it is culled and fades out as any culled label.
TEST_F(BaseCullTest, AShownLabelLeavesOnceItsTextIsRejectedOrItIsBeyondItsCullDistance) {
  const auto eye = cameras->GetMasterCamera().GetOrigin().Raw();
  const struct {
    const char* name;
    std::function<void(KxMapCullObject&)> change;
  } cases[] = {
      {"rejected", [this](KxMapCullObject&) { system->SetRejectionStrings({"Main Street"}); }},
      {"too far",
       [&eye](KxMapCullObject& object) {
         object.SetPositionDM5(Kx::math::DM5Position(eye[0] + 5000, eye[1], eye[2]));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Rejections outlive Reset, so those of the previous case have to be cleared separately or the
    // new label would never show.
    system->SetRejectionStrings({});
    system->Reset(KxMapAnnotation3DLayers(), models, billboardLabels);
    // Drops the previous case's tile; otherwise its label, with the same place and text, would be
    // harvested again and compete with the new one.
    roadSet->clear();
    auto label = Label(AddTile(), -0.1f, -0.1f, 0.1f, 0.1f);
    label->SetCheckSum(KxMapCRC::OfText("Main Street"));
    label->SetCullDistance(1000);
    label->SetPositionDM5(Kx::math::DM5Position(eye[0] + 500, eye[1], eye[2]));
    // A transition that lasts is needed to tell fading from vanishing; with a duration of 0 the
    // label would be gone at once and the check on a partial transition could not hold.
    label->SetTransitionDuration(0.25f);
    // Long enough for the label to be admitted and to finish fading in, which the assertion on a
    // transition of 1 confirms before anything is changed.
    Frames(30);
    ASSERT_EQ(1, Listed(label));
    const auto shown = PresentationOf(label);
    ASSERT_EQ(1.0f, shown->Transition());

    c.change(*label);
    int frames = 0;
    // The bound of 600 only stops the loop if the label never leaves; the real limit is the 3
    // frames checked below.
    for (; frames < 600 && Listed(label) != 0; ++frames) Frame();
    EXPECT_EQ(0, Listed(label));
    EXPECT_LE(frames, 3) << "the next re-test";
    EXPECT_TRUE(shown->IsCulled());
    // Leaving the list and fading out are separate: the label is no longer listed while its
    // transition is still above 0, and further frames bring it down to 0.
    EXPECT_GT(shown->Transition(), 0.0f) << "fading, not gone at once";
    Frames(30);
    EXPECT_EQ(0.0f, shown->Transition());
    EXPECT_EQ(0, Listed(label)) << "nor admitted again";
  }
}

// A label with a cull distance of 5,000 units, 140 units across the 180th
// meridian from the camera (from either side), shows as the same label
// beside Greenwich does; 6,000 units away it shows on neither.
TEST_F(BaseCullTest, ACullDistanceReachesAcrossThe180thMeridianAsAtGreenwich) {
  // For the first row the plain difference in x is the world's size less 140, far beyond 5,000,
  // yet the label is 60 + 80 = 140 units away across the seam. A distance taken without wrapping
  // would hide it. In the last row 60 + 5,940 = 6,000 exceeds the limit on either path.
  const double world = Kx::math::grid::Size;
  const double y = cameras->GetMasterCamera().GetOrigin().Y();
  const struct {
    double eye, label;  // x
    bool shown;
  } cases[] = {{world - 60, 80, true}, {60, world - 80, true}, {world - 60, 5940, false}};
  for (const auto& c : cases) {
    // The second pass moves camera and label half a world together. Their separation stays the
    // same but the seam no longer lies between them, so both passes must give the same answer.
    for (const double shift : {0.0, -world / 2}) {
      // With the shift applied an x can become negative, for example 80 less half the world, so
      // both are wrapped back into the grid before use.
      const double eye = Kx::math::globalWrapPoint(Kx::math::Point3<double>(c.eye + shift, 0, 0))[0];
      const double at = Kx::math::globalWrapPoint(Kx::math::Point3<double>(c.label + shift, 0, 0))[0];
      SCOPED_TRACE("camera at x " + std::to_string(eye) + ", label at x " + std::to_string(at));
      cameras->SetPosition(Kx::math::DM5Position(eye, y, 0));
      cameras->Update(0, nullptr);
      system->Reset(KxMapAnnotation3DLayers(), models, billboardLabels);
      roadSet->clear();
      auto label = Label(AddTile(), -0.1f, -0.1f, 0.1f, 0.1f);
      label->SetCullDistance(5000);
      label->SetPositionDM5(Kx::math::DM5Position(at, y, 0));
      Frames(30);
      EXPECT_EQ(c.shown ? 1 : 0, Listed(label));
    }
  }
}

TEST(BaseCullSettingsTest, SettingsTheViewDocumentTookAwayReadTheirBuiltInValues) {
  // Must exist before the configuration and the system are built: the keys are looked for right
  // after construction, before any frame runs.
  Kx::Test::LogCapture log;
  // Each setting is given a list where a single number or flag is expected, so it is present but
  // cannot be read as its type. The system then has to fall back to its built-in value and log the
  // key.
  auto conf = Kx::Test::MakeViewConf(R"({"text": {"switch_2d_3d_declination": [1],
      "visibility_fraction_3d": [1], "flat_label_persistence_zoom_range": [1]},
      "view": {"danger_cone": {"enabled": [1]}, "defaults": {"cull_by_near": [1]}},
      "cull": {"culls_per_second": [1], "adds_per_second": [1]}})");
  std::shared_ptr<KxMapCameraManager> cameras(Kx::Test::MakeCameraManager(conf).release());
  Kx::Test::OpenIterativeCullSystem system(conf, cameras, nullptr, nullptr);
  for (const char* key :
       {"text.switch_2d_3d_declination", "text.visibility_fraction_3d", "text.flat_label_persistence_zoom_range",
        "view.danger_cone.enabled", "view.defaults.cull_by_near", "cull.culls_per_second", "cull.adds_per_second"}) {
    EXPECT_TRUE(log.Contains(key)) << key;
  }
  // The expected style is worked out from the camera's own declination, so the check holds for
  // whatever angle the fixture uses. A declination of exactly -70 counts as 3D.
  EXPECT_EQ(cameras->GetMasterCamera().GetDeclination() >= -70.0f ? eKxMapProjectionStyle_3D
                                                                   : eKxMapProjectionStyle_2D,
            system.FrameStyle())
      << "-70";
  // The rectangle starts at 1.05, past the screen's edge at 1 but inside 1.1, so it passes only
  // with the built-in margin in force.
  EXPECT_TRUE(system.OnScreen(Kx::Test::Place(RectObject(1.05f, 0, 1.2f, 0.1f)))) << "1.1";
}

TEST_F(BaseCullTest, PickingFindsShownObjectsNearestFirst) {
  auto tile = AddTile();
  // The screen is 1080 x 1920: its centre is the pixel (540, 960).
  auto centre = Label(tile, -0.05f, -0.05f, 0.05f, 0.05f);
  // In pixels this spans x 810 to 864, as (0.5 + 1) * 540 = 810, while the centre label spans 513
  // to 567.
  auto right = Label(tile, 0.5f, -0.05f, 0.6f, 0.05f);
  auto hidden = Label(tile, -0.5f, -0.05f, -0.4f, 0.05f);
  hidden->SetEnabled(false);
  Frames(4);
  ASSERT_EQ(2u, system->Visible().count());
  const KxMapCamera& camera = cameras->GetMasterCamera();

  // Hits are matched to the labels by pickable pointer, not by id, since all three pickables are
  // made with id 0. The order of the hits is kept, which the nearest-first checks depend on.
  auto pickables = [&](uint32_t x, uint32_t y, float radius) {
    std::vector<const KxMapCullObject*> found;
    for (const auto& hit : system->GetNearest(camera, x, y, radius)) {
      for (const auto& object : {centre, right, hidden})
        if (object->GetPickable() == hit.m_pickable) found.push_back(object.get());
    }
    return found;
  };
  for (const auto& object : {centre, right, hidden})
    object->SetPickable(std::make_shared<IKxMapEngine::Pickable>(0));
  EXPECT_EQ(std::vector<const KxMapCullObject*>{centre.get()}, pickables(540, 960, 0.0f));
  // Pixel 600 is 33 beyond the centre label's right edge at 567, and a radius of 0 accepts only a
  // point inside the rectangle.
  EXPECT_TRUE(pickables(540 + 60, 960, 0.0f).empty()) << "outside, radius 0";
  // Pixel 740 is 70 from the right label's edge at 810 and 173 from the centre label's at 567, so
  // the right one comes first. The disabled label is missing despite the wide radius.
  EXPECT_EQ((std::vector<const KxMapCullObject*>{right.get(), centre.get()}), pickables(540 + 200, 960, 1000.0f))
      << "nearest first";
  EXPECT_EQ((std::vector<const KxMapCullObject*>{centre.get(), right.get()}), pickables(540, 960, 1000.0f));
  EXPECT_TRUE(system->GetNearest(camera, 540, 2500, 1e9f).empty()) << "below the screen";

  // A group icon's pickable lists the members it stands for: alive and in
  // play.
  auto group = std::make_shared<KxMapPickableGroupIcon>();
  centre->SetPickable(group);
  auto member = RectObject(0, 0, 1, 1);
  member->SetPickable(std::make_shared<IKxMapEngine::Pickable>(0));
  // Adding a presentation is what puts this member in play. The next one added never gets a
  // presentation, so it must not be listed.
  system->AddCullObjectPresentation(Kx::Test::Place(member));
  centre->AddMember(member);
  centre->AddMember(RectObject(0, 0, 1, 1));
  {
    // The scope drops the test's own reference to this member before the pick, leaving a member
    // that is no longer alive.
    auto gone = RectObject(0, 0, 1, 1);
    centre->AddMember(gone);
  }
  // The members were added to the cull object, not to the pickable, so the pick has to come first:
  // it brings the pickable's list up to date for the check below.
  ASSERT_EQ(1u, system->GetNearest(camera, 540, 960, 0.0f).size());
  EXPECT_EQ(KxMapPickableGroupIcon::Members{member->GetPickable()}, group->GetMembers());
}

class RemoveAnnotationTest : public CullSystemFixture {
 protected:
  std::shared_ptr<KxMapAnnotation3D> Make3D() {
    KxMapAnnotationParams params(nullptr, "", 0);
    params.SetAnnotationLayer(eKxMapLayer(1)).SetIconWidth(32).SetIconHeight(32);
    return std::make_shared<KxMapAnnotation3D>(nullptr, params, nullptr, nullptr, "");
  }

  // Removes through the same containers that Reset was given and hands the id back, so that a
  // caller can check it no longer resolves.
  KxMapAnnotationUtils::AnnotationId Remove(KxMapAnnotationUtils::AnnotationId id, bool expected) {
    EXPECT_EQ(expected, system->RemoveAnnotation(id, utils, annotations3D, models, billboardLabels));
    return id;
  }

  std::shared_ptr<KxMapAnnotationUtils> utils = std::make_shared<KxMapAnnotationUtils>();
  KxMapAnnotation3DLayers annotations3D;
};

TEST_F(RemoveAnnotationTest, RemovedAnnotationsLeaveTheirContainersAndCulling) {
  const auto icon = Make3D();
  // The 3D annotations are kept by layer and then by texture; this icon has none, so it goes under
  // the null texture.
  annotations3D[eKxMapLayer(1)][nullptr].insert(icon);
  const auto model = std::make_shared<KxMapAnnotationModel>(Kx::math::Point3<double>(1, 2, 3), eKxMapLayer(1));
  model->SetCullObject(RectObject(0, 0, 1, 1));
  models[eKxMapLayer(1)].insert(model);
  std::weak_ptr<Kx::Graphics::RenderInterface> noDevice;
  // No glyph server: the label never gets render data.
  const auto label = std::make_shared<KxMapBillboardLabelBuilder>(
      noDevice, nullptr, std::make_shared<KxMapLabel>("billboard_labels.default", "Sign", Kx::math::Point3<double>()),
      KxMapBillboardParams(conf, "billboard_labels.default", 0));
  ASSERT_TRUE(label->CullPresentation());
  ASSERT_FALSE(label->GetRenderData());
  billboardLabels[eKxMapLayer(2)].insert(label);
  // Brings the cull object of each container's annotation into the map, three in all. The removals
  // below then take them out one at a time.
  system->Reset(annotations3D, models, billboardLabels);
  ASSERT_EQ(3u, system->SystemObjectMap().size());

  // An id made for a null annotation stands for nothing in the containers, so removal reports
  // false and leaves the map untouched.
  const auto unknown = utils->CreateAnnotationId(std::shared_ptr<KxMapAnnotation3D>());
  Remove(unknown, false);
  EXPECT_EQ(3u, system->SystemObjectMap().size());

  // Fetched before the removal, as the object itself is the key that must be gone from the map
  // afterwards.
  const auto iconObject = icon->CullPresentation()->CullObjectModel();
  const auto iconId = Remove(utils->CreateAnnotationId(icon), true);
  EXPECT_TRUE(annotations3D[eKxMapLayer(1)].empty()) << "the emptied texture entry goes";
  EXPECT_FALSE(system->SystemObjectMap().count(iconObject));
  EXPECT_FALSE(utils->IdToAnnotation3D(iconId));

  Remove(utils->CreateAnnotationId(model), true);
  EXPECT_TRUE(models[eKxMapLayer(1)].empty());
  EXPECT_FALSE(system->SystemObjectMap().count(model->GetCullObject()));

  const auto labelObject = label->CullPresentation()->CullObjectModel();
  Remove(utils->CreateAnnotationId(label), true);
  EXPECT_TRUE(billboardLabels[eKxMapLayer(2)].empty()) << "even without render data";
  EXPECT_FALSE(system->SystemObjectMap().count(labelObject));
  EXPECT_TRUE(system->SystemObjectMap().empty());

  // A model whose object is not culled is still removed, and says so.
  const auto idle = std::make_shared<KxMapAnnotationModel>(Kx::math::Point3<double>(1, 2, 3), eKxMapLayer(1));
  // Added after the Reset and without a cull object, so culling knows nothing of it; success here
  // comes from the container alone.
  models[eKxMapLayer(1)].insert(idle);
  const auto idleId = Remove(utils->CreateAnnotationId(idle), true);
  EXPECT_TRUE(models[eKxMapLayer(1)].empty());
  EXPECT_FALSE(utils->IdToAnnotationModel(idleId));
}

}  // namespace

// A tile's road label, made while no view followed the vehicle, stands
// halfway along its road; at rest it stands at the end nearer the vehicle a
// following view reports, and halfway again once none follows. Two views
// share the label: the one that moves it second learns of the move too.
TEST_F(BaseCullTest, ARoadLabelStandsForTheVehicleInEveryViewSharingIt) {
  auto tile = AddTile();
  const Kx::math::Point3d origin = tile->GetOrigin();
  // The road is an L of two 100-unit legs, 200 long in all, so halfway along it is the corner at
  // (100, 0).
  const std::deque<Kx::math::Point<3, double> > road = {
      Kx::math::Point3d(0.0, 0.0, 0.0), Kx::math::Point3d(100.0, 0.0, 0.0), Kx::math::Point3d(100.0, 100.0, 0.0)};
  const KxMapRoadAnchors anchors(road, origin);
  auto label = std::make_shared<KxMapBillboardLabelCullObject>(anchors.At(std::nullopt), 1.0f, "billboard");
  label->SetRoadAnchors(anchors);
  label->SetTileSpecific(tile->GetTileId().GetQuadCoord());
  auto other = std::make_shared<Kx::Test::OpenIterativeCullSystem>(conf, cameras, nullptr, nullptr);
  // Each view gets a presentation of its own, but both presentations share the one label and
  // therefore its position.
  for (auto* view : {system.get(), other.get()}) view->AddCullObjectPresentation(Kx::Test::Place(label));
  const auto at = [&] {
    const Kx::math::Point3d p = label->GetPositionDM5();
    return std::make_pair(p[0] - origin[0], p[1] - origin[1]);
  };
  // The vehicle is 10 from the road's first point and about 135 from its last, at (100, 100), so
  // the first end is clearly the nearer.
  const auto vehicle = std::make_optional(Kx::math::Point3d(origin[0] + 10.0, origin[1] + 0.0, 0.0));

  EXPECT_FALSE(system->StandFor(std::nullopt)) << "made for no vehicle";
  EXPECT_FALSE(other->StandFor(std::nullopt));
  EXPECT_EQ(std::make_pair(100.0, 0.0), at()) << "half the road's length";

  EXPECT_TRUE(system->StandFor(vehicle));
  EXPECT_EQ(std::make_pair(0.0, 0.0), at()) << "the first point, 10 from the vehicle";
  // The label already stands in the right place, yet this view must still report a change. The
  // result therefore cannot rest on whether this call moved the label; each view has to notice
  // that its own last known state is out of date.
  EXPECT_TRUE(other->StandFor(vehicle)) << "moved by the first view, for another vehicle place";
  EXPECT_FALSE(system->StandFor(vehicle)) << "nothing moves at rest";
  EXPECT_FALSE(other->StandFor(vehicle));

  // The views are called in the opposite order this time, so neither depends on being the one that
  // moves the label.
  EXPECT_TRUE(other->StandFor(std::nullopt));
  EXPECT_EQ(std::make_pair(100.0, 0.0), at());
  EXPECT_TRUE(system->StandFor(std::nullopt));
}
