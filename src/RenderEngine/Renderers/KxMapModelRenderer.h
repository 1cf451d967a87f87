#pragma once
// Draws the shape models the host places on a view (polygons, polylines and
// textured quads), one baked model a call. Each draw range names the vertex
// layout of its geometry, and the layout picks the program: plain polygons,
// textured polygons, polylines and textured polylines. Ranges of any other
// layout are not drawn; a textured polygon waits for its texture. Stateless;
// rendering thread only.
#include <memory>

#include "RenderEngine/Config/KxMapColor.h"

class KxMapCamera;
class KxMapShaderPack;
struct KxMapContext;
namespace Kx {
namespace openGLMap {
class ModelVBODeliverable;
class ShapeAttributes;
}  // namespace openGLMap
}  // namespace Kx

class KxMapModelRenderer {
 public:
  // The model's ranges in order, with the context's camera.
  void Render(const std::shared_ptr<KxMapShaderPack>& shaderPack,
              const std::shared_ptr<Kx::openGLMap::ModelVBODeliverable>& model, const KxMapContext& context) const;
  void Render(const std::shared_ptr<KxMapShaderPack>& shaderPack,
              const std::shared_ptr<Kx::openGLMap::ModelVBODeliverable>& model, const KxMapCamera& camera) const;

  static KxMapColor ColorFromAttributes(const Kx::openGLMap::ShapeAttributes& attributes);
};
