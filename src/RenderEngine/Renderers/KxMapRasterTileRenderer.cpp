/*
 * Draws one provider's raster images over the render set, choosing the fogged or plain program and
 * keeping it in use while the tiles are walked. For each tile the walk goes from instruction to
 * segment, and a set local to the call remembers which image has been drawn in which world copy.
 * That set starts empty on each call, so nothing carries over to the next frame.
 */
#include "RenderEngine/Renderers/KxMapRasterTileRenderer.h"

#include <set>
#include <utility>

#include "RenderEngine/Builders/KxMapRasterTileBuilder.h"
#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Renderers/KxMapShaderPack.h"
#include "RenderEngine/Renderers/KxMapUse.h"

void KxMapRasterTileRenderer::Render(const std::shared_ptr<Kx::Graphics::RenderInterface>& /*renderInterface*/,
                                     const std::shared_ptr<KxMapShaderPack>& shaderPack,
                                     const std::shared_ptr<KxMapRenderSet>& renderSet, const KxMapCamera& camera,
                                     KxMapRasterTileData::eProviderType provider) {
  if (!shaderPack) return;
  if (shaderPack->GetMode() & KxMapShaderPack::eMode_Fog) {
    // Checked before the program is taken up, because the inner call dereferences it without a
    // test.
    if (!shaderPack->m_fog.m_0203) return;
    KxMapUse<KxMapShdr0203<true, false>> use(shaderPack->m_fog.m_0203);
    Render(shaderPack->m_fog.m_0203, renderSet, camera, provider);
  } else {
    if (!shaderPack->m_plain.m_0203) return;
    KxMapUse<KxMapShdr0203<false, false>> use(shaderPack->m_plain.m_0203);
    Render(shaderPack->m_plain.m_0203, renderSet, camera, provider);
  }
}

// The program must be non-null and already in use; this overload neither binds nor releases it.
template <class P>
void KxMapRasterTileRenderer::Render(const std::shared_ptr<P>& program, const std::shared_ptr<KxMapRenderSet>& renderSet,
                                     const KxMapCamera& camera, KxMapRasterTileData::eProviderType provider) {
  if (!renderSet) return;
  program->SetProjection(*camera.GetProjectionMatrixPtr());
  // An image that spans several tiles is drawn once in each copy of the
  // world it shows in.
  using Drawn = std::pair<std::shared_ptr<KxMapTexture>, int>;
  // Textures are compared by ownership, then by world copy. Texture A in copies 0 and 1 makes two
  // entries, while A in copy 0 reached from two tiles counts as the same entry.
  const auto before = [](const Drawn& a, const Drawn& b) {
    if (a.first.owner_before(b.first)) return true;
    if (b.first.owner_before(a.first)) return false;
    return a.second < b.second;
  };
  // The comparator object is handed over because a lambda's type cannot be default-constructed
  // before C++20.
  std::set<Drawn, decltype(before)> drawn(before);
  for (const auto& [coord, entry] : *renderSet) {
    const auto& [tile, instructions] = entry;
    if (!tile || !instructions) continue;
    const auto data = tile->GetRasterTileRenderData(provider);
    if (!data || !data->GetVBO() || data->GetVBO()->Count() == 0 || !data->HasSegments()) continue;
    data->GetVBO()->Bake();
    program->SetBufferObject(data->GetVBO()->GetGpuBuffer());
    // Two instructions with the same world copy draw an image once between them; instructions with
    // different copies draw it once each.
    for (const RenderInstruction& instruction : *instructions) {
      if (!instruction.m_viewMatrix) continue;
      program->SetModelView(*instruction.m_viewMatrix);
      for (const KxMapRasterTileBuilder::Segment& segment : data->GetSegments()) {
        // A loading image is not entered, so its next segment tries again.
        if (!segment.texture || !segment.texture->IsLoaded()) continue;
        // The insert reports false when the pair is already present. If an image lies on two tiles
        // in copy 0, the first tile's segment draws it and the second's is skipped, so whichever
        // segment comes first has to stand for the whole image. Testing after the loading check
        // keeps an undrawn image out of the set.
        if (!drawn.insert({segment.texture, instruction.m_worldCopy}).second) continue;
        program->SetTexture(segment.texture);
        program->ApplyParams();
        program->DrawArray(Kx::Graphics::ePrimitiveTopology_TriangleList, segment.first, segment.count);
      }
    }
  }
}

// Both program variants are instantiated here because the template body is not in the header;
// another program type would need its own line.
template void KxMapRasterTileRenderer::Render(const std::shared_ptr<KxMapShdr0203<false, false>>&,
                                              const std::shared_ptr<KxMapRenderSet>&, const KxMapCamera&,
                                              KxMapRasterTileData::eProviderType);
template void KxMapRasterTileRenderer::Render(const std::shared_ptr<KxMapShdr0203<true, false>>&,
                                              const std::shared_ptr<KxMapRenderSet>&, const KxMapCamera&,
                                              KxMapRasterTileData::eProviderType);
