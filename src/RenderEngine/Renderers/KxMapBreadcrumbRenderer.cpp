#include "RenderEngine/Renderers/KxMapBreadcrumbRenderer.h"

#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Overlays/KxMapBreadcrumbTrail.h"
#include "RenderEngine/Renderers/KxMapShdr0203.h"
#include "RenderEngine/Renderers/KxMapUse.h"
#include "RenderInterface/RenderInterface.h"

void KxMapBreadcrumbRenderer::Render(const std::shared_ptr<Kx::Graphics::RenderInterface>& /*renderInterface*/,
                                     const KxMapBreadcrumbTrail& trail, const KxMapCamera& camera) const {
  const std::shared_ptr<KxMapTexture>& texture = trail.GetTexture();
  if (!texture || !texture->IsLoaded() || !m_program) return;
  // A view without a trail does not even build the program.
  const auto& vbo = trail.GetVBO();
  if (!vbo || vbo->Count() == 0) return;
  KxMapUse<KxMapShdr0203<false, false>> use(m_program);
  m_program->SetTexture(texture);
  vbo->Bake();
  m_program->SetBufferObject(vbo->GetGpuBuffer());
  m_program->SetProjection(*camera.GetProjectionMatrixPtr());
  // Rebuilt every frame: a re-based trail draws at its new origin.
  m_program->SetModelView(camera.GetWrappedViewMatrix(trail.GetOrigin()));
  m_program->DrawArray(Kx::Graphics::ePrimitiveTopology_TriangleList, 0, trail.VertexCount());
}
