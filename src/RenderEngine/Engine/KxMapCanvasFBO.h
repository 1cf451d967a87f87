#pragma once
// The view-sized off-screen colour target of one view, with a full-screen
// quad to composite it: the frame renderer draws partly transparent overlay
// passes into it and blends it over the view.
#include <memory>

#include "RenderEngine/Builders/KxMapVBO.h"
#include "foundation/Math/Vertex.h"

class KxMapFBO;
class KxMapTexture;
class KxMapTextureLoader;
namespace Kx {
namespace Graphics {
class RenderInterface;
}
}  // namespace Kx

class KxMapCanvasFBO {
 public:
  using QuadVertex = Kx::math::Vertex<0, Kx::math::TexCoord<2, short>, 0, 3, false, false>;

  // No target yet; only the quad, which uploads when first drawn.
  explicit KxMapCanvasFBO(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface);
  KxMapCanvasFBO(const KxMapCanvasFBO&) = delete;
  KxMapCanvasFBO& operator=(const KxMapCanvasFBO&) = delete;

  // Rendering thread, every frame the overlay is used: a new target when the
  // size changed or there is none; once its texture has loaded, attaches and
  // clears it to transparent black and sets m_ready, else clears m_ready.
  void Update(unsigned width, unsigned height, const std::shared_ptr<KxMapTextureLoader>& textureLoader);
  // Releases the target and its texture.
  void Disable();
  // Drawing goes into the target until StopUsing; nothing while it is not
  // attached.
  void StartUsing();
  void StopUsing();

  // Two triangles over normalised device coordinates -1 to 1 at depth 0.
  std::shared_ptr<KxMapVBO<QuadVertex>> m_quad;
  std::shared_ptr<KxMapFBO> m_frameBuffer;
  std::shared_ptr<KxMapTexture> m_texture;
  unsigned m_width = 0;
  unsigned m_height = 0;
  std::shared_ptr<Kx::Graphics::RenderInterface> m_renderInterface;
  bool m_ready = false;  // attached and cleared by the last update
};
