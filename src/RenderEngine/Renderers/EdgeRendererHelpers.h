#pragma once
// The choice of the edge walk for a draw: the strip programs of the shader
// pack's fog mode, flat or draped over the terrain, with or without a tint.
#include <memory>
#include <optional>

#include "RenderEngine/Config/KxMapColor.h"
#include "RenderEngine/Renderers/KxMapEdgeRendererFunctions.h"

class KxMapShaderPack;

namespace EdgeRendererHelpers {

// Draws the draw groups [first, end) of the render set's strips that the
// getter returns, tinted toward the blend colour when one is given.
void Render(const std::shared_ptr<KxMapShaderPack>& shaderPack, bool stencil,
            const std::shared_ptr<KxMapRenderSet>& renderSet, const KxMapEdgeRendererFunctions::EdgeDataGetter& getter,
            const KxMapCamera& camera, KxMapEdgeRendererFunctions::DrawGroupIterator first,
            KxMapEdgeRendererFunctions::DrawGroupIterator end, const std::shared_ptr<KxMapTextureLoader>& loader,
            const std::shared_ptr<KxMapStyleParamsFactory>& styles, bool heightmap,
            const std::shared_ptr<KxMapEdgeRendererFunctions>& functions, const std::optional<KxMapColor>& blend);

// The tile's road strips, or empty.
KxMapEdgeRendererFunctions::EdgeData GetEdgeData(const std::shared_ptr<KxMapTile>& tile);

}  // namespace EdgeRendererHelpers
