/*
 * Draws a block of screen text twice from one vertex buffer, with the halo atlas and colour first
 * and the foreground ones over it. The public entry point only orders the two passes. Each pass
 * tests its own texture before it binds the program, so one can draw while the other is still
 * waiting for its atlas.
 */
#include "RenderEngine/Renderers/KxMapScreenTextRenderer.h"

#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Overlays/KxMapScreenText.h"
#include "RenderEngine/Renderers/KxMapShdrU203.h"
#include "RenderEngine/Renderers/KxMapUse.h"

void KxMapScreenTextRenderer::Render(const std::shared_ptr<Kx::Graphics::RenderInterface>& /*renderInterface*/,
                                     const std::shared_ptr<KxMapScreenText>& screenText,
                                     const KxMapCamera& camera) const {
  Render(screenText, camera, true);
  Render(screenText, camera, false);
}

void KxMapScreenTextRenderer::Render(const std::shared_ptr<KxMapScreenText>& screenText, const KxMapCamera& camera,
                                     bool halo) const {
  if (!m_program || !screenText) return;
  const std::shared_ptr<KxMapTexture> texture = halo ? screenText->GetTextHaloTexture() : screenText->GetTextTexture();
  const std::shared_ptr<KxMapScreenText::VBO>& vbo = screenText->GetTextVBO();
  // All that can be missing is tested before the program is bound, so an early return leaves the
  // bound program as it was.
  if (!texture || !texture->IsLoaded() || !vbo || vbo->Count() == 0) return;

  const Kx::math::Matrix<float> view = screenText->GetTextViewMatrix(camera);
  KxMapUse<KxMapShdrU203<false, false>> use(m_program);
  // The view matrix carries the whole screen transform.
  m_program->SetProjection(Kx::math::Matrix<float>());
  m_program->SetModelView(view);
  m_program->SetColor(halo ? screenText->GetHaloColor() : screenText->GetForegroundColor());
  m_program->SetTexture(texture);
  // Baking comes before the GPU buffer is requested. The second pass goes through the same steps
  // with the same buffer.
  vbo->Bake();
  m_program->SetBufferObject(vbo->GetGpuBuffer());
  m_program->ApplyParams();
  // The whole buffer is drawn from vertex 0 as separate triangles; the count was found to be above
  // zero earlier in this method.
  m_program->DrawArray(Kx::Graphics::ePrimitiveTopology_TriangleList, 0, vbo->Count());
}
