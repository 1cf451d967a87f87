#pragma once
// The view-sized off-screen colour target of one view, with a full-screen
// quad to composite it: the frame renderer draws partly transparent overlay
// passes into it and blends it over the view. Rendering thread only.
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
  ~KxMapCanvasFBO();
  KxMapCanvasFBO(const KxMapCanvasFBO&) = delete;
  KxMapCanvasFBO& operator=(const KxMapCanvasFBO&) = delete;

  // Keeps the target at the view's size, in every frame that draws into it: a
  // new size (or a released target) requests a new texture, which the loader
  // uploads later. Once the texture is loaded the target is attached and
  // cleared to transparent black, and m_ready tells the frame that it is.
  // A size whose bytes cannot be counted in 32 bits makes no target.
  void Update(unsigned width, unsigned height, KxMapTextureLoader& loader);
  // Draws into the target from here on; nothing while it is not attached.
  void StartUsing();
  // Back to the target bound before StartUsing; nothing when it bound nothing.
  void StopUsing();
  // Releases the target in frames without the overlay; sizes and m_ready stay.
  void Disable();

  // Two triangles over normalised device coordinates -1 to 1 at depth 0.
  std::shared_ptr<KxMapVBO<QuadVertex>> m_quad;
  std::shared_ptr<KxMapFBO> m_frameBuffer;
  std::shared_ptr<KxMapTexture> m_texture;
  unsigned m_width = 0;
  unsigned m_height = 0;
  std::shared_ptr<Kx::Graphics::RenderInterface> m_renderInterface;
  bool m_ready = false;  // attached and cleared by the last update

 private:
  // The size last asked for was refused as too large; reported once.
  bool m_refusedSize = false;
  // What StartUsing bound, until StopUsing.
  std::shared_ptr<KxMapFBO> m_bound;
};
