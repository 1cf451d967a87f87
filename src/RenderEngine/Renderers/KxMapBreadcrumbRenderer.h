#pragma once
// Draws the breadcrumb trail: the used crumb quads of the trail's buffer,
// textured with the crumb texture, at the trail's origin, in the state the
// earlier layers left. One per engine; rendering thread only.
#include <memory>

class KxMapBreadcrumbTrail;
class KxMapCamera;
template <bool fogActive, bool ATActive>
class KxMapShdr0203;
namespace Kx {
namespace Graphics {
class RenderInterface;
}
}  // namespace Kx

class KxMapBreadcrumbRenderer {
 public:
  explicit KxMapBreadcrumbRenderer(const std::shared_ptr<KxMapShdr0203<false, false>>& program)
      : m_program(program) {}

  // Nothing while the crumb texture loads or before the first crumb.
  void Render(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
              const KxMapBreadcrumbTrail& trail, const KxMapCamera& camera) const;

 private:
  std::shared_ptr<KxMapShdr0203<false, false>> m_program;
};
