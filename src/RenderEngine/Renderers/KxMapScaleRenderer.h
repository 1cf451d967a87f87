#pragma once
// Draws the view's scale bar as its overlay laid it out: the distance label
// and the bar, first as halos, then in the foreground colour. A part whose
// texture is still loading is left out of both passes; the other part still
// draws. Rendering thread only.
#include <memory>

class KxMapCamera;
class KxMapScale;
template <bool fogActive, bool ATActive>
class KxMapShdrU203;

class KxMapScaleRenderer {
 public:
  explicit KxMapScaleRenderer(const std::shared_ptr<KxMapShdrU203<false, false>>& program) : m_program(program) {}

  // The halo pass, then the foreground pass; nothing for no scale.
  void Render(const std::shared_ptr<KxMapScale>& scale, const KxMapCamera& camera) const;
  void Render(const std::shared_ptr<KxMapScale>& scale, const KxMapCamera& camera, bool halo) const;

 private:
  std::shared_ptr<KxMapShdrU203<false, false>> m_program;
};
