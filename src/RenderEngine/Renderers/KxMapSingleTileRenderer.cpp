/*
 * Keeps one unit square and stretches it to each tile's size through the model-view matrix. The
 * constructor hands the six vertices to the buffer. RenderTile bakes that buffer, sets up the
 * program and issues one draw.
 */
#include "RenderEngine/Renderers/KxMapSingleTileRenderer.h"

#include "RenderEngine/Builders/KxMapVertexWriters.h"
#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Renderers/KxMapUse.h"

KxMapSingleTileRenderer::KxMapSingleTileRenderer(
    const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
    const std::shared_ptr<KxMapShdrU003<false, false>>& program)
    : m_quadVertices(std::make_shared<std::vector<Vertex>>()), m_program(program) {
  // Two triangles over [0, 1] x [0, 1].
  const float corners[6][2] = {{1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}, {0, 0}};
  // Both triangles run counter-clockwise with y up, so the whole square faces one way.
  for (const auto& c : corners) {
    addVertex(*m_quadVertices, Kx::math::Point3<float>(c[0], c[1], 0.0f));
  }
  m_quad = std::make_shared<KxMapVBO<Vertex>>(renderInterface, 6, 0);
  m_quad->Update(m_quadVertices, 0);
}

void KxMapSingleTileRenderer::RenderTile(const std::shared_ptr<KxMapTile>& tile,
                                         const Kx::math::Matrix<float>& modelMatrix, const KxMapCamera& camera,
                                         KxMapColor colour) {
  if (!tile) return;
  const float size = static_cast<float>(tile->GetTileSize());
  const Kx::math::Matrix<float> scale(Kx::math::Scale<float>(size, size, size));
  KxMapUse<KxMapShdrU003<false, false>> use(m_program);
  m_program->SetProjection(*camera.GetProjectionMatrixPtr());
  m_quad->Bake();
  m_program->SetBufferObject(m_quad->GetGpuBuffer());
  m_program->SetColor(colour);
  // The scale applies first: at tile size 256 the corner (1, 1, 0) becomes (256, 256, 0), which
  // modelMatrix then places.
  m_program->SetModelView(modelMatrix * scale);
  m_program->DrawArray(Kx::Graphics::ePrimitiveTopology_TriangleList, 0, 6);
}
