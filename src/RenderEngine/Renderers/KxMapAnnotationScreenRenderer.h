#pragma once
// Draws the host's screen annotations: an icon with a halo and a text at
// constant pixel size, placed by the camera at the screen position of its
// point (fanned out while it blooms). Layers in ascending order, inside a
// layer by ascending key. Colours come from the vertices. Face culling is
// off for the pass and set to the frame's option afterwards. Stateless;
// rendering thread only.
#include <memory>

#include "RenderEngine/Overlays/KxMapAnnotationLayers.h"
#include "RenderInterface/RenderTypes.h"

class KxMapCamera;
class KxMapShaderPack;
class KxMapTexture;
namespace Kx {
namespace Graphics {
class RenderInterface;
}
}  // namespace Kx

class KxMapAnnotationScreenRenderer {
 public:
  KxMapAnnotationScreenRenderer() = default;

  // glyphTexture, haloTexture: the glyph atlas's two textures; while either
  // loads, the texts (or halos) are left out and the icons still draw.
  void Render(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
              const std::shared_ptr<KxMapShaderPack>& shaderPack, const KxMapAnnotationScreenLayers& layers,
              const KxMapCamera& camera, Kx::Graphics::eCullFaceOption cullFaceOption,
              const std::shared_ptr<KxMapTexture>& glyphTexture,
              const std::shared_ptr<KxMapTexture>& haloTexture) const;

  // The drawing, with the program (possibly empty) bound by the caller.
  template <class Program>
  void Render(const std::shared_ptr<Program>& program,
              const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
              const KxMapAnnotationScreenLayers& layers, const KxMapCamera& camera,
              Kx::Graphics::eCullFaceOption cullFaceOption, const std::shared_ptr<KxMapTexture>& glyphTexture,
              const std::shared_ptr<KxMapTexture>& haloTexture) const;
};
