// A fleet as a fleet app shows it: 100 vehicles of one super group (40 px
// sprites) at seeded places in a 200 x 120 px box, on whole engines over
// empty tiles. Zoomed out and back, panned and back, the view groups them
// as a fresh view at that camera does, and from the move on no vehicle on
// screen goes undrawn (neither drawn alone nor in a group icon drawn) for
// longer than a group icon's fade.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "PinScene.h"
#include "RenderEngine/Builders/KxMapGroupIconBuilder.h"
#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Culling/KxMapCullObjectPresentation.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Overlays/KxMapAnnotation3D.h"
#include "TownScene.h"
#include "support/ImageCompare.h"

namespace {

using Kx::Test::PinScene;
using Kx::Tools::RgbaImage;
using Ids = std::set<unsigned long long>;

constexpr int kVehicles = 100;
constexpr unsigned kSize = 40;
// A group icon fades in and out in half a second.
constexpr int kFadeFrames = 30;
const char* const kStyle = "traffic_annotation.test_group_annotation";

// What the view shows of the fleet: the members of each group icon drawn,
// and the vehicles drawn alone.
struct Shown {
  std::set<Ids> groups;
  Ids alone;
  bool operator==(const Shown& other) const { return groups == other.groups && alone == other.alone; }
};

std::ostream& operator<<(std::ostream& os, const Shown& shown) {
  os << shown.groups.size() << " groups (";
  for (const Ids& group : shown.groups) os << " " << group.size();
  return os << " ), " << shown.alone.size() << " alone";
}

class FleetScene : public ::testing::Test {
 protected:
  // The fleet's places, from the view at its first camera.
  void SetUp() override {
    PinScene scene;
    ASSERT_TRUE(scene.Open());
    IKxMapEngine::EngineState state;
    ASSERT_TRUE(scene.Engine().GetViewState(scene.View(), state));
    m_zoom = state.m_zoom;
    std::mt19937 random(165);
    std::uniform_int_distribution<int> x(140, 340), row(100, 220);
    for (int i = 0; i < kVehicles; ++i) m_places.push_back(scene.At(x(random), row(random)));
    m_east = scene.At(240 + 200, 160);
    m_centre = scene.At(240, 160);
  }

  void Add(PinScene& scene) {
    for (int i = 0; i < kVehicles; ++i) {
      KxMapAnnotationParams pin = scene.Pin(0, 0, kSize, kStyle);
      pin.SetLatitudeLongitude(m_places[i].Latitude(), m_places[i].Longitude());
      ASSERT_TRUE(scene.Add(i + 1, pin, kSize));
    }
  }

  static Shown ShownOf(PinScene& scene) {
    Shown shown;
    const KxMapCanvas& canvas = *scene.Host().Canvas();
    if (const auto& groups = canvas.GetGroupIconRenderData()) {
      for (const auto& renderData : *groups) {
        for (const auto& text : *renderData->GetSegments().texts) {
          if (!text.presentation || !text.presentation->IsVisible() || text.presentation->IsCulled()) continue;
          Ids members;
          for (const auto& member : *text.presentation->CullObjectModel()->Members()) {
            if (const auto object = member.lock()) members.insert(object->GetPickable()->GetID());
          }
          shown.groups.insert(members);
        }
      }
    }
    for (const auto& [id, presentation] : Presentations(scene)) {
      if (presentation->IsVisible() && !presentation->IsCulled()) shown.alone.insert(id);
    }
    return shown;
  }

  // The vehicles' presentations by id.
  static std::map<unsigned long long, std::shared_ptr<KxMapCullObjectPresentation>> Presentations(PinScene& scene) {
    std::map<unsigned long long, std::shared_ptr<KxMapCullObjectPresentation>> presentations;
    for (const auto& layer : scene.Host().Canvas()->GetAnnotation3DLayers()) {
      for (const auto& texture : layer.second) {
        for (const auto& annotation : texture.second) {
          const auto& presentation = annotation->CullPresentation();
          presentations[presentation->CullObjectModel()->GetPickable()->GetID()] = presentation;
        }
      }
    }
    return presentations;
  }

  // A fresh view at the camera `to` puts the old one at: what it shows and
  // its picture.
  void Fresh(const std::function<void(PinScene&)>& to, Shown& shown, RgbaImage& picture) {
    PinScene scene;
    ASSERT_TRUE(scene.Open());
    to(scene);
    ASSERT_TRUE(Kx::Test::FrameUntilComplete(scene.Host()));
    Add(scene);
    ASSERT_TRUE(Kx::Test::FrameUntilComplete(scene.Host()));
    shown = ShownOf(scene);
    picture = scene.Host().Read();
  }

