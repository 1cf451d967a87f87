// The placement holds only what is drawn: an object removed, switched off
// (itself, its group or its layer), hidden, dropped with a stale list or
// whose tile left the scene leaves the visible list in the frame the change
// is taken in, no tap finds it once the change is made, and what it kept
// out (an object it overlapped, or another copy of its name) shows. All at
// a re-test rate of 0, so that no re-test does it; a layer cleared and
// filled again keeps one entry per object shown.
#include "RenderEngine/Culling/KxMapIterativeCullSystem.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "CullSystemFixture.h"
#include "RenderEngine/Builders/KxMapFlatFeatureLabelBuilder.h"
#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Overlays/KxMapAnnotationModel.h"
#include "RenderEngine/Overlays/KxMapAnnotationUtils.h"

using Kx::Test::CullSystemFixture;

namespace {

class DrawnCullTest : public CullSystemFixture {
 protected:
  DrawnCullTest() { conf->SetParam<double>("cull.culls_per_second", 0.0); }

  // What a tap with radius 0 at (x, y) on the screen (normalised device
  // coordinates; the screen is 1080 x 1920) finds of the object.
  bool Tapped(const std::shared_ptr<KxMapCullObject>& object, float x, float y) const {
    const auto pixelX = uint32_t((x + 1.0f) * 0.5f * 1080.0f), row = uint32_t((1.0f - y) * 0.5f * 1920.0f);
    for (const auto& hit : system->GetNearest(cameras->GetMasterCamera(), pixelX, row, 0.0f)) {
      if (hit.m_pickable && hit.m_pickable == object->GetPickable()) return true;
    }
    return false;
  }
};

TEST_F(DrawnCullTest, WhatIsNotDrawnLeavesAtOnceAndHidesNothing) {
  struct Change {
    const char* what;
    // Reaches the object at once (a host's call on its thread), or with the
    // next update (a queued one).
    bool atOnce;
    // A tile's label, else a host's object.
    bool ofTile;
    std::function<void(const std::shared_ptr<KxMapCullObject>&, const std::shared_ptr<KxMapTile>&)> make;
    // On a layer of its own (layer 3, which the change switches off, or
    // the vehicle's); its copies on another layer are no copies.
    std::optional<eKxMapLayer> layer;
    // The host's kind of annotation it stands for.
    KxMapCullObject::eHostKind kind = KxMapCullObject::eHost_None;
  };
  const Change changes[] = {
      {"removed", true, false,
       [this](const std::shared_ptr<KxMapCullObject>& object, const std::shared_ptr<KxMapTile>&) {
         // As a host's model annotation: its handle removes it.
         auto utils = std::make_shared<KxMapAnnotationUtils>();
         auto model = std::make_shared<KxMapAnnotationModel>(Kx::math::Point3<double>(0, 0, 0), eKxMapLayer(3));
         model->SetCullObject(object);
         models[eKxMapLayer(3)].insert(model);
         KxMapAnnotation3DLayers none;
         ASSERT_TRUE(
             system->RemoveAnnotation(utils->CreateAnnotationId(model), utils, none, models, billboardLabels));
       }},
      {"switched off", true, false, [](const auto& object, const auto&) { object->SetEnabled(false); }},
      {"hidden", true, true, [](const auto& object, const auto&) { object->SetDrawMe(false); }},
      {"its layer switched off", true, false,
       [this](const auto&, const auto&) { system->EnableLayer(eKxMapLayer(3), false); }, eKxMapLayer(3)},
      {"a model, the view hiding models", false, false,
       [this](const auto&, const auto&) { conf->SetParam<bool>("view.defaults.show_model_annotations", false); },
       std::nullopt, KxMapCullObject::eHost_Model},
      {"a model on the vehicle's layer, the view hiding the vehicle", false, false,
       [this](const auto&, const auto&) { conf->SetParam<bool>("view.defaults.show_car", false); },
       eKxMapLayer_Vehicle, KxMapCullObject::eHost_Model},
      {"a billboard label, the view hiding those", false, false,
       [this](const auto&, const auto&) {
         conf->SetParam<bool>("view.defaults.show_billboard_label_annotations", false);
       },
       std::nullopt, KxMapCullObject::eHost_BillboardLabel},
      {"its group switched off", false, true,
       [this](const auto&, const auto&) { system->EnableAnnotationByGroup("shields", false); }},
      {"its tile out of the scene", true, true,
       [this](const auto&, const std::shared_ptr<KxMapTile>& tile) {
         roadSet->erase(tile->GetTileId().GetQuadCoord());
       }},
      {"its list stale", false, true,
       [this](const auto&, const std::shared_ptr<KxMapTile>& tile) {
         // Its labels were built for a zoom far from the camera's now.
         tile->SetFlatLabelRenderData(std::make_shared<KxMapRenderData<KxMapFlatFeatureLabelBuilder>>(), nullptr,
                                      cameras->GetMasterCamera().GetBiasedZoom() + 5.0f);
       }},
  };
  for (const Change& change : changes) {
    // The object kept out overlaps the one shown, or is a copy of its name
    // elsewhere, on a tile of its own.
    for (const bool copy : {false, true}) {
      if (copy && change.layer) continue;
      SCOPED_TRACE(std::string(change.what) +
                   (copy ? ", keeping out a copy of its name" : ", keeping out one under it"));
      system = std::make_shared<Kx::Test::OpenIterativeCullSystem>(conf, cameras, nullptr, nullptr);
      for (const char* kind : {"view.defaults.show_model_annotations", "view.defaults.show_car",
                               "view.defaults.show_billboard_label_annotations"})
        conf->SetParam<bool>(kind, true);
      roadSet->clear();
      models.clear();
      const auto tile = AddTile(Kx::math::QuadCoord(3u, 5u, 12u));
      const auto other = AddTile(Kx::math::QuadCoord(6u, 10u, 13u));
      // In an immunity group of its own, which the change switches off.
      const auto shown = Kx::Test::RectObject(-0.3f, -0.1f, 0.1f, 0.1f, 5.0f, "shields");
      if (change.ofTile) {
        // One of the tile's flat labels, built for the camera's zoom.
        shown->SetTileSpecific(tile->GetTileId().GetQuadCoord());
        tile->AddFlatLabelCullObject(shown);
        tile->SetFlatLabelRenderData(std::make_shared<KxMapRenderData<KxMapFlatFeatureLabelBuilder>>(), nullptr,
                                     cameras->GetMasterCamera().GetBiasedZoom());
      } else {
        system->AddCullObjectPresentation(std::make_shared<KxMapCullObjectPresentation>(shown));
      }
      const auto keptOut =
          copy ? Label(other, 0.5f, 0.5f, 0.9f, 0.6f, 4.0f) : Label(other, 0.0f, -0.1f, 0.4f, 0.1f, 4.0f);
      if (change.layer) shown->SetAnnotationLayer(*change.layer);
      shown->SetHostKind(change.kind);
      shown->SetPickable(std::make_shared<IKxMapEngine::Pickable>(1));
      shown->SetTransitionDuration(0.25f);
      if (copy) {
        shown->SetCheckSum(KxMapCRC("Wood Street"));
        keptOut->SetCheckSum(KxMapCRC("Wood Street"));
      }
      Frames(10);
      ASSERT_EQ(1, Listed(shown));
      ASSERT_EQ(0, Listed(keptOut));
      ASSERT_TRUE(Tapped(shown, -0.2f, 0.0f));

      change.make(shown, tile);
      if (change.atOnce) EXPECT_FALSE(Tapped(shown, -0.2f, 0.0f)) << "found once the call has run";
      Frame();
      EXPECT_EQ(0, Listed(shown)) << "left in the frame the change was taken in";
      EXPECT_FALSE(Tapped(shown, -0.2f, 0.0f)) << "found after the frame";
      Frames(5);
      EXPECT_EQ(1, Listed(keptOut)) << "what it kept out shows";
    }
  }
}

// Not drawn until it has faded in: admitted in one frame, drawn (and found)
// from the next.
TEST_F(DrawnCullTest, ATapFindsAnObjectOnceItHasBegunToFadeIn) {
  const auto label = Label(AddTile(), -0.3f, -0.1f, 0.1f, 0.1f);
  label->SetPickable(std::make_shared<IKxMapEngine::Pickable>(1));
  label->SetTransitionDuration(0.25f);
  int frames = 0;
  while (Listed(label) == 0 && frames++ < 10) Frame();
  ASSERT_EQ(1, Listed(label));
  EXPECT_EQ(0.0f, PresentationOf(label)->Transition());
  EXPECT_FALSE(Tapped(label, -0.2f, 0.0f)) << "admitted, not yet drawn";
  Frame();
  EXPECT_TRUE(Tapped(label, -0.2f, 0.0f));
}

// A layer of a host's icons cleared and filled again every second, as a
// fleet app refreshes its vehicles: the placement holds one entry per icon
// shown, however long it runs, and once cleared a tap finds none of them.
TEST_F(DrawnCullTest, ALayerClearedAndFilledAgainKeepsOneEntryPerIconShown) {
  conf->SetParam<double>("cull.culls_per_second", 20.0);
  AddTile();
  auto utils = std::make_shared<KxMapAnnotationUtils>();
  KxMapAnnotation3DLayers none;
  std::vector<const IKxMapEngine::Annotation*> handles;
  auto fill = [&] {
    handles.clear();
    for (int i = 0; i < 24; ++i) {
      const float x = -0.95f + 0.08f * i;
      auto model = std::make_shared<KxMapAnnotationModel>(Kx::math::Point3<double>(0, 0, 0), eKxMapLayer(3));
      model->SetCullObject(Kx::Test::RectObject(x, -0.02f, x + 0.06f, 0.02f));
      model->GetCullObject()->SetPickable(std::make_shared<IKxMapEngine::Pickable>(i));
      models[eKxMapLayer(3)].insert(model);
      system->AddCullObjectPresentation(std::make_shared<KxMapCullObjectPresentation>(model->GetCullObject()));
      handles.push_back(utils->CreateAnnotationId(model));
    }
  };
  auto clear = [&] {
    for (const auto* handle : handles) system->RemoveAnnotation(handle, utils, none, models, billboardLabels);
  };
  fill();
  size_t mostListed = 0;
  for (int second = 0; second < 30; ++second) {
    for (int frame = 0; frame < 60; ++frame) {
      Frame();
      mostListed = std::max(mostListed, system->Visible().count());
    }
    clear();
    fill();
  }
  EXPECT_EQ(24u, mostListed);
  EXPECT_EQ(24u, system->SystemObjectMap().size());
  clear();
  Frame();
  EXPECT_EQ(0u, system->Visible().count());
  for (int i = 0; i < 24; ++i) {
    const float x = -0.92f + 0.08f * i;
    const auto pixelX = uint32_t((x + 1.0f) * 0.5f * 1080.0f);
    EXPECT_TRUE(system->GetNearest(cameras->GetMasterCamera(), pixelX, 960, 0.0f).empty()) << "icon " << i;
  }
}

}  // namespace
