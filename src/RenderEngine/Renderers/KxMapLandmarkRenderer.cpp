/*
 * Draws landmarks in two passes, untextured buildings and then textured models, each scaled by its
 * set's animation parameter. Render first collects the sets of the loaded tiles in view into
 * m_sets and gives every set its fade direction; both passes then walk m_sets, not the tiles, so a
 * set that has left the view can still be drawn while it shrinks. UpdateTimer moves the animations
 * on, and the Fading methods tell whether a change is still under way. All of these share m_sets.
 */
#include "RenderEngine/Renderers/KxMapLandmarkRenderer.h"

#include <algorithm>

#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Proxy/KxMapLandmarks.h"
#include "RenderEngine/Renderers/KxMapShaderPack.h"
#include "RenderEngine/Renderers/KxMapUse.h"
#include "RenderInterface/RenderInterface.h"

namespace {

// The tests run from left to right, so each pointer is known to be set before it is used. An empty
// buffer counts as nothing to draw, which spares baking it.
template <class RenderData>
bool HasVertices(const std::shared_ptr<RenderData>& data) {
  return data && data->HasSegments() && data->GetVBO() && data->GetVBO()->Count() > 0;
}

}  // namespace

// Calls drawn for each non-null set of the tiles whose landmark data is loaded. Render and Fading
// both go through here, so they agree on which sets are in view.
template <typename Drawn>
void KxMapLandmarkRenderer::ForEachDrawnSet(const KxMapRenderSet& renderSet, const Drawn& drawn) {
  for (const auto& [coord, entry] : renderSet) {
    const std::shared_ptr<KxMapTile>& tile = entry.first;
    if (!tile || tile->GetTileDataState(eTileDataType_Landmark) != KxMapTile::eState_Loaded) continue;
    for (const auto& set : tile->GetLandmarks()) {
      if (set) drawn(set);
    }
  }
}

bool KxMapLandmarkRenderer::Render(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                   const std::shared_ptr<KxMapShaderPack>& shaderPack,
                                   const std::shared_ptr<KxMapRenderSet>& renderSet, const KxMapCamera& camera,
                                   const KxMapColor& nightColor, bool night) {
  // Returning here leaves the fade directions and the depth state untouched.
  if (!renderSet || !renderInterface || !shaderPack) return false;
  renderInterface->EnableDepthBufferTest(true);
  // The result is held back so that depth testing can be switched off before returning.
  const bool drawn = Render(shaderPack, *renderSet, camera, nightColor, night);
  renderInterface->EnableDepthBufferTest(false);
  return drawn;
}

bool KxMapLandmarkRenderer::Render(const std::shared_ptr<KxMapShaderPack>& shaderPack,
                                   const KxMapRenderSet& renderSet, const KxMapCamera& camera,
                                   const KxMapColor& nightColor, bool night) {
  // Every held set is first told to fade out; the walk below then reverses this for those in view.
  // With sets A and B held and only B in view, A ends up fading out and B fading in. Swapping the
  // two steps would send B out as well.
  for (const auto& set : m_sets) set->SetAnimationStatus(true, false);
  // Sets still in view turn back to fading in within the same frame.
  ForEachDrawnSet(renderSet, [this](const std::shared_ptr<KxMapLandmarks>& set) {
    m_sets.insert(set);
    set->SetAnimationStatus(true, true);
  });
  bool drawn = false;
  if (shaderPack->m_building) {
    KxMapUse<KxMapShdrBuilding> use(shaderPack->m_building);
    drawn = RenderBuilding(shaderPack->m_building, camera, night);
  }
  if (shaderPack->m_landmark) {
    KxMapUse<KxMapShdrLandmark> use(shaderPack->m_landmark);
    // RenderLandmark stands left of the || on purpose: the other way round, a drawn building would
    // short-circuit the call and the textured landmarks would be missing from that frame.
    drawn = RenderLandmark(shaderPack->m_landmark, camera, nightColor) || drawn;
  }
  for (auto it = m_sets.begin(); it != m_sets.end();) {
    it = (*it)->GetAnimationParam() <= 0.0f ? m_sets.erase(it) : std::next(it);
  }
  return drawn;
}

