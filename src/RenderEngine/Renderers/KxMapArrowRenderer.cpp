/*
 * Walks a set of tiles paired with render instructions and issues triangle-list draws for the
 * ranges in each tile's vertex buffer. The first Render checks its inputs, both textures and that
 * some tile is drawable, puts the plain program in use and hands over to the template. The
 * template sets the projection once, then the buffer per tile, the view matrix per instruction and
 * the texture per kind of range. Drawable filters in both methods, which is why the template
 * dereferences tile data without further tests.
 */
#include "RenderEngine/Renderers/KxMapArrowRenderer.h"

#include <algorithm>

#include "RenderEngine/Builders/KxMapArrowBuilder.h"
#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Renderers/KxMapShaderPack.h"
#include "RenderEngine/Renderers/KxMapShdrHelper.h"
#include "RenderEngine/Renderers/KxMapUse.h"

namespace {

bool Ready(const std::shared_ptr<KxMapTexture>& texture) { return texture && texture->IsLoaded(); }

// A tile with arrows or label lines to draw, and a place to draw them.
bool Drawable(const KxMapRenderSet::value_type& entry) {
  const std::shared_ptr<KxMapTile>& tile = entry.second.first;
  // The second half of the pair is the tile's instruction list, which the draw loop dereferences
  // untested.
  if (!tile || !entry.second.second) return false;
  const auto& data = tile->GetArrowRenderData();
  return data && data->HasSegments() && data->GetVBO() && data->GetVBO()->Count() != 0;
}

}  // namespace

void KxMapArrowRenderer::Render(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                const std::shared_ptr<KxMapShaderPack>& shaderPack,
                                const std::shared_ptr<KxMapRenderSet>& renderSet, const KxMapCamera& camera,
                                const std::shared_ptr<KxMapTexture>& arrowTexture,
                                const std::shared_ptr<KxMapTexture>& labelLineTexture) const {
  if (!renderSet || renderSet->empty() || !shaderPack) return;
  if (!Ready(arrowTexture) || !Ready(labelLineTexture)) return;
  // Without a tile to draw the program is not even built.
  if (std::none_of(renderSet->begin(), renderSet->end(), Drawable)) return;
  const auto& program = shaderPack->m_plain.m_4203;
  if (!program) return;
  // The guard must stay a named local: a temporary would end before the drawing on the next line.
  KxMapUse<KxMapShdr4203<false, false>> use(program);
  Render(program, renderInterface, renderSet, camera, arrowTexture, labelLineTexture);
}

template <class Program>
void KxMapArrowRenderer::Render(const std::shared_ptr<Program>& program,
                                const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                const std::shared_ptr<KxMapRenderSet>& renderSet, const KxMapCamera& camera,
                                const std::shared_ptr<KxMapTexture>& arrowTexture,
                                const std::shared_ptr<KxMapTexture>& labelLineTexture) const {
  program->SetProjection(*camera.GetProjectionMatrixPtr());
  for (const auto& entry : *renderSet) {
    // The check in the caller only proves that one tile is drawable, so the others still have to
    // be sorted out here.
    if (!Drawable(entry)) continue;
    const std::shared_ptr<std::list<RenderInstruction>>& instructions = entry.second.second;
    const auto& data = entry.second.first->GetArrowRenderData();
    const KxMapArrowBuilder::Segments& segments = data->GetSegments();
    data->GetVBO()->Bake();
    program->SetBufferObject(data->GetVBO()->GetGpuBuffer());
    for (const RenderInstruction& instruction : *instructions) {
      if (!instruction.m_viewMatrix) continue;
      program->SetModelView(*instruction.m_viewMatrix);
      // Either list may be missing while the other has ranges. A tile with 2 usable instructions,
      // 3 arrow ranges and 1 label-line range makes 2 * (3 + 1) = 8 draws.
      if (segments.arrows && !segments.arrows->empty()) {
        KxMapShdrHelper::SetTexture(arrowTexture, renderInterface, program->GetParams(), 0, true);
        for (const auto& segment : *segments.arrows) {
          program->DrawArray(Kx::Graphics::ePrimitiveTopology_TriangleList, segment.first, segment.count);
        }
      }
      if (segments.labelLines && !segments.labelLines->empty()) {
        // Takes the place of the arrow texture in the same program parameters, so the arrow
        // texture has to be set again for the next instruction.
        KxMapShdrHelper::SetTexture(labelLineTexture, renderInterface, program->GetParams(), 0, true);
        for (const auto& segment : *segments.labelLines) {
          program->DrawArray(Kx::Graphics::ePrimitiveTopology_TriangleList, segment.first, segment.count);
        }
      }
    }
  }
}

// The template's body lives in this source file, so a caller elsewhere can link only against
// program types instantiated here.
template void KxMapArrowRenderer::Render(const std::shared_ptr<KxMapShdr4203<false, false>>&,
                                         const std::shared_ptr<Kx::Graphics::RenderInterface>&,
                                         const std::shared_ptr<KxMapRenderSet>&, const KxMapCamera&,
                                         const std::shared_ptr<KxMapTexture>&,
                                         const std::shared_ptr<KxMapTexture>&) const;
