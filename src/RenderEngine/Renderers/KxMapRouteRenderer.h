#pragma once
// Draws the turn arrows of the view's routes (the "route_arrow" layer):
// every outer shaft, then every inner shaft, then the outer and the inner
// heads, so each inner band lies on its outer band and the heads on the
// shafts, across all routes. Shafts take the engine's default texture,
// heads the view's arrowhead texture; nothing is drawn until both have
// loaded. Route visibility is not consulted. One per engine; rendering
// thread only.
#include <cstdint>
#include <deque>
#include <memory>

class KxMapCamera;
class KxMapRoute;
class KxMapTexture;
template <bool fogActive, bool ATActive>
class KxMapShdrU203;

class KxMapRouteRenderer {
 public:
  using Routes = std::deque<std::shared_ptr<KxMapRoute>>;

  KxMapRouteRenderer(const std::shared_ptr<KxMapShdrU203<false, false>>& program,
                     const std::shared_ptr<KxMapTexture>& shaftTexture)
      : m_shaftTexture(shaftTexture), m_program(program) {}

  void RenderArrows(const Routes& routes, const KxMapCamera& camera,
                    const std::shared_ptr<KxMapTexture>& headTexture) const;
  // One pass over every enabled arrow: the outer or the inner ranges.
  void RenderArrowShafts(const Routes& routes, const KxMapCamera& camera, bool outer) const;
  // Likewise; an arrow reaching into the route's next enabled arrow has no
  // head.
  void RenderArrowHeads(const Routes& routes, const KxMapCamera& camera,
                        const std::shared_ptr<KxMapTexture>& headTexture, bool outer) const;

 private:
  void RenderPass(const Routes& routes, const KxMapCamera& camera, const std::shared_ptr<KxMapTexture>& texture,
                  bool heads, bool outer) const;

  std::shared_ptr<KxMapTexture> m_shaftTexture;
  std::shared_ptr<KxMapShdrU203<false, false>> m_program;
};

// Whether the route has an arrow at index and it is enabled.
bool ArrowEnabled(const std::shared_ptr<KxMapRoute>& route, uint32_t index);