  // The longest any vehicle on screen went undrawn, in frames, over `frames`
  // frames from now; every frame's taps find what it draws.
  int LongestUndrawn(PinScene& scene, int frames) {
    std::map<unsigned long long, int> undrawnFor;
    int longest = 0;
    for (int frame = 0; frame < frames; ++frame) {
      scene.Host().Frame(PinScene::kDt);
      scene.Watch().Look(scene.Engine(), scene.View(), *scene.Host().Canvas());
      // The vehicles a group icon drawn holds.
      std::set<const KxMapCullObject*> grouped;
      for (const auto& renderData : *scene.Host().Canvas()->GetGroupIconRenderData()) {
        for (const auto& text : *renderData->GetSegments().texts) {
          if (!text.presentation || !text.presentation->IsVisible()) continue;
          for (const auto& member : *text.presentation->CullObjectModel()->Members()) grouped.insert(member.lock().get());
        }
      }
      for (const auto& [id, presentation] : Presentations(scene)) {
        const auto pixel = scene.Engine().WorldToViewport(scene.View(), m_places[id - 1]);
        const bool onScreen = pixel && (*pixel)[0] >= 0 && (*pixel)[0] < Kx::Test::EmptyTiles::kWidth &&
                              (*pixel)[1] >= 0 && (*pixel)[1] < Kx::Test::EmptyTiles::kHeight;
        const bool drawn = presentation->IsVisible() || grouped.count(presentation->CullObjectModel().get());
        int& run = undrawnFor[id];
        run = onScreen && !drawn ? run + 1 : 0;
        longest = std::max(longest, run);
      }
    }
    return longest;
  }

  float m_zoom = 0.0f;
  std::vector<Kx::math::LatLonHeight> m_places;
  Kx::math::LatLonHeight m_east, m_centre;
};

// Out by one zoom level and back, east by 200 px and back: after each move
// the fleet shows as a fresh view there shows it, and no vehicle on screen
// went undrawn for longer than a fade on the way.
TEST_F(FleetScene, AZoomOrPanAndBackGroupsTheFleetAsAFreshViewAndLeavesNoVehicleUndrawn) {
  const auto zoomOut = [this](PinScene& scene) { scene.Engine().SetZoomLevel(scene.View(), m_zoom + 1.0f); };
  const auto zoomBack = [this](PinScene& scene) { scene.Engine().SetZoomLevel(scene.View(), m_zoom); };
  const auto panEast = [this](PinScene& scene) {
    scene.Engine().LookAt(scene.View(), m_east.Latitude(), m_east.Longitude(), 0);
  };
  const auto panBack = [this](PinScene& scene) {
    scene.Engine().LookAt(scene.View(), m_centre.Latitude(), m_centre.Longitude(), 0);
  };
  // Fresh engines first: one GL context is current at a time.
  Shown atStart, zoomedOut, panned;
  RgbaImage startPicture, zoomedPicture, pannedPicture;
  Fresh([](PinScene&) {}, atStart, startPicture);
  Fresh(zoomOut, zoomedOut, zoomedPicture);
  Fresh(panEast, panned, pannedPicture);
  ASSERT_GT(atStart.groups.size(), 1u);

  PinScene scene;
  ASSERT_TRUE(scene.Open());
  Add(scene);
  ASSERT_TRUE(Kx::Test::FrameUntilComplete(scene.Host()));
  EXPECT_EQ(ShownOf(scene), atStart);
  const struct {
    const char* what;
    std::function<void(PinScene&)> move;
    const Shown& shown;
    const RgbaImage& picture;
  } moves[] = {{"zoomed out", zoomOut, zoomedOut, zoomedPicture},
               {"zoomed back", zoomBack, atStart, startPicture},
               {"panned east", panEast, panned, pannedPicture},
               {"panned back", panBack, atStart, startPicture}};
  for (const auto& move : moves) {
    SCOPED_TRACE(move.what);
    move.move(scene);
    EXPECT_LE(LongestUndrawn(scene, 300), kFadeFrames) << "frames a vehicle on screen went undrawn";
    EXPECT_TRUE(scene.Watch().Verdict());
    ASSERT_TRUE(Kx::Test::FrameUntilComplete(scene.Host()));
    EXPECT_EQ(ShownOf(scene), move.shown);
    Kx::Test::ExpectImagesMatch(scene.Host().Read(), move.picture, std::string("fleet-") + move.what, 8, 0.001);
  }
}

}  // namespace
