/*
 * Turns one request to draw road strips into a single call on the edge renderer functions. Render
 * picks the program set by the pack's fog bit and hands it to RenderWith, which picks the terrain
 * or the flat pair of programs and then the tinted or untinted walk. The draw-group range, getter,
 * camera and loaders pass through unchanged, and nothing is kept between calls. GetEdgeData
 * supplies the strips of one tile.
 */
#include "RenderEngine/Renderers/EdgeRendererHelpers.h"

#include "RenderEngine/Builders/KxMapOffsetEdgeBuilder.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Renderers/KxMapShaderPack.h"

namespace {

// The walk of one program set: plain strips take the set's first program,
// patterned strips its float-coordinate twin.
template <class Set>
void RenderWith(const Set& set, const std::shared_ptr<KxMapShaderPack>& shaderPack, bool stencil,
                const std::shared_ptr<KxMapRenderSet>& renderSet,
                const KxMapEdgeRendererFunctions::EdgeDataGetter& getter, const KxMapCamera& camera,
                KxMapEdgeRendererFunctions::DrawGroupIterator first, KxMapEdgeRendererFunctions::DrawGroupIterator end,
                const std::shared_ptr<KxMapTextureLoader>& loader,
                const std::shared_ptr<KxMapStyleParamsFactory>& styles, bool heightmap,
                const KxMapEdgeRendererFunctions& functions, const std::optional<KxMapColor>& blend) {
  const auto& stencilObject = shaderPack->StencilObject();
  if (heightmap) {
    // Both programs come from the same set, so plain and patterned strips agree on fog. With fog,
    // heightmap and a blend colour, for example, m_fog's terrain program and its float twin go to
    // RenderBlendWithHeightmap.
    const auto& program = set.m_U202VectorOffsetTerrain;
    const auto& patterned = set.m_U202VectorOffsetTerrainFloat;
    // The colour is dereferenced only in the branch that has tested it, since reading an empty
    // optional is undefined.
    if (blend) {
      functions.RenderBlendWithHeightmap(program, patterned, stencil, stencilObject, renderSet, getter, camera, first,
                                         end, loader, styles, *blend);
    } else {
      functions.RenderWithHeightmap(program, patterned, stencil, stencilObject, renderSet, getter, camera, first, end,
                                    loader, styles);
    }
    // Without this return the flat walk below would draw the same groups a second time.
    return;
  }
  const auto& program = set.m_U202VectorOffset;
  const auto& patterned = set.m_U202VectorOffsetFloat;
  if (blend) {
    functions.RenderBlend(program, patterned, stencil, stencilObject, renderSet, getter, camera, first, end, loader,
                          styles, *blend);
  } else {
    functions.Render(program, patterned, stencil, stencilObject, renderSet, getter, camera, first, end, loader,
                     styles);
  }
}

}  // namespace

namespace EdgeRendererHelpers {

void Render(const std::shared_ptr<KxMapShaderPack>& shaderPack, bool stencil,
            const std::shared_ptr<KxMapRenderSet>& renderSet, const KxMapEdgeRendererFunctions::EdgeDataGetter& getter,
            const KxMapCamera& camera, KxMapEdgeRendererFunctions::DrawGroupIterator first,
            KxMapEdgeRendererFunctions::DrawGroupIterator end, const std::shared_ptr<KxMapTextureLoader>& loader,
            const std::shared_ptr<KxMapStyleParamsFactory>& styles, bool heightmap,
            const std::shared_ptr<KxMapEdgeRendererFunctions>& functions, const std::optional<KxMapColor>& blend) {
  // Must stay ahead of GetMode and *functions, which dereference these two pointers.
  if (!shaderPack || !functions) return;
  // The two sets hold different program types, so each branch instantiates its own RenderWith
  // instead of sharing one reference.
  if (shaderPack->GetMode() & KxMapShaderPack::eMode_Fog) {
    RenderWith(shaderPack->m_fog, shaderPack, stencil, renderSet, getter, camera, first, end, loader, styles,
               heightmap, *functions, blend);
  } else {
    RenderWith(shaderPack->m_plain, shaderPack, stencil, renderSet, getter, camera, first, end, loader, styles,
               heightmap, *functions, blend);
  }
}

KxMapEdgeRendererFunctions::EdgeData GetEdgeData(const std::shared_ptr<KxMapTile>& tile) {
  return tile ? tile->GetOffsetEdgeRenderData() : nullptr;
}

}  // namespace EdgeRendererHelpers
