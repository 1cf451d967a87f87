#pragma once
// Draws the host's 3D annotations: icons anchored on the map whose quads the
// cull system places (fixed, billboard, sprite, splatted or on the vehicle)
// and fades. Depth-tested without depth writes; in perspective views the
// visible icons draw farthest first, in 2D views in map order. One program
// draws them all: the fog and alpha-test variants by the pack's mode and the
// live "renderers.alpha_test_annotation_3d" threshold. Rendering thread only.
#include <memory>
#include <utility>

#include "RenderEngine/Config/KxMapConfHandle.h"
#include "RenderEngine/Overlays/KxMapAnnotationLayers.h"

class KxMapCamera;
class KxMapShaderPack;
namespace Kx {
namespace Graphics {
class RenderInterface;
}
}  // namespace Kx

class KxMapAnnotation3DRenderer {
 public:
  explicit KxMapAnnotation3DRenderer(const KxMapConfHandle<double>& alphaTestValue);

  // vehicleShown false leaves out the vehicle's layer (6); rendering2D
  // draws in map order. Afterwards the depth test is off, depth writes on
  // and the depth function less-or-equal.
  void Render(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
              const std::shared_ptr<KxMapShaderPack>& shaderPack, const KxMapAnnotation3DLayers& layers,
              const KxMapCamera& camera, bool vehicleShown, bool rendering2D) const;

  // The drawing, with the program bound (and its threshold stored) by the caller.
  template <class Program>
  void Render(const std::shared_ptr<Program>& program,
              const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
              const KxMapAnnotation3DLayers& layers, const KxMapCamera& camera, bool vehicleShown,
              bool rendering2D) const;

 private:
  KxMapConfHandle<double> m_alphaTestValue;
};
