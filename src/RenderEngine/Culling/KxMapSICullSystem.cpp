/*
 * Places flat road labels afresh each frame, first come first served, with no rank between them.
 * Each update starts with an empty spatial index, offers it the labels shown last frame, then
 * those of the road tiles, and a label enters only where it overlaps none already in. So a shown
 * label keeps its place against newcomers while it stays valid. What was admitted is both handed
 * out as render instructions and kept as the next frame's starting list, which also answers
 * queries about the placement.
 */
#include "RenderEngine/Culling/KxMapSICullSystem.h"

#include <cassert>
#include <cmath>

#include "RenderEngine/Builders/KxMapFlatFeatureLabelBuilder.h"
#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/Culling/IKxMapCulledVehicle.h"
#include "RenderEngine/Culling/KxMapCullImmunities.h"
#include "RenderEngine/Culling/KxMapCullObjectPresentation.h"
#include "RenderEngine/Culling/KxMapCullRenderInstructions.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Spatial/QuadTreeSpatialIndex.h"

// Claims a label's place: true once it is in the index, false with the index unchanged, so a
// refused label blocks nobody.
bool TryAdd(ISpatialIndex2D<std::shared_ptr<KxMapCullObjectPresentation>>& index,
            const std::shared_ptr<KxMapCullObjectPresentation>& presentation) {
  const auto& rects = presentation->RectBounds();
  assert(rects.size() == 1 && "rectBounds.size() == 1");
  // With asserts compiled out, a label without a rectangle is refused here, before front() reads
  // an empty list.
  if (rects.empty()) return false;
  const auto& rect = rects.front();
  // The rectangle's axis-aligned extent, so a turned label is searched
  // where it lies.
  const double halfWidth = std::fabs(rect.u[0]) + std::fabs(rect.v[0]);
  const double halfHeight = std::fabs(rect.u[1]) + std::fabs(rect.v[1]);
  // The sums are half extents, hence the doubling: u = (0.3, 0.1) and v = (-0.1, 0.2) give halves
  // of 0.4 and 0.3, a box of 0.8 by 0.6.
  const auto box = MakeCenteredBox2D(Kx::math::Point<3, double>(rect.center[0], rect.center[1], rect.center[2]),
                                     2 * halfWidth, 2 * halfHeight);
  std::set<std::shared_ptr<KxMapCullObjectPresentation>> near;
  index.Query(box, near);
  for (const auto& other : near) {
    // The box query only narrows the search; the rectangles themselves decide, so turned labels
    // whose boxes overlap may still both stand.
    if (KxMapCullObjectPresentation::collide2D(other, presentation)) return false;
  }
  index.Insert(presentation, box);
  return true;
}

// Tests the label on its own, without regard to others. A failure also marks the presentation
// culled. The screen and range tests need it rebuilt for the current camera first, as Admit does.
bool KxMapSICullSystem::IsValid(const Presentation& presentation,
                                const std::shared_ptr<KxMapRenderSet>& roadSet) const {
  const auto& object = presentation->CullObjectModel();
  auto cull = [&presentation]() {
    presentation->SetCulled(true);
    return false;
  };
  if (object->IsRemoved() || !IsLayerEnabled(object->GetAnnotationLayer()) || !object->IsEnabled()) return cull();
  const auto& tile = object->IsTileSpecific();
  // A label bound to a tile goes when that tile leaves the road set, or when there is no set; one
  // without a tile skips this test.
  if (tile && (!roadSet || !roadSet->count(*tile))) return cull();
  if (!OnScreen(presentation)) return cull();
  if (object->CullOnRange() && presentation->OutsideValidCullRange(Kx::math::Vec2<float>(0.0f, 1.0f))) return cull();
  if (OutsideDistanceRange(*object)) return cull();
  return true;
}

bool KxMapSICullSystem::Admit(const Presentation& presentation, const KxMapCamera& camera, float dt, Index& index,
                              const std::shared_ptr<KxMapRenderSet>& roadSet) const {
  presentation->SetCulled(false);
  presentation->Rebuild(camera);
  presentation->CullObjectModel()->SetImmunityEnabled(
      m_immunities->IsEnabled(presentation->GetImmunityGroupId(m_immunities, m_conf)));
  // Validity comes first, so an invalid label takes no room in the index.
  if (!IsValid(presentation, roadSet) || !TryAdd(index, presentation)) return false;
  // Advances by dt on each admission, so a label must be admitted at most once a frame or it would
  // fade too fast.
  presentation->UpdateTransition(camera, dt);
  return true;
}

