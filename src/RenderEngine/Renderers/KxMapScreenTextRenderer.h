#pragma once
// Draws the view's screen text (the debug information block) as its overlay
// laid it out: halo first, then the foreground. A pass whose atlas texture
// is still loading, or text without vertices, binds no program and draws
// nothing. Rendering thread only.
#include <memory>

class KxMapCamera;
class KxMapScreenText;
template <bool fogActive, bool ATActive>
class KxMapShdrU203;
namespace Kx {
namespace Graphics {
class RenderInterface;
}
}  // namespace Kx

class KxMapScreenTextRenderer {
 public:
  explicit KxMapScreenTextRenderer(const std::shared_ptr<KxMapShdrU203<false, false>>& program)
      : m_program(program) {}

  // The halo pass, then the foreground pass. The render interface is the
  // program's own; the argument keeps the frame renderer's calls alike.
  void Render(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
              const std::shared_ptr<KxMapScreenText>& screenText, const KxMapCamera& camera) const;
  void Render(const std::shared_ptr<KxMapScreenText>& screenText, const KxMapCamera& camera, bool halo) const;

 private:
  std::shared_ptr<KxMapShdrU203<false, false>> m_program;
};
