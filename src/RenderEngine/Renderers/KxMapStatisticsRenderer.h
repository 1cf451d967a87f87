#pragma once
// Shows the view's four statistics graphs (memory, data, traffic and
// resource requests) as squares in a row near the bottom of the screen, in
// clip space, so they keep their place and size on any target. A graph
// whose texture has not loaded leaves its square empty. Rendering thread
// only.
#include <memory>

#include "RenderEngine/Builders/KxMapVBO.h"
#include "foundation/Math/Vertex.h"

class KxMapStatisticsGraphs;
template <bool fogActive, bool ATActive>
class KxMapShdr0203;

class KxMapStatisticsRenderer {
 public:
  using Vertex = Kx::math::Vertex<0, Kx::math::TexCoord<2, short>, 0, 3, false, false>;
  // Six vertices (two triangles) per square, squares 0 to 3 left to right.
  static constexpr unsigned kVerticesPerSquare = 6;
  static constexpr unsigned kSquares = 4;

  // Builds the squares' buffer, uploaded at the first draw.
  KxMapStatisticsRenderer(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                          const std::shared_ptr<KxMapShdr0203<false, false>>& program);
  KxMapStatisticsRenderer(const KxMapStatisticsRenderer&) = delete;
  KxMapStatisticsRenderer& operator=(const KxMapStatisticsRenderer&) = delete;

  void Render(const std::shared_ptr<KxMapStatisticsGraphs>& graphs) const;

  // The squares as built: clip-space positions at z 0 and texture
  // coordinates laid transposed (s up the screen, t to the right).
  static std::vector<Vertex> Squares();

 private:
  std::shared_ptr<KxMapShdr0203<false, false>> m_program;
  std::shared_ptr<KxMapVBO<Vertex>> m_quads;
};
