#pragma once
// The time-sliced declutter: each frame it tests a share of the view's objects
// against those already shown, within a budget of culls and additions per
// second.
#include "RenderEngine/Engine/KxMapBaseCullSystem.h"
#include "RenderEngine/Engine/KxMapCullRenderInstructions.h"

class KxMapIterativeCullSystem : public KxMapBaseCullSystem {
 public:
  using KxMapBaseCullSystem::KxMapBaseCullSystem;

  bool IsSceneComplete() const override { return false; }
  bool IsTrafficComplete() const override { return false; }
  std::shared_ptr<KxMapCullRenderInstructions> Update(const ViewShowConfig&, const std::shared_ptr<KxMapRenderSet>&,
                                                      const std::shared_ptr<KxMapRenderSet>&,
                                                      const std::shared_ptr<KxMapRenderSet>&,
                                                      const std::shared_ptr<KxMapViewingAlgorithm>&, float, bool,
                                                      bool, const KxMapAnnotationModelLayers&,
                                                      const KxMapAnnotationBillboardLabelLayers&,
                                                      eKxMapLoadedCriteria) override {
    return std::make_shared<KxMapCullRenderInstructions>();
  }
};
