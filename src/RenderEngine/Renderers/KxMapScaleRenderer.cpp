/*
 * Draws the scale bar in two passes over the same geometry, the halo pass before the foreground
 * pass so that the foreground lies on top. A pass picks its textures and colour by the halo flag,
 * binds the program once and sends the label and then the bar through DrawPart, each under its own
 * view matrix. DrawPart decides for each part whether there is anything ready to draw.
 */
#include "RenderEngine/Renderers/KxMapScaleRenderer.h"

#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Overlays/KxMapScale.h"
#include "RenderEngine/Renderers/KxMapShdrU203.h"
#include "RenderEngine/Renderers/KxMapUse.h"

namespace {

// Draws one part in the pass colour when its texture has loaded and it has
// vertices.
void DrawPart(KxMapShdrU203<false, false>& program, const std::shared_ptr<KxMapTexture>& texture,
              const std::shared_ptr<KxMapScale::VBO>& vbo, const KxMapColor& colour,
              Kx::Graphics::ePrimitiveTopology topology) {
  // A missing buffer counts as zero vertices, so one test covers both cases and the pointer is not
  // used below when it is null.
  const uint32_t count = vbo ? vbo->Count() : 0;
  if (!texture || !texture->IsLoaded() || count == 0) return;
  program.SetColor(colour);
  program.SetTexture(texture);
  vbo->Bake();
  program.SetBufferObject(vbo->GetGpuBuffer());
  // Comes after the colour, the texture and the view matrix set by the caller, and before the draw
  // that depends on them.
  program.ApplyParams();
  program.DrawArray(topology, 0, count);
}

}  // namespace

void KxMapScaleRenderer::Render(const std::shared_ptr<KxMapScale>& scale, const KxMapCamera& camera) const {
  Render(scale, camera, true);
  Render(scale, camera, false);
}

void KxMapScaleRenderer::Render(const std::shared_ptr<KxMapScale>& scale, const KxMapCamera& camera,
                                bool halo) const {
  if (!m_program || !scale) return;
  const std::shared_ptr<KxMapTexture> labelTexture = halo ? scale->GetTextHaloTexture() : scale->GetTextTexture();
  const std::shared_ptr<KxMapTexture>& barTexture = halo ? scale->GetBarHaloTexture() : scale->GetBarTexture();
  // One colour serves both the label and the bar, so the two parts match within a pass.
  const KxMapColor colour = halo ? scale->GetHaloColor() : scale->GetForegroundColor();
  const Kx::math::Matrix<float> labelView = scale->GetTextViewMatrix(camera);
  const Kx::math::Matrix<float> barView = scale->GetBarViewMatrix(camera);

  KxMapUse<KxMapShdrU203<false, false>> use(m_program);
  // The view matrices carry the whole screen transform.
  m_program->SetProjection(Kx::math::Matrix<float>());
  m_program->SetModelView(labelView);
  DrawPart(*m_program, labelTexture, scale->GetTextVBO(), colour, Kx::Graphics::ePrimitiveTopology_TriangleList);
  m_program->SetModelView(barView);
  // The bar's vertices form a single strip while the label's are separate triangles, so the
  // topology has to match the buffer.
  DrawPart(*m_program, barTexture, scale->GetBarVBO(), colour, Kx::Graphics::ePrimitiveTopology_TriangleStrip);
}
