#pragma once
// Draws the host's 3D model annotations as the cull system lists them for
// the frame: each model's triangles with its texture, placed by its
// presentation, opaque, depth-tested. Depth writes and the depth function
// stay as the earlier layers left them. The fog and alpha-test variants
// follow the pack's mode and the live "renderers.alpha_test_annotation_model"
// threshold. Rendering thread only.
#include <list>
#include <memory>

#include "RenderEngine/Config/KxMapConfHandle.h"

class KxMapCamera;
class KxMapModelRenderInstruction;
class KxMapShaderPack;
namespace Kx {
namespace Graphics {
class RenderInterface;
}
}  // namespace Kx

class KxMapAnnotationModelRenderer {
 public:
  using Instructions = std::list<std::shared_ptr<KxMapModelRenderInstruction>>;

  explicit KxMapAnnotationModelRenderer(const KxMapConfHandle<double>& alphaTestValue);

  // Afterwards the depth test is off.
  void Render(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
              const std::shared_ptr<KxMapShaderPack>& shaderPack, const Instructions& instructions,
              const KxMapCamera& camera) const;

  // The drawing, with the program bound (and its threshold stored) by the caller.
  template <class Program>
  void Render(const std::shared_ptr<Program>& program,
              const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
              const Instructions& instructions, const KxMapCamera& camera) const;

 private:
  KxMapConfHandle<double> m_alphaTestValue;
};
