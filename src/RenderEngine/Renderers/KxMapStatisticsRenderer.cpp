/*
 * Draws up to four textured squares from one vertex buffer that is built once and does not change
 * afterwards. Squares lays the vertices out square by square, and Render picks each square's range
 * by its index. The order of the left edges, the vertices and the texture list therefore has to
 * agree.
 */
#include "RenderEngine/Renderers/KxMapStatisticsRenderer.h"

#include <limits>

#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Overlays/KxMapStatisticsGraphs.h"
#include "RenderEngine/Renderers/KxMapShdr0203.h"
#include "RenderEngine/Renderers/KxMapUse.h"

namespace {

// The squares' lower left corners and side, in clip coordinates.
const float kLeft[KxMapStatisticsRenderer::kSquares] = {-0.777f, -0.333f, 0.111f, 0.555f};
const float kBottom = -0.777f;
// The gaps are as wide as the squares: the first ends at -0.777 + 0.222 = -0.555 and the next
// starts at -0.333. The last ends at 0.777, which centres the row.
const float kSide = 0.222f;

KxMapStatisticsRenderer::Vertex MakeVertex(float x, float y, float s, float t) {
  KxMapStatisticsRenderer::Vertex v;
  v.SetCoord(0, x);
  v.SetCoord(1, y);
  v.SetCoord(2, 0.0f);
  // A coordinate of 1 is stored as 32767, the largest short, and 0 stays 0.
  const float one = std::numeric_limits<short>::max();
  v.SetTexCoord(0, static_cast<short>(s * one));
  v.SetTexCoord(1, static_cast<short>(t * one));
  return v;
}

}  // namespace

std::vector<KxMapStatisticsRenderer::Vertex> KxMapStatisticsRenderer::Squares() {
  std::vector<Vertex> vertices;
  vertices.reserve(kSquares * kVerticesPerSquare);
  for (const float x0 : kLeft) {
    const float y0 = kBottom;
    const float x1 = x0 + kSide;
    const float y1 = y0 + kSide;
    // Both triangles run counter-clockwise and share the diagonal from lower left to upper right.
    vertices.push_back(MakeVertex(x0, y0, 0, 0));
    vertices.push_back(MakeVertex(x1, y1, 1, 1));
    vertices.push_back(MakeVertex(x0, y1, 1, 0));
    vertices.push_back(MakeVertex(x0, y0, 0, 0));
    vertices.push_back(MakeVertex(x1, y0, 0, 1));
    vertices.push_back(MakeVertex(x1, y1, 1, 1));
  }
  return vertices;
}

KxMapStatisticsRenderer::KxMapStatisticsRenderer(
    const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
    const std::shared_ptr<KxMapShdr0203<false, false>>& program)
    : m_program(program),
      m_quads(std::make_shared<KxMapVBO<Vertex>>(renderInterface, std::make_shared<std::vector<Vertex>>(Squares()))) {}

void KxMapStatisticsRenderer::Render(const std::shared_ptr<KxMapStatisticsGraphs>& graphs) const {
  if (!m_program || !graphs) return;
  KxMapUse<KxMapShdr0203<false, false>> use(m_program);
  // The positions are already clip coordinates, so neither matrix has a camera or tile transform
  // to carry.
  m_program->SetProjection(Kx::math::Matrix<float>());
  m_program->SetModelView(Kx::math::Matrix<float>());
  m_quads->Bake();
  m_program->SetBufferObject(m_quads->GetGpuBuffer());
  // Position in this list decides the square: memory is leftmost, resource requests rightmost.
  const std::shared_ptr<KxMapTexture>* textures[kSquares] = {
      &graphs->GraphMemoryTexture(), &graphs->GraphDataRequestsTexture(), &graphs->GraphTrafficRequestsTexture(),
      &graphs->GraphResourceRequestsTexture()};
  for (unsigned square = 0; square < kSquares; ++square) {
    const std::shared_ptr<KxMapTexture>& texture = *textures[square];
    if (!texture || !texture->IsLoaded()) continue;
    m_program->SetTexture(texture);
    m_program->ApplyParams();
    // The second argument is the first vertex: square 2 starts at 2 * 6 = 12.
    m_program->DrawArray(Kx::Graphics::ePrimitiveTopology_TriangleList, square * kVerticesPerSquare,
                         kVerticesPerSquare);
  }
}
