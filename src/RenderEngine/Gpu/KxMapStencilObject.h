#pragma once
// The stencil test behind one object: clearing, switching it on and off,
// and the few stencil states the renderers use to draw only outside areas
// marked before. The state itself lives in the render interface.
#include <memory>

namespace Kx {
namespace Graphics {
class RenderInterface;
}  // namespace Graphics
}  // namespace Kx

class KxMapStencilObject {
 public:
  enum StencilState {
    // Nothing reaches the colour buffer; every fragment writes 1.
    StencilState_Mark = 0,
    // Every fragment passes and writes 1, whether or not it passes the depth test.
    StencilState_MarkVisible = 1,
    // Draws only where the stencil is not 1.
    StencilState_Outside = 2,
    // The mask is 0, so every value compares equal: draws everywhere.
    StencilState_Everywhere = 3,
  };

  // Queues a clear of the stencil buffer.
  explicit KxMapStencilObject(const std::shared_ptr<Kx::Graphics::RenderInterface>& ri);

  // The stencil buffer is cleared to 0 before the next draw.
  void Reset();
  void StartUsing();
  void StopUsing();
  // Any value outside the enumeration acts as StencilState_Mark.
  void SetMask(StencilState state);

 private:
  std::shared_ptr<Kx::Graphics::RenderInterface> m_ri;
};
