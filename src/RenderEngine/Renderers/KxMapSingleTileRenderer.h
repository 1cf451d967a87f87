#pragma once
// Draws the footprint of one tile as a flat, uniformly coloured square: the
// edge renderer writes a tile's area into the stencil buffer with it before
// the tile's roads. Sets no depth, blend, cull or stencil state.
#include <memory>
#include <vector>

#include "RenderEngine/Builders/KxMapVBO.h"
#include "RenderEngine/Renderers/KxMapShdrU003.h"
#include "foundation/Math/Matrix.h"
#include "foundation/Math/Vertex.h"

class KxMapCamera;
class KxMapColor;
class KxMapTile;

class KxMapSingleTileRenderer {
 public:
  using Vertex = Kx::math::Vertex<0, Kx::math::TexCoord<0, short>, 0, 3, false, false>;

  // The unit square goes into a buffer of six vertices, uploaded at the first draw.
  KxMapSingleTileRenderer(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                          const std::shared_ptr<KxMapShdrU003<false, false>>& program);
  KxMapSingleTileRenderer(const KxMapSingleTileRenderer&) = delete;
  KxMapSingleTileRenderer& operator=(const KxMapSingleTileRenderer&) = delete;

  // Rendering thread. The tile's square (0..size in x and y) placed by the
  // model matrix, in the camera's projection; nothing for an empty tile.
  void RenderTile(const std::shared_ptr<KxMapTile>& tile, const Kx::math::Matrix<float>& modelMatrix,
                  const KxMapCamera& camera, KxMapColor colour);

 private:
  std::shared_ptr<std::vector<Vertex>> m_quadVertices;
  std::shared_ptr<KxMapVBO<Vertex>> m_quad;
  std::shared_ptr<KxMapShdrU003<false, false>> m_program;
};
