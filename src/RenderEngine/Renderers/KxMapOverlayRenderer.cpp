/*
 * Two full-viewport draws that share one fixed projection and an identity model-view, so no camera
 * takes part. The flat tint uses a quad built in the constructor and kept for the renderer's
 * lifetime, while the composition uses the quad and texture owned by the off-screen target. Both
 * dereference the shader pack without a check, so callers must pass one.
 */
#include "RenderEngine/Renderers/KxMapOverlayRenderer.h"

#include <algorithm>

#include "RenderEngine/Builders/KxMapVertexWriters.h"
#include "RenderEngine/Config/KxMapColor.h"
#include "RenderEngine/Engine/KxMapCanvasFBO.h"
#include "RenderEngine/Renderers/KxMapShaderPack.h"
#include "RenderEngine/Renderers/KxMapUse.h"

namespace {

// With the identity model-view this maps the quad onto the whole viewport.
const Kx::math::Matrix<float>& FullViewProjection() {
  // Built at the first call and shared by both draws from then on.
  static const Kx::math::Matrix<float> projection =
      Kx::math::Matrix<float>::buildOrtho2(Kx::math::Ortho2<float>{-1, 1, -1, 1});
  return projection;
}

}  // namespace

KxMapOverlayRenderer::KxMapOverlayRenderer(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface) {
  // Two triangles over [-1, 1] x [-1, 1].
  const float corners[6][2] = {{1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}, {-1, -1}};
  // Both triangles run counter-clockwise and share the diagonal from (-1, -1) to (1, 1), so they
  // cover the square without gap or overlap.
  auto vertices = std::make_shared<std::vector<Vertex>>();
  for (const auto& c : corners) {
    addVertex(*vertices, Kx::math::Point3<float>(c[0], c[1], 0.0f));
  }
  m_quad = std::make_shared<KxMapVBO<Vertex>>(renderInterface, vertices);
}

void KxMapOverlayRenderer::Render(const std::shared_ptr<KxMapShaderPack>& shaderPack, const KxMapColor& colour) {
  if (colour.a == 0) return;
  const auto& program = shaderPack->m_plain.m_U003;
  KxMapUse<KxMapShdrU003<false, false>> use(program);
  program->SetProjection(FullViewProjection());
  program->SetModelView(Kx::math::Matrix<float>());
  m_quad->Bake();
  program->SetBufferObject(m_quad->GetGpuBuffer());
  program->SetColor(colour);
  program->DrawArray(Kx::Graphics::ePrimitiveTopology_TriangleList, 0, m_quad->Count());
}

void KxMapOverlayRenderer::RenderFBO(const KxMapCanvasFBO& target, const std::shared_ptr<KxMapShaderPack>& shaderPack,
                                     float alpha) {
  // The negated comparison also turns away an alpha that is not a number.
  if (!(alpha > 0.0f) || !target.m_ready) return;
  // Truncated, so 0.5 gives 127. The clamp keeps an alpha above 1 from overflowing the byte.
  const KxMapColor colour(255, 255, 255, static_cast<unsigned char>(std::min(alpha, 1.0f) * 255.0f));
  const auto& program = shaderPack->m_plain.m_U203;
  KxMapUse<KxMapShdrU203<false, false>> use(program);
  program->SetProjection(FullViewProjection());
  program->SetModelView(Kx::math::Matrix<float>());
  target.m_quad->Bake();
  program->SetBufferObject(target.m_quad->GetGpuBuffer());
  program->SetTexture(target.m_texture);
  program->SetColor(colour);
  program->DrawArray(Kx::Graphics::ePrimitiveTopology_TriangleList, 0, target.m_quad->Count());
}
