#pragma once
// The spatial-index declutter, chosen by "cull.use_spatial_index": it
// decides the flat labels of the road render set anew every frame, greedily.
// The labels admitted in the previous frame are offered first, then every
// flat label of every tile; a label is admitted when it is valid and its
// screen rectangle collides with none admitted before it in the frame. A
// quad tree of the frame's admitted labels finds those to compare against.
// Priority plays no part; the first label to claim a spot keeps it. Only
// flat labels are handled: no other instructions, no visible-object list.
#include <memory>

#include "RenderEngine/Culling/KxMapBaseCullSystem.h"
#include "RenderEngine/Spatial/ISpatialIndex2D.h"

class KxMapSICullSystem : public KxMapBaseCullSystem {
 public:
  using Presentation = std::shared_ptr<KxMapCullObjectPresentation>;
  using Index = ISpatialIndex2D<Presentation>;

  using KxMapBaseCullSystem::KxMapBaseCullSystem;

  bool IsSceneComplete() const override { return true; }
  bool IsTrafficComplete() const override { return true; }
  // Uses the road set and dt only.
  std::shared_ptr<KxMapCullRenderInstructions> Update(
      const ViewShowConfig& show, const std::shared_ptr<KxMapRenderSet>& roadSet,
      const std::shared_ptr<KxMapRenderSet>& vectorSet, const std::shared_ptr<KxMapRenderSet>& incidentSet,
      const std::shared_ptr<KxMapViewingAlgorithm>& viewingAlgorithm, float dt, bool sceneSettled,
      bool trafficSettled, const KxMapAnnotationModelLayers& models,
      const KxMapAnnotationBillboardLabelLayers& billboardLabels, eKxMapLoadedCriteria rasterCriteria) override;

  // Whether a label may show at all this frame; culls it when not.
  bool IsValid(const Presentation& presentation, const std::shared_ptr<KxMapRenderSet>& roadSet) const;
  // The labels admitted in the last frame.
  const KxMapLabelInstructionMap& LabelInstructions() const { return m_labelInstructions; }
  // The labels admitted in the last frame: each frame decides them all.
  Placement GetPlacement() const override;
  // Each frame decides every label afresh: nothing rests on an earlier one.
  Progress GetProgress() const override { return NothingWaits(); }

 private:
  // Un-culls and rebuilds the presentation and admits it when it is valid
  // and free; an admitted presentation's transition steps once.
  bool Admit(const Presentation& presentation, const KxMapCamera& camera, float dt, Index& index,
             const std::shared_ptr<KxMapRenderSet>& roadSet) const;
  void GenerateFlatLabelInstructions(const KxMapCamera& camera, float dt, Index& index,
                                     const std::shared_ptr<KxMapRenderSet>& roadSet,
                                     KxMapCullRenderInstructions& result) const;

  KxMapLabelInstructionMap m_labelInstructions;
};

// Admits the presentation into the index unless its rectangle collides with
// one already there (its single screen rectangle, indexed by its
// axis-aligned extent).
bool TryAdd(ISpatialIndex2D<std::shared_ptr<KxMapCullObjectPresentation>>& index,
            const std::shared_ptr<KxMapCullObjectPresentation>& presentation);
