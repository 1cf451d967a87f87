#pragma once
// Draws the host's 2D annotations: icons glued to pixel rectangles of the
// screen, above the map, in full opacity as their texture gives them. Layers
// draw in ascending order, so a higher layer covers a lower one. Stateless;
// rendering thread only.
#include <memory>

#include "RenderEngine/Overlays/KxMapAnnotationLayers.h"

class KxMapCamera;
class KxMapShaderPack;
namespace Kx {
namespace Graphics {
class RenderInterface;
}
}  // namespace Kx

class KxMapAnnotation2DRenderer {
 public:
  KxMapAnnotation2DRenderer() = default;

  // With the fog program while the pack fogs, else the plain one.
  void Render(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
              const std::shared_ptr<KxMapShaderPack>& shaderPack, const KxMapAnnotation2DLayers& layers,
              const KxMapCamera& camera) const;

  // The drawing, with the program bound by the caller. An annotation that is
  // switched off, whose texture has not loaded or that has no quad yet is
  // skipped for the frame.
  template <class Program>
  void Render(const std::shared_ptr<Program>& program,
              const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
              const KxMapAnnotation2DLayers& layers, const KxMapCamera& camera) const;
};
