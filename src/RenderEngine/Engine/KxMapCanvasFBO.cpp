#include "RenderEngine/Engine/KxMapCanvasFBO.h"

#include <vector>

#include "RenderEngine/Builders/KxMapVertexWriters.h"
#include "RenderEngine/Engine/KxMapTexture.h"
#include "RenderEngine/Gpu/KxMapFBO.h"

KxMapCanvasFBO::KxMapCanvasFBO(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface)
    : m_renderInterface(renderInterface) {
  // (x, y, z; u, v) of the two triangles.
  const double corners[6][5] = {{1, -1, 0, 1, 0},  {1, 1, 0, 1, 1},  {-1, -1, 0, 0, 0},
                                {1, 1, 0, 1, 1},   {-1, 1, 0, 0, 1}, {-1, -1, 0, 0, 0}};
  auto vertices = std::make_shared<std::vector<QuadVertex>>();
  for (const auto& c : corners) {
    addVertex(*vertices, Kx::math::Point3<double>(c[0], c[1], c[2]), Kx::math::Point2<double>(c[3], c[4]));
  }
  m_quad = std::make_shared<KxMapVBO<QuadVertex>>(renderInterface, vertices);
}