void KxMapLandmarkRenderer::UpdateTimer(float dt, uint64_t frame) {
  // The iterator is replaced by what erase returns or by std::next, so removing a set does not
  // break the walk.
  for (auto it = m_sets.begin(); it != m_sets.end();) {
    (*it)->UpdateTimer(dt, frame);
    // Drawn now it would lie flat on the ground.
    const bool gone = (*it)->GetAnimationParam() <= 0.0f && !(*it)->IsFading();
    it = gone ? m_sets.erase(it) : std::next(it);
  }
}

// Looks at the held sets alone, including those that have left the view.
bool KxMapLandmarkRenderer::Fading() const {
  return std::any_of(m_sets.begin(), m_sets.end(), [](const auto& set) { return set->IsFading(); });
}

bool KxMapLandmarkRenderer::Fading(const KxMapRenderSet& renderSet) const {
  if (Fading()) return true;
  bool fading = false;
  ForEachDrawnSet(renderSet, [&fading](const std::shared_ptr<KxMapLandmarks>& set) {
    // A set below full scale counts even if it is not fading now: at 0.4 the answer is true, at
    // 1.0 it depends on IsFading alone. This also covers sets in view that Render has not
    // collected yet.
    fading = fading || set->IsFading() || set->GetAnimationParam() < 1.0f;
  });
  return fading;
}

bool KxMapLandmarkRenderer::RenderBuilding(const std::shared_ptr<KxMapShdrBuilding>& program,
                                           const KxMapCamera& camera, bool night) {
  if (!program) return false;
  // The night flag matters only in this pass; the textured pass is given a colour instead.
  program->SetRenderMode(night);
  program->SetProjection(*camera.GetProjectionMatrixPtr());
  bool drawn = false;
  for (const auto& set : m_sets) {
    const auto& data = set->GetRenderDataPlain();
    if (!HasVertices(data)) continue;
    // The scale belongs to the whole set, so all its segments grow and shrink together.
    program->SetRenderScale(set->GetAnimationParam());
    data->GetVBO()->Bake();
    program->SetBufferObject(data->GetVBO()->GetGpuBuffer());
    for (const KxMapLandmarks::Segment& segment : data->GetSegments()) {
      // Wrapped: a building across the 180th meridian stands beside the
      // camera, on its tile as the view draws it.
      program->SetModelView(camera.GetWrappedViewMatrix(segment.position));
      program->DrawArray(Kx::Graphics::ePrimitiveTopology_TriangleList, segment.first, segment.count);
      drawn = true;
    }
  }
  return drawn;
}

bool KxMapLandmarkRenderer::RenderLandmark(const std::shared_ptr<KxMapShdrLandmark>& program,
                                           const KxMapCamera& camera, const KxMapColor& nightColor) {
  if (!program) return false;
  program->SetProjection(*camera.GetProjectionMatrixPtr());
  bool drawn = false;
  for (const auto& set : m_sets) {
    const auto& data = set->GetRenderDataTex();
    if (!HasVertices(data)) continue;
    data->GetVBO()->Bake();
    program->SetBufferObject(data->GetVBO()->GetGpuBuffer());
    // Passed on whatever the night flag says, so the caller must choose a colour that also suits
    // the day.
    program->SetColor(nightColor);
    program->SetRenderScale(set->GetAnimationParam());
    for (const KxMapLandmarks::Segment& segment : data->GetSegments()) {
      // A segment whose texture is still loading is skipped without setting drawn, so a pass in
      // which every texture is pending returns false.
      if (!segment.texture || !segment.texture->IsLoaded()) continue;
      // Wrapped as in RenderBuilding, so plain and textured segments at the same position stay
      // together.
      program->SetModelView(camera.GetWrappedViewMatrix(segment.position));
      program->SetTexture(segment.texture);
      program->DrawArray(Kx::Graphics::ePrimitiveTopology_TriangleList, segment.first, segment.count);
      drawn = true;
    }
  }
  return drawn;
}
