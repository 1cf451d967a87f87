/*
 * Draws the turn arrows of a set of routes in four passes that share one worker, RenderPass.
 * RenderArrows first makes sure that the program and both textures are ready and that some arrow
 * is enabled, then runs the shaft passes and the head passes. Each pass walks the routes again and
 * picks, from an arrow's render data, the vertex range and colour for its part. ArrowEnabled is
 * the shared test for null routes, null arrows and disabled ones.
 */
#include "RenderEngine/Renderers/KxMapRouteRenderer.h"

#include <algorithm>

#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/Overlays/KxMapRoute.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Overlays/KxMapArrow.h"
#include "RenderEngine/Renderers/KxMapShdrU203.h"
#include "RenderEngine/Renderers/KxMapUse.h"
#include "RenderInterface/RenderInterface.h"
#include "foundation/Math/GlobalGrid.h"

namespace {

// The route's origin, moved by the whole world widths that bring the arrow's
// manoeuvre beside the camera.
Kx::math::DM5Position ArrowOrigin(const KxMapRoute& route, const KxMapArrow& arrow, const KxMapCamera& camera) {
  const Kx::math::Point3<double>& anchor = arrow.Anchor();
  Kx::math::Point3<double> origin = route.GetOrigin().Raw();
  // Only the difference is added, so the route's origin keeps its offset from the anchor. For a
  // world of width W, an anchor at 0.05 W that wraps to 1.05 W moves the origin by W; an anchor
  // that needs no wrap moves it by 0.
  origin[0] += camera.WrapForCamera(anchor)[0] - anchor[0];
  return Kx::math::DM5Position(origin);
}

}  // namespace

bool ArrowEnabled(const std::shared_ptr<KxMapRoute>& route, uint32_t index) {
  if (!route) return false;
  // A null arrow counts as disabled. RenderPass also asks for index + 1, which for the last arrow
  // equals ArrowsCount(), so GetArrow has to accept that index.
  const std::shared_ptr<KxMapArrow> arrow = route->GetArrow(index);
  return arrow && arrow->IsEnabled();
}

void KxMapRouteRenderer::RenderArrows(const Routes& routes, const KxMapCamera& camera,
                                      const std::shared_ptr<KxMapTexture>& headTexture) const {
  // No partial arrows with a stand-in texture.
  if (!m_shaftTexture || !m_shaftTexture->IsLoaded() || !headTexture || !headTexture->IsLoaded() || !m_program) {
    return;
  }
  // The program is built at its first use: not for a map without arrows.
  const bool anyArrow = std::any_of(routes.begin(), routes.end(), [](const std::shared_ptr<KxMapRoute>& route) {
    // Null entries are skipped here as in RenderPass, so a list holding nothing else ends the call
    // before the program is used.
    if (!route) return false;
    for (uint32_t index = 0; index < route->ArrowsCount(); ++index)
      if (ArrowEnabled(route, index)) return true;
    return false;
  });
  if (!anyArrow) return;
  RenderArrowShafts(routes, camera, true);
  RenderArrowShafts(routes, camera, false);
  RenderArrowHeads(routes, camera, headTexture, true);
  RenderArrowHeads(routes, camera, headTexture, false);
}

void KxMapRouteRenderer::RenderArrowShafts(const Routes& routes, const KxMapCamera& camera, bool outer) const {
  RenderPass(routes, camera, m_shaftTexture, false, outer);
}

void KxMapRouteRenderer::RenderArrowHeads(const Routes& routes, const KxMapCamera& camera,
                                          const std::shared_ptr<KxMapTexture>& headTexture, bool outer) const {
  RenderPass(routes, camera, headTexture, true, outer);
}

// The two flags select one of four vertex ranges, and the outer flag alone selects the colour.
// Projection and texture are set once for the pass; the model view, buffer and colour change with
// each arrow.
void KxMapRouteRenderer::RenderPass(const Routes& routes, const KxMapCamera& camera,
                                    const std::shared_ptr<KxMapTexture>& texture, bool heads, bool outer) const {
  if (!m_program) return;
  KxMapUse<KxMapShdrU203<false, false>> use(m_program);
  m_program->SetProjection(*camera.GetProjectionMatrixPtr());
  m_program->SetTexture(texture);
  const uint32_t level = Kx::math::zoomSpaceToZoomLevel(camera.GetBiasedZoom());
  for (const auto& route : routes) {
    if (!route) continue;
    for (uint32_t index = 0; index < route->ArrowsCount(); ++index) {
      const std::shared_ptr<KxMapArrow> arrow = route->GetArrow(index);
      if (!arrow || !arrow->IsEnabled()) continue;
      // Set for each arrow and not once per route, because the wrap depends on the arrow's own
      // anchor: two arrows of a long route may need different world widths.
      m_program->SetModelView(camera.GetViewMatrix(ArrowOrigin(*route, *arrow, camera)));
      const KxMapArrow::RenderData data = arrow->GetRenderData(level);
      if (!data.m_vbo) continue;
      // The buffer is baked before its GPU handle is asked for on the next line.
      data.m_vbo->Bake();
      m_program->SetBufferObject(data.m_vbo->GetGpuBuffer());
      m_program->SetColor(outer ? data.m_outerColor : data.m_innerColor);
      // Where arrow 2 overlaps arrow 3 and both are enabled, only arrow 3 gets a head. If arrow 3
      // is disabled, arrow 2 keeps its own, as it would otherwise end without one.
      if (heads && data.m_overlapsNext && ArrowEnabled(route, index + 1)) continue;
      const KxMapArrow::Range& range =
          heads ? (outer ? data.m_headOuter : data.m_headInner) : (outer ? data.m_shaftOuter : data.m_shaftInner);
      m_program->DrawArray(Kx::Graphics::ePrimitiveTopology_TriangleStrip, range.first, range.second);
    }
  }
}
