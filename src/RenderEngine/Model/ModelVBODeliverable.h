#pragma once
// One shape model on the GPU: a vertex buffer over each of its geometry's
// vertex lists, the draw ranges with the textures they need, and the origin
// the positions are relative to. Made, changed and dropped on the rendering
// thread.
#include <list>
#include <memory>

#include "RenderEngine/Model/ModelVBOGeometry.h"

template <typename VERTEX>
class KxMapVBO;
class KxMapTextureLoader;

namespace Kx {
namespace Graphics {
class RenderInterface;
}

namespace openGLMap {

class ModelVBODeliverable {
 public:
  // Shares the geometry's vertex lists and asks the loader for every texture
  // the ranges name (a "pattern_texture" style repeats its texture, every
  // other clamps it); without a loader the ranges go untextured.
  ModelVBODeliverable(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                      const ModelVBOGeometry& geometry, const std::shared_ptr<KxMapTextureLoader>& textureLoader);
  ModelVBODeliverable(const ModelVBODeliverable&) = delete;
  ModelVBODeliverable& operator=(const ModelVBODeliverable&) = delete;

  template <typename Vertex>
  const std::shared_ptr<KxMapVBO<Vertex>>& VBO() const {
    return std::get<Buffer<Vertex>>(m_buffers);
  }
  const std::list<ModelVBOGeometry::Segment>& GetSegments() const { return m_segments; }
  const Kx::math::Point<3, double>& GetOrigin() const { return m_origin; }

  // Every range's alpha; the renderer reads the colour at each draw.
  void ModifyAlphaValue(unsigned char alpha);

 private:
  template <typename Vertex>
  using Buffer = std::shared_ptr<KxMapVBO<Vertex>>;

  void RequestTextures(KxMapTextureLoader& loader);

  ModelVBOGeometry::PerLayout<Buffer> m_buffers;
  std::list<ModelVBOGeometry::Segment> m_segments;
  Kx::math::Point<3, double> m_origin;
};

}  // namespace openGLMap
}  // namespace Kx