std::shared_ptr<KxMapCullRenderInstructions> KxMapSICullSystem::Update(
    const ViewShowConfig&, const std::shared_ptr<KxMapRenderSet>& roadSet, const std::shared_ptr<KxMapRenderSet>&,
    const std::shared_ptr<KxMapRenderSet>&, const std::shared_ptr<KxMapViewingAlgorithm>&, float dt, bool, bool,
    const KxMapAnnotationModelLayers&, const KxMapAnnotationBillboardLabelLayers&, eKxMapLoadedCriteria) {
  BeginFrame();
  if (m_dangerConeEnabled.Get() && m_vehicle) m_dangerCone->Update(m_vehicle->GetPositionDM5(), m_vehicle->GetHeading());
  const KxMapCamera& camera = MasterCamera();
  QuadTreeSpatialIndex<Presentation> index(MakeCenteredBox2D(Kx::math::Point<3, double>(0, 0, 0), 2, 2), 4);
  auto result = std::make_shared<KxMapCullRenderInstructions>();
  // Last frame's labels first, keeping their presentations.
  for (const auto& buffer : m_labelInstructions) {
    auto& admitted = result->m_flatLabelInstructions[buffer.first];
    for (const auto& instruction : buffer.second) {
      // Reinserting the same instruction keeps its presentation, and with it the progress of its
      // transition.
      if (Admit(instruction.presentation, camera, dt, index, roadSet)) admitted.insert(instruction);
    }
    if (admitted.empty()) result->m_flatLabelInstructions.erase(buffer.first);
  }
  // Must follow the loop above: tile labels get only the room that last frame's labels left.
  GenerateFlatLabelInstructions(camera, dt, index, roadSet, *result);
  m_labelInstructions = result->m_flatLabelInstructions;
  return result;
}

KxMapSICullSystem::Placement KxMapSICullSystem::GetPlacement() const {
  Placement placement;
  uint64_t signature = 0;
  for (const auto& buffer : m_labelInstructions) {
    for (const auto& instruction : buffer.second) {
      const auto& object = instruction.presentation->CullObjectModel();
      // Mixes in the object's address rather than the presentation's, so a new presentation of the
      // same object leaves the signature as it was.
      signature = KxMapMixSignature(signature, reinterpret_cast<uintptr_t>(object.get()));
      placement.fading = placement.fading || instruction.presentation->InTransition();
      ++placement.shown;
    }
  }
  placement.signature = KxMapMixSignature(signature, placement.shown);
  return placement;
}

void KxMapSICullSystem::GenerateFlatLabelInstructions(const KxMapCamera& camera, float dt, Index& index,
                                                      const std::shared_ptr<KxMapRenderSet>& roadSet,
                                                      KxMapCullRenderInstructions& result) const {
  if (!roadSet) return;
  for (const auto& entry : *roadSet) {
    const auto& tile = entry.second.first;
    if (!tile) continue;
    const auto renderData = tile->GetFlatLabelRenderData();
    if (!renderData || !renderData->GetVBO() || renderData->GetVBO()->Count() == 0 || !renderData->HasSegments())
      continue;
    // May already hold labels carried over from last frame, which is why the entry is dropped
    // below only if it is still empty.
    auto& labels = result.m_flatLabelInstructions[renderData->GetVBO()];
    // Once per tile that some camera sees: each presentation steps once a
    // frame however many cameras see its tile.
    if (entry.second.second && !entry.second.second->empty()) {
      for (const auto& segment : renderData->GetSegments()) {
        if (!segment || !segment->cullObject) continue;
        const KxMapLabelInstruction instruction{std::make_shared<KxMapCullObjectPresentation>(segment->cullObject),
                                                segment->textColor, segment->outlineColor, segment->first,
                                                segment->count};
        // Already admitted this frame (and stepped then).
        if (labels.count(instruction)) continue;
        if (Admit(instruction.presentation, camera, dt, index, roadSet)) labels.insert(instruction);
      }
    }
    if (labels.empty()) result.m_flatLabelInstructions.erase(renderData->GetVBO());
  }
}
