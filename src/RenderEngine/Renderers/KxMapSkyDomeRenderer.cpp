/*
 * Splits the sky into three passes, each with its own program: stars, then sun and moon, then the
 * dome. A pass returns early when its program or geometry is absent, so one layer can drop out
 * without stopping the others. The passes share the camera's projection and sky matrix, and the
 * first two also share the sky texture. Within a pass a buffer is baked before its GPU buffer is
 * bound, and ApplyParams comes after the setters, right before the draw.
 */
#include "RenderEngine/Renderers/KxMapSkyDomeRenderer.h"

#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Overlays/KxMapEphemeris.h"
#include "RenderEngine/Overlays/KxMapPreethamSkyDome.h"
#include "RenderEngine/Renderers/KxMapShdr0203.h"
#include "RenderEngine/Renderers/KxMapShdr4003.h"
#include "RenderEngine/Renderers/KxMapShdr4203.h"
#include "RenderEngine/Renderers/KxMapUse.h"

namespace {

// Bakes and binds a body's quad and draws it as a strip with the model-view.
template <class Program, class VBO>
void DrawQuad(Program& program, const std::shared_ptr<VBO>& vbo, const Kx::math::Matrix<float>& modelView) {
  // A body without a quad is skipped by itself, so a missing sun does not keep the moon from being
  // drawn.
  if (!vbo) return;
  program.SetModelView(modelView);
  vbo->Bake();
  program.SetBufferObject(vbo->GetGpuBuffer());
  // The sun and the moon are drawn under one program binding with different model-views, so the
  // parameters are applied again for each quad.
  program.ApplyParams();
  program.DrawArray(Kx::Graphics::ePrimitiveTopology_TriangleStrip, 0, vbo->Count());
}

}  // namespace

KxMapSkyDomeRenderer::KxMapSkyDomeRenderer(const std::shared_ptr<KxMapShdr4203<false, false>>& starProgram,
                                           const std::shared_ptr<KxMapShdr4003<false, false>>& domeProgram,
                                           const std::shared_ptr<KxMapShdr0203<false, false>>& sunMoonProgram,
                                           const std::shared_ptr<KxMapTexture>& skyTexture)
    : m_starProgram(starProgram),
      m_domeProgram(domeProgram),
      m_sunMoonProgram(sunMoonProgram),
      m_skyTexture(skyTexture) {}

void KxMapSkyDomeRenderer::Render(const KxMapCamera& camera, const std::shared_ptr<KxMapPreethamSkyDome>& skyDome,
                                  const std::shared_ptr<KxMapEphemeris>& ephemeris) const {
  // The bodies have to be drawn before the dome, which is blended over them.
  if (ephemeris) {
    RenderStars(camera, *ephemeris);
    RenderSunAndMoon(camera, *ephemeris);
  }
  if (skyDome) RenderDome(camera, *skyDome);
}

void KxMapSkyDomeRenderer::RenderStars(const KxMapCamera& camera, const KxMapEphemeris& ephemeris) const {
  const auto& stars = ephemeris.StarfieldVBO();
  // A sky without stars has an empty buffer: baking it binds no GPU buffer.
  if (!m_starProgram || !stars || stars->Count() == 0) return;
  KxMapUse<KxMapShdr4203<false, false>> use(m_starProgram);
  m_starProgram->SetProjection(*camera.GetProjectionMatrixPtr());
  // A texture still loading binds nothing: the bodies sample black until it
  // arrives, and the dome covers them by day anyway.
  m_starProgram->SetTexture(m_skyTexture);
  // The ephemeris matrix applies to the star vertices first, then the sky matrix brings the result
  // into the camera's view; swapping the factors would misplace the stars.
  m_starProgram->SetModelView(camera.GetSkyMatrix() * ephemeris.StarfieldMatrix());
  stars->Bake();
  m_starProgram->SetBufferObject(stars->GetGpuBuffer());
  m_starProgram->ApplyParams();
  m_starProgram->DrawArray(Kx::Graphics::ePrimitiveTopology_TriangleList, 0, stars->Count());
}

void KxMapSkyDomeRenderer::RenderSunAndMoon(const KxMapCamera& camera, const KxMapEphemeris& ephemeris) const {
  if (!m_sunMoonProgram) return;
  KxMapUse<KxMapShdr0203<false, false>> use(m_sunMoonProgram);
  m_sunMoonProgram->SetProjection(*camera.GetProjectionMatrixPtr());
  // Set once for both bodies, since their quads sample the same texture.
  m_sunMoonProgram->SetTexture(m_skyTexture);
  const Kx::math::Matrix<float>& sky = camera.GetSkyMatrix();
  DrawQuad(*m_sunMoonProgram, ephemeris.SunVBO(), sky * ephemeris.SunMatrix());
  DrawQuad(*m_sunMoonProgram, ephemeris.MoonVBO(), sky * ephemeris.MoonMatrix());
}

void KxMapSkyDomeRenderer::RenderDome(const KxMapCamera& camera, const KxMapPreethamSkyDome& skyDome) const {
  const auto& vbo = skyDome.GetVBO();
  const auto& ibo = skyDome.GetIndexBuffer();
  if (!m_domeProgram || !vbo || !ibo) return;
  KxMapUse<KxMapShdr4003<false, false>> use(m_domeProgram);
  m_domeProgram->SetProjection(*camera.GetProjectionMatrixPtr());
  // The dome needs no matrix of its own: its vertices go through the sky matrix alone.
  m_domeProgram->SetModelView(camera.GetSkyMatrix());
  vbo->Bake();
  m_domeProgram->SetBufferObject(vbo->GetGpuBuffer());
  // The index buffer is bound through SetBufferObject like the vertices, and both must be in place
  // before DrawIndexed.
  ibo->Bake();
  m_domeProgram->SetBufferObject(ibo->GetGpuBuffer());
  m_domeProgram->ApplyParams();
  m_domeProgram->DrawIndexed(Kx::Graphics::ePrimitiveTopology_TriangleList, 0, ibo->Count());
}
