#pragma once
// The diagnostic overlay of the frame's tiles: each tile's outline coloured
// by the load state of its data, and the digit of its zoom level. Its digit
// buffers are kept per zoom level while the grid is shown and dropped every
// frame while it is hidden.
#include <map>
#include <memory>

#include "RenderEngine/Builders/KxMapVBO.h"
#include "RenderEngine/Camera/RenderInstruction.h"
#include "RenderEngine/Renderers/KxMapShdrU203.h"
#include "foundation/Math/Vertex.h"

class KxMapCamera;
class KxMapGlyphServer;
class KxMapTextureLoader;

class KxMapDebugGridRenderer {
 public:
  using Vertex = Kx::math::Vertex<0, Kx::math::TexCoord<2, short>, 0, 3, false, false>;

  KxMapDebugGridRenderer(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                         const std::shared_ptr<KxMapGlyphServer>& glyphServer,
                         const std::shared_ptr<KxMapShdrU203<false, false>>& program);
  KxMapDebugGridRenderer(const KxMapDebugGridRenderer&) = delete;
  KxMapDebugGridRenderer& operator=(const KxMapDebugGridRenderer&) = delete;

  // Rendering thread. The grid of the render set's tiles; nothing for none.
  void Render(const std::shared_ptr<KxMapRenderSet>& renderSet, const KxMapCamera& camera,
              const std::shared_ptr<KxMapTextureLoader>& textureLoader);
  // Drops the digit buffers; they are rebuilt when the grid is shown again.
  void Clear() { m_zoomLevelBuffers.clear(); }

 private:
  std::weak_ptr<Kx::Graphics::RenderInterface> m_renderInterface;
  std::shared_ptr<KxMapGlyphServer> m_glyphServer;
  std::shared_ptr<KxMapShdrU203<false, false>> m_program;
  std::map<unsigned, std::shared_ptr<KxMapVBO<Vertex>>> m_zoomLevelBuffers;
};
