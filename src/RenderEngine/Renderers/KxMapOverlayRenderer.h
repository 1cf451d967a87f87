#pragma once
// Full-viewport quads for two layers of the frame: a tint of one colour over
// the whole view while a route is highlighted on a faded background, and the
// composition of the view's off-screen target (into which landmarks were
// drawn) with a global alpha. Changes no blend, depth or cull state: the
// frame's blending weighs each texel by its alpha.
#include <memory>
#include <vector>

#include "RenderEngine/Builders/KxMapVBO.h"
#include "foundation/Math/Vertex.h"

class KxMapCanvasFBO;
class KxMapColor;
class KxMapShaderPack;

class KxMapOverlayRenderer {
 public:
  using Vertex = Kx::math::Vertex<0, Kx::math::TexCoord<0, short>, 0, 3, false, false>;

  // The quad uploads at its first draw.
  explicit KxMapOverlayRenderer(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface);
  KxMapOverlayRenderer(const KxMapOverlayRenderer&) = delete;
  KxMapOverlayRenderer& operator=(const KxMapOverlayRenderer&) = delete;

  // Rendering thread. Tints the viewport; nothing for a colour of alpha 0.
  void Render(const std::shared_ptr<KxMapShaderPack>& shaderPack, const KxMapColor& colour);
  // Rendering thread. Lays the target's texture over the viewport with the
  // alpha (0 to 1); nothing for alpha 0 or a target that is not ready.
  void RenderFBO(const KxMapCanvasFBO& target, const std::shared_ptr<KxMapShaderPack>& shaderPack, float alpha);

 private:
  std::shared_ptr<KxMapVBO<Vertex>> m_quad;
};
