#pragma once
// An iterative cull system driven without a canvas: the built-in view
// document, a top-down camera on a 1080 x 1920 screen, real tiles in a road
// render set built as a plain map, and test objects whose bounds are already
// in normalised device coordinates, group icons among them. The protected
// steps are opened for the tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "CullTestObjects.h"
#include "RenderEngine/KxMapPickableGroupIcon.h"
#include "RenderEngine/Camera/ViewShowConfig.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Culling/KxMapCullRenderInstructions.h"
#include "RenderEngine/Culling/KxMapGroupIcon.h"
#include "RenderEngine/Culling/KxMapIterativeCullSystem.h"
#include "support/CameraManagerFixture.h"
#include "support/GroupIconDelivery.h"
#include "support/TestTiles.h"

namespace Kx {
namespace Test {

class OpenIterativeCullSystem : public KxMapIterativeCullSystem {
 public:
  using KxMapIterativeCullSystem::KxMapIterativeCullSystem;
  using KxMapBaseCullSystem::HarvestTileCullObjects;
  using KxMapBaseCullSystem::InThisScene;
  using KxMapBaseCullSystem::OnScreen;
  using KxMapBaseCullSystem::PruneGroupIcons;
  using KxMapBaseCullSystem::StillVisible;
  using KxMapIterativeCullSystem::RemoveInvalidCullObjects;
  using KxMapIterativeCullSystem::SurvivesCulling;
  KxMapVisibleObjectList& Visible() { return *m_visibleObjectList; }
  const std::map<eKxMapLayer, bool>& Layers() const { return m_enabledLayers; }

  // A group's icon stands on its lead's point (as the test objects at a
  // point do), a square `groupIconHalf` either way, its priority 21.
  std::shared_ptr<KxMapCullObject> MakeGroupObject(const std::shared_ptr<KxMapGroupIconParams>& params,
                                                   const KxMapCullObject& lead) const override {
    const math::Point3<double> at = lead.GetPositionDM5();
    auto object = AtPoint(float(at[0]), float(at[1]), groupIconHalf, 21.0f, "traffic_annotation_group");
    object->SetTransitionDuration(0.0f);
    object->SetIsGroupOf(params);
    object->SetPickable(std::make_shared<KxMapPickableGroupIcon>());
    return object;
  }
  float groupIconHalf = 0.05f;
};

class CullSystemFixture : public ::testing::Test {
 protected:
  using Presentation = std::shared_ptr<KxMapCullObjectPresentation>;
  static constexpr float kDt = 1.0f / 60.0f;

  explicit CullSystemFixture(const std::string& viewJson = "")
      : conf(MakeViewConf(viewJson)),
        cameras(MakeCameraManager(conf).release()),
        show(conf),
        roadSet(std::make_shared<KxMapRenderSet>()) {
    system = std::make_shared<OpenIterativeCullSystem>(conf, cameras, nullptr, nullptr);
  }

  // A tile of the road set.
  std::shared_ptr<KxMapTile> AddTile(const math::QuadCoord& qc = math::QuadCoord(3u, 5u, 12u)) {
    auto tile = tiles.Make(qc);
    (*roadSet)[qc] = std::make_pair(tile, std::make_shared<std::list<RenderInstruction>>());
    return tile;
  }

  // A point label of the tile spanning (x0, y0)-(x1, y1) on screen, shown
  // and hidden at once (no transition).
  std::shared_ptr<KxMapCullObject> Label(const std::shared_ptr<KxMapTile>& tile, float x0, float y0, float x1,
                                         float y1, float priority = 1.0f,
                                         const std::string& group = "point_labels") {
    auto object = RectObject(x0, y0, x1, y1, priority, group);
    object->SetTileSpecific(tile->GetTileId().GetQuadCoord());
    object->SetTransitionDuration(0.0f);
    tile->AddPointLabelCullObject(object);
    return object;
  }

  std::shared_ptr<KxMapCullRenderInstructions> Frame(float dt = kDt, bool settled = true) {
    return system->Update(show, roadSet, nullptr, nullptr, nullptr, dt, settled, settled, models, billboardLabels,
                          eKxMapLoadedCriteria_Roads);
  }
  // Frames, each followed by the delivery of the group icons it queued.
  void FramesDelivering(int n) {
    for (int i = 0; i < n; ++i) {
      Frame();
      DeliverGroupIcons(*system);
    }
  }
  // The members of each group icon listed, in member order.
  std::vector<std::vector<std::shared_ptr<KxMapCullObject>>> ListedGroups() {
    std::vector<std::vector<std::shared_ptr<KxMapCullObject>>> groups;
    for (const Presentation& shown : system->Visible()) {
      const auto& object = shown->CullObjectModel();
      if (!object->IsGroupOf() || !object->Members()) continue;
      groups.emplace_back();
      for (const auto& member : *object->Members()) groups.back().push_back(member.lock());
    }
    return groups;
  }
  void Frames(int n, float dt = kDt) {
    for (int i = 0; i < n; ++i) Frame(dt);
  }

  Presentation PresentationOf(const std::shared_ptr<KxMapCullObject>& object) const {
    auto found = system->SystemObjectMap().find(object);
    return found == system->SystemObjectMap().end() ? nullptr : found->second;
  }
  // How often the object's presentation is listed as shown.
  long Listed(const std::shared_ptr<KxMapCullObject>& object) {
    return std::count_if(system->Visible().begin(), system->Visible().end(),
                         [&](const Presentation& p) { return p && p->CullObjectModel() == object; });
  }

  std::shared_ptr<KxMapConf> conf;
  std::shared_ptr<KxMapCameraManager> cameras;
  ViewShowConfig show;
  TestTiles tiles;
  std::shared_ptr<KxMapRenderSet> roadSet;
  KxMapAnnotationModelLayers models;
  KxMapAnnotationBillboardLabelLayers billboardLabels;
  std::shared_ptr<OpenIterativeCullSystem> system;
};

}  // namespace Test
}  // namespace Kx
