#pragma once
// Draws the "aerial_image" layer: the textured quads of one raster provider
// on every tile of the render set. Each source image is drawn once a pass,
// by the first segment that reaches it: images spanning several tiles, and
// tiles seen by a second camera, do not draw it again. Stateless; rendering
// thread only.
#include <memory>

#include "RenderEngine/Camera/RenderInstruction.h"
#include "RenderEngine/Proxy/KxMapRasterTileData.h"

class KxMapCamera;
class KxMapShaderPack;
namespace Kx {
namespace Graphics {
class RenderInterface;
}
}  // namespace Kx

class KxMapRasterTileRenderer {
 public:
  // With the textured program of the shader pack's fog mode, bound for the
  // call. The render interface is not used.
  void Render(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
              const std::shared_ptr<KxMapShaderPack>& shaderPack, const std::shared_ptr<KxMapRenderSet>& renderSet,
              const KxMapCamera& camera, KxMapRasterTileData::eProviderType provider);

  // The render set in key order; images still loading are skipped and
  // tested again at their next segment.
  template <class P>
  void Render(const std::shared_ptr<P>& program, const std::shared_ptr<KxMapRenderSet>& renderSet,
              const KxMapCamera& camera, KxMapRasterTileData::eProviderType provider);
};
