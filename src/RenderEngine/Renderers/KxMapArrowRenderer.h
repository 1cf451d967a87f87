#pragma once
// Draws the arrows and label lines that vector tiles carry, right after the
// roads and in the state the edge renderer leaves: colour comes from the
// vertices, shape from the arrow and label-line textures. Stateless.
#include <memory>

#include "RenderEngine/Camera/RenderInstruction.h"

class KxMapCamera;
class KxMapShaderPack;
class KxMapTexture;
namespace Kx {
namespace Graphics {
class RenderInterface;
}
}  // namespace Kx

class KxMapArrowRenderer {
 public:
  KxMapArrowRenderer() = default;

  // Rendering thread. Draws nothing at all while either texture is missing
  // or still loading, so arrows never show without their label lines.
  void Render(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
              const std::shared_ptr<KxMapShaderPack>& shaderPack, const std::shared_ptr<KxMapRenderSet>& renderSet,
              const KxMapCamera& camera, const std::shared_ptr<KxMapTexture>& arrowTexture,
              const std::shared_ptr<KxMapTexture>& labelLineTexture) const;

  // The drawing itself, with the program bound by the caller: each tile's
  // buffer is bound once, then every arrow and label-line range is drawn
  // once per render instruction of the tile.
  template <class Program>
  void Render(const std::shared_ptr<Program>& program,
              const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
              const std::shared_ptr<KxMapRenderSet>& renderSet, const KxMapCamera& camera,
              const std::shared_ptr<KxMapTexture>& arrowTexture,
              const std::shared_ptr<KxMapTexture>& labelLineTexture) const;
};
